// Showing a file or a folder in the desktop's file manager.
#pragma once

#include <string>

#include "commun/resultat.h"

namespace ulma {

// `selectionner` and a file: the file manager's ShowItems over the session bus (the file
// shown selected in its folder); a folder: ShowFolders. When no file manager answers on
// the bus, the folder (or the file itself when not selecting) is opened with the
// desktop's default handler. Never through a shell. The error is that handler's text.
Resultat<void> montrer_dans_gestionnaire(const std::string& chemin, bool est_dossier, bool selectionner);

}  // namespace ulma
