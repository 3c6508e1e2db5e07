/*
 * Answers folder and volume queries through GLib, with no state kept between calls. User folders
 * come from the desktop's settings, with a fixed name under the home folder as fallback; volumes
 * come from the mount table, filtered for display. Only the final folder test touches the file
 * system being asked about.
 */
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <sys/stat.h>

#include <cstring>

#include "plateforme/racines_systeme.h"

namespace ulma {

namespace {

struct Correspondance {
  DossierUtilisateur dossier;
  GUserDirectory glib;
  const char* repli;  // below the home folder, when the desktop names none
};

constexpr Correspondance kCorrespondances[] = {
    {DossierUtilisateur::Bureau, G_USER_DIRECTORY_DESKTOP, "Desktop"},
    {DossierUtilisateur::Telechargements, G_USER_DIRECTORY_DOWNLOAD, "Downloads"},
    {DossierUtilisateur::Musique, G_USER_DIRECTORY_MUSIC, "Music"},
    {DossierUtilisateur::Documents, G_USER_DIRECTORY_DOCUMENTS, "Documents"},
    {DossierUtilisateur::Videos, G_USER_DIRECTORY_VIDEOS, "Videos"},
};

// Keeps a lone slash, so the root stays a valid path: "/home/a//" gives "/home/a" and "//" gives
// "/".
std::string sans_barre_finale(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::optional<std::string> chemin_dossier_utilisateur(DossierUtilisateur d) {
  const char* maison = g_get_home_dir();
  if (maison == nullptr || *maison == '\0') return std::nullopt;
  const std::string personnel = sans_barre_finale(maison);
  if (d == DossierUtilisateur::Personnel) return personnel;
  for (const auto& c : kCorrespondances) {
    if (c.dossier != d) continue;
    const char* p = g_get_user_special_dir(c.glib);
    if (p != nullptr && *p != '\0') {
      std::string s = sans_barre_finale(p);
      // Both sides have lost their trailing slashes, so a setting of "/home/a/" still matches the
      // home "/home/a".
      if (s == personnel) return std::nullopt;
      return s;
    }
    // A home of "/" is joined apart, to give "/Music" and not "//Music".
    return personnel == "/" ? std::string("/") + c.repli : personnel + "/" + c.repli;
  }
  return std::nullopt;
}

std::vector<VolumeMonte> volumes_montes() {
  std::vector<VolumeMonte> v;
  v.push_back({"/", "/"});
  GList* montages = g_unix_mounts_get(nullptr);
  for (GList* l = montages; l != nullptr; l = l->next) {
    auto* m = static_cast<GUnixMountEntry*>(l->data);
    const char* point = g_unix_mount_get_mount_path(m);
    if (point == nullptr || std::strcmp(point, "/") == 0) continue;
    if (g_unix_mount_is_system_internal(m) || !g_unix_mount_guess_should_display(m)) continue;
    // A mount point can appear several times in the table; the first entry wins.
    bool deja = false;
    for (const auto& e : v) deja = deja || e.chemin == point;
    if (deja) continue;
    char* nom = g_unix_mount_guess_name(m);
    v.push_back({nom != nullptr ? nom : point, point});
    g_free(nom);
  }
  // Frees the entries with the list, including those skipped above; `v` holds its own copies of
  // the strings.
  g_list_free_full(montages, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
  return v;
}

// Any `stat` failure, such as a denied search permission, also gives false. Unlike
// `volumes_montes`, this can block on a dead network volume.
bool est_dossier(const std::string& chemin) {
  struct stat st;
  return ::stat(chemin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ulma
