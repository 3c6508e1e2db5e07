/*
 * Asks GLib for the per-user folders and languages, copying its strings so callers own the
 * results.
 */
#include "plateforme/dossiers_systeme.h"

#include <glib.h>

namespace ulma {

std::string dossier_donnees_utilisateur() { return g_get_user_data_dir(); }
std::string dossier_config_utilisateur() { return g_get_user_config_dir(); }
std::string dossier_cache_utilisateur() { return g_get_user_cache_dir(); }

std::vector<std::string> langues_du_bureau() {
  std::vector<std::string> l;
  for (const gchar* const* n = g_get_language_names(); *n != nullptr; ++n) {
    const std::string nom = *n;
    // The prefix test also drops "C.UTF-8"; a desktop set only to C gives an empty list.
    if (nom != "C" && nom != "POSIX" && nom.rfind("C.", 0) != 0) l.push_back(nom);
  }
  return l;
}

}  // namespace ulma
