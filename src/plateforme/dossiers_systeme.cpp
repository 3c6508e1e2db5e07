#include "plateforme/dossiers_systeme.h"

#include <glib.h>

namespace ulma {

std::string dossier_donnees_utilisateur() { return g_get_user_data_dir(); }
std::string dossier_config_utilisateur() { return g_get_user_config_dir(); }
std::string dossier_cache_utilisateur() { return g_get_user_cache_dir(); }

}  // namespace ulma
