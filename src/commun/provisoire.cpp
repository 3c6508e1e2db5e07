/*
 * Creates temporary files under names carrying the process id, renames them into place, and sweeps
 * up those left by dead processes. The constructor's name format and the parsing in
 * retirer_provisoires_orphelins must change together.
 */
#include "commun/provisoire.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace ulma {

FichierProvisoire::FichierProvisoire(const std::string& dossier, const std::string& nom, mode_t mode) {
  // The counter is shared by all instances, so threads writing the same name get different
  // candidates.
  static std::atomic<unsigned> compteur{0};
  const std::string base = (dossier.empty() || dossier.back() == '/' ? dossier : dossier + "/") + "." + nom +
                           ".ulma-" + std::to_string(::getpid()) + "-";
  for (int essai = 0; essai < 100; ++essai) {
    const std::string c = base + std::to_string(++compteur) + ".tmp";
    fd_ = ::open(c.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (fd_ >= 0) {
      chemin_ = c;
      code_ = 0;
      return;
    }
    code_ = errno;
    // Only a name already taken is worth another number; other errors, such as a missing folder,
    // end the attempts at once.
    if (code_ != EEXIST) return;
  }
}

FichierProvisoire::~FichierProvisoire() {
  if (fd_ >= 0) ::close(fd_);
  if (!installe_ && !chemin_.empty()) ::unlink(chemin_.c_str());
}

int FichierProvisoire::installer(const std::string& cible, bool remplacer) {
  if (chemin_.empty()) return code_ != 0 ? code_ : EBADF;
  if (fd_ >= 0) {
    const int fd = fd_;
    // Forgotten before closing, so the destructor cannot close the same number again, even when
    // close fails. A later call with another target skips this step.
    fd_ = -1;
    if (::close(fd) != 0) return errno;
  }
  const int code = remplacer ? (::rename(chemin_.c_str(), cible.c_str()) == 0 ? 0 : errno)
                             : renommer_sans_remplacer(chemin_, cible);
  if (code == 0) installe_ = true;
  return code;
}

void retirer_provisoires_orphelins(const std::string& dossier, const std::string& nom) {
  const std::string prefixe = "." + nom + ".ulma-";
  DIR* d = ::opendir(dossier.empty() ? "." : dossier.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (!n.starts_with(prefixe) || !n.ends_with(".tmp")) continue;
    const std::string_view reste = n.substr(prefixe.size());
    pid_t pid = 0;
    const auto [fin, err] = std::from_chars(reste.data(), reste.data() + reste.size(), pid);
    // The suffix check guarantees a non-digit after the number, so reading *fin stays in bounds.
    // For nom "a", ".a.ulma-123-4.tmp" yields pid 123 with fin on the dash.
    if (err != std::errc() || pid <= 0 || fin == reste.data() || *fin != '-') continue;
    // Signal 0 only tests existence. EPERM means the process exists under another user, so ESRCH
    // alone allows removal.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

int renommer_sans_remplacer(const std::string& de, const std::string& vers) {
  if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, vers.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // link fails with EEXIST when the target exists, which keeps the no-replace rule.
  if (::link(de.c_str(), vers.c_str()) != 0) return errno;
  if (::unlink(de.c_str()) != 0) {
    const int u = errno;
    ::unlink(vers.c_str());
    return u;
  }
  return 0;
}

}  // namespace ulma
