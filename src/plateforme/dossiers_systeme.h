// Per-user folders of the desktop (XDG).
#pragma once

#include <string>

namespace ulma {

// $XDG_DATA_HOME (~/.local/share), $XDG_CONFIG_HOME (~/.config), $XDG_CACHE_HOME.
std::string dossier_donnees_utilisateur();
std::string dossier_config_utilisateur();
std::string dossier_cache_utilisateur();

}  // namespace ulma
