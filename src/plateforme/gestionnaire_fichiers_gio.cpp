/*
 * Shows a path in the desktop's file manager in two attempts. The first is a blocking D-Bus call,
 * made for folders and for files to be selected; any failure there is swallowed and leads to the
 * second, GIO's default handler for the address. Only the second attempt's error reaches the
 * caller.
 */
#include <gio/gio.h>

#include <filesystem>

#include "plateforme/gestionnaire_fichiers.h"

namespace ulma {

namespace {

std::string adresse_de(const std::string& chemin) {
  // GLib refuses a path that is not absolute; the result is then an empty string.
  gchar* a = g_filename_to_uri(chemin.c_str(), nullptr, nullptr);
  std::string r = a != nullptr ? a : "";
  g_free(a);
  return r;
}

// One call of org.freedesktop.FileManager1 with one address; false when nobody answered.
bool appeler_gestionnaire(const char* methode, const std::string& adresse) {
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (bus == nullptr) {
    if (e != nullptr) g_error_free(e);
    return false;
  }
  // The "^as" format reads a C array up to its null entry.
  const gchar* adresses[] = {adresse.c_str(), nullptr};
  // Bounded: this runs on the user-interface thread.
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                            "org.freedesktop.FileManager1", methode,
                                            g_variant_new("(^ass)", adresses, ""), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &e);
  g_object_unref(bus);
  if (r == nullptr) {
    if (e != nullptr) g_error_free(e);
    return false;
  }
  // The reply's content is not read: having one at all means the call succeeded.
  g_variant_unref(r);
  return true;
}

}  // namespace

Resultat<void> montrer_dans_gestionnaire(const std::string& chemin, bool est_dossier, bool selectionner) {
  const bool par_bus = est_dossier || selectionner;
  if (par_bus && appeler_gestionnaire(est_dossier ? "ShowFolders" : "ShowItems", adresse_de(chemin))) return {};
  // A handler cannot select a file, so its folder is opened: /a/b.wav becomes /a.
  const std::string cible =
      !est_dossier && selectionner ? std::filesystem::path(chemin).parent_path().string() : chemin;
  GError* e = nullptr;
  if (g_app_info_launch_default_for_uri(adresse_de(cible).c_str(), nullptr, &e)) return {};
  std::string t = e != nullptr ? e->message : "?";
  if (e != nullptr) g_error_free(e);
  return erreur(t);
}

}  // namespace ulma
