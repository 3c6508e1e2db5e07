/*
 * Carries a data folder over to the current identifier by copying it beside the old one and
 * renaming the finished copy. migrer_donnees holds a lock on the old folder from its second look
 * at the new one until after the rename; copier_dossier does the recursive copy and stops at its
 * first error.
 */
#include "demarrage/migration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "commun/configuration.h"

namespace ulma {

namespace fs = std::filesystem;

namespace {

// An exclusive advisory lock on a folder (nothing is written), held for the life of
// the object.
class VerrouDossier {
 public:
  // Waits until another holder lets go. When the folder can't be opened or locked, fd_ stays -1
  // and the object holds nothing.
  explicit VerrouDossier(const fs::path& chemin) {
    fd_ = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      // Keeps the destructor from closing the descriptor a second time.
      fd_ = -1;
    }
  }
  ~VerrouDossier() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  VerrouDossier(const VerrouDossier&) = delete;
  VerrouDossier& operator=(const VerrouDossier&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

Resultat<void> copier_dossier(const std::string& source, const std::string& destination) {
  std::error_code e;
  fs::create_directories(destination, e);
  if (e) return erreur(e.message());
  fs::directory_iterator it(source, e);
  if (e) return erreur(e.message());
  for (const fs::directory_iterator fin; it != fin; it.increment(e)) {
    if (e) return erreur(e.message());
    // The entry itself is examined, not what a link points to, so a link to a folder can't lead
    // the recursion out of the tree.
    const fs::file_status st = it->symlink_status(e);
    if (e) return erreur(e.message());
    const fs::path cible = fs::path(destination) / it->path().filename();
    if (fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      if (auto r = copier_dossier(it->path().string(), cible.string()); !r.ok()) return r;
    } else if (fs::is_regular_file(st)) {
      fs::copy_file(it->path(), cible, fs::copy_options::overwrite_existing, e);
      if (e) return erreur(e.message());
    }
  }
  // A failed increment turns the iterator into the end one and leaves the loop, so its error is
  // seen only here.
  if (e) return erreur(e.message());
  return {};
}

void migrer_donnees(const std::string& base) {
  if (base.empty()) return;
  std::error_code e;
  const fs::path ancien = fs::path(base) / kAncienIdentifiant;
  const fs::path nouveau = fs::path(base) / kIdentifiant;
  const fs::path copie = fs::path(base) / (std::string(kIdentifiant) + ".copie");
  if (!fs::is_directory(ancien, e)) return;
  VerrouDossier verrou(ancien);
  // Looked at again under the lock: a launch that held it may have just finished.
  const fs::file_status st = fs::symlink_status(nouveau, e);
  if (!e && st.type() != fs::file_type::not_found) return;
  // An interrupted launch may have left a partial copy, whose files would otherwise end up in the
  // new folder.
  fs::remove_all(copie, e);
  if (copier_dossier(ancien.string(), copie.string()).ok()) {
    // Both names are in `base`, so this is a rename within one folder, not a second copy.
    fs::rename(copie, nouveau, e);
  } else {
    fs::remove_all(copie, e);
  }
}

}  // namespace ulma
