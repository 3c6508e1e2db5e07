// Sending audio files to the Trash, at once or through the pending list that the page
// keeps while its undo delay runs.
#pragma once

#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// Success when `chemin` is an existing regular file that `est_audio` accepts; otherwise
// "Introuvable : « {name} »" or "« {name} » n'est pas un fichier audio.".
Resultat<void> verifier_fichier_audio(const std::string& chemin);

// All paths to the Trash in one operation (see envoyer_a_la_corbeille).
Resultat<void> vers_corbeille(const std::vector<std::string>& chemins);

// Checks every path first (the first failure is the error and nothing moves), then sends
// them all. The requested paths that no longer exist afterwards, in request order.
Resultat<std::vector<std::string>> fichiers_corbeille(const std::vector<std::string>& chemins);

// Replaces the pending list whole (an empty list clears it).
void fichiers_corbeille_attente(std::vector<std::string> chemins);

// Takes the pending list, leaving it empty, and sends its files to the Trash. A file of
// the list that has vanished or is no longer an audio file is left out; the others still
// go. Errors are ignored; a second call finds the list empty and does nothing. For the
// window shell: when the window is asked to close, when it is destroyed, on SIGTERM and
// at the end of the session. Any thread.
void vider_corbeille_attente();

}  // namespace ulma
