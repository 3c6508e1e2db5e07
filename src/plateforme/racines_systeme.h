// The user's known folders and the mounted volumes, as the desktop knows them (XDG user
// folders, the mount table).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ulma {

enum class DossierUtilisateur { Bureau, Telechargements, Musique, Documents, Videos, Personnel };

// The folder's path when the desktop names one (the XDG user folder, else the usual
// English folder under the home folder). Nothing is created and existence is not tested.
// A user folder set to the home folder itself means "not configured" and gives nothing.
std::optional<std::string> chemin_dossier_utilisateur(DossierUtilisateur d);

struct VolumeMonte {
  std::string nom;     // the volume's label, else the last component of its mount point
  std::string chemin;  // the mount point
};

// The file-system root first, then every mounted volume the desktop would show (removable
// media, /media, /run/media, /mnt...), in mount-table order. Reads the mount table only:
// never touches a mounted file system, so a dead network volume cannot block it.
std::vector<VolumeMonte> volumes_montes();

// True when `chemin` is an existing folder (links followed).
bool est_dossier(const std::string& chemin);

}  // namespace ulma
