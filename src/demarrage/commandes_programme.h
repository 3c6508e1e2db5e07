// The program's command set and its services: the rows of every subsystem that has
// bodies, installed into the dispatcher, and the process-wide services the bodies reach
// through the environment. The window program and the test driver use the same set.
#pragma once

#include <optional>
#include <string>

namespace ulma {

class BoiteAuxLettres;
class CacheMetadonnees;
class Moteur;

struct Services {
  Moteur* moteur = nullptr;
  BoiteAuxLettres* boite = nullptr;
  CacheMetadonnees* metadonnees = nullptr;
};

// Makes the services of one program. They are never destroyed: pool threads may still
// use them while the process ends. The metadata cache keeps its file in the local data
// folder when that is an absolute path, else in memory only.
Services creer_services();

// Start-up only, once the environment is installed.
void installer_commandes_programme();

}  // namespace ulma
