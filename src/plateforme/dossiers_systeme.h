// Per-user folders of the desktop (XDG).
#pragma once

#include <string>
#include <vector>

namespace ulma {

// $XDG_DATA_HOME (~/.local/share), $XDG_CONFIG_HOME (~/.config), $XDG_CACHE_HOME.
std::string dossier_donnees_utilisateur();
std::string dossier_config_utilisateur();
std::string dossier_cache_utilisateur();

// The desktop's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, most wanted first
// ("pt_PT.UTF-8", "pt_PT", "pt"), without "C" and "POSIX".
std::vector<std::string> langues_du_bureau();

}  // namespace ulma
