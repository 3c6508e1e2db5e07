// Reading the metadata record of one file.
#pragma once

#include <string>

#include "metadonnees/fiche.h"

namespace ulma {

// Never fails: what went wrong is in `erreur`, what was not found stays null. Called for
// paths that passed `est_audio` and are existing regular files; the path is used as given.
Fiche lire_fiche(const std::string& chemin);

}  // namespace ulma
