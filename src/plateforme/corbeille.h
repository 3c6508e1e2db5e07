// The desktop's Trash (freedesktop Trash specification, through GIO).
#pragma once

#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// Moves every file to the Trash of its volume, never deleting anything for good. Every
// path is tried even after a failure; the error is the first failure's:
// "Annulé : rien n'a été supprimé définitivement." when a volume has no Trash, else
// "Le système a refusé (code 0x…) : " + the system's text.
Resultat<void> envoyer_a_la_corbeille(const std::vector<std::string>& chemins);

}  // namespace ulma
