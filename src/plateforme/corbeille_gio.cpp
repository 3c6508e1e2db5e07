/*
 * Trashes the paths one after another with GIO's blocking call, holding back the error until the
 * loop ends.
 */
#include <gio/gio.h>

#include <cstdio>
#include <optional>

#include "plateforme/corbeille.h"

namespace ulma {

Resultat<void> envoyer_a_la_corbeille(const std::vector<std::string>& chemins) {
  std::optional<Erreur> premiere;
  for (const auto& c : chemins) {
    GFile* f = g_file_new_for_path(c.c_str());
    GError* e = nullptr;
    const gboolean ok = g_file_trash(f, nullptr, &e);
    g_object_unref(f);
    if (ok) continue;
    if (!premiere) {
      // GError codes are numbered per domain, so the code means nothing until the domain matches.
      if (e != nullptr && e->domain == G_IO_ERROR && e->code == G_IO_ERROR_NOT_SUPPORTED) {
        premiere = erreur("Annulé : rien n'a été supprimé définitivement.");
      } else {
        char code[32];
        // Hexadecimal: code 14 gives "0xe".
        std::snprintf(code, sizeof code, "0x%x", e != nullptr ? static_cast<unsigned>(e->code) : 0u);
        premiere = erreur(std::string("Le système a refusé (code ") + code + ") : " +
                          (e != nullptr ? e->message : "erreur inconnue") + ".");
      }
    }
    // Outside the test above, so later, unreported failures are freed too.
    if (e != nullptr) g_error_free(e);
  }
  // An empty list also succeeds.
  if (premiere) return *premiere;
  return {};
}

}  // namespace ulma
