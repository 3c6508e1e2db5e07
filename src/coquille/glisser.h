// Drag-out: the page's files dragged into another program as a list of file addresses,
// and the window sent behind while the drag looks for its target.
#pragma once

#include <string>
#include <vector>

namespace ulma {

class Appel;
struct Reponse;

// In the given order, each text that names an existing regular file (links followed) the
// program can open; the rest is dropped.
std::vector<std::string> filtrer_fichiers_audio(const std::vector<std::string>& chemins);

// `chemins` (list of texts): schedules the drag on the user-interface thread and answers
// null at once; "aucun fichier audio à glisser" when no path is usable. The end of the
// drag, whatever happened, posts "glisser:fin".
Reponse commande_glisser_fichiers(Appel& appel);
// No argument: true when a drag-out runs (the window goes to the bottom until the drag
// ends), false otherwise and nothing moves.
Reponse commande_ulma_derriere(Appel& appel);

}  // namespace ulma
