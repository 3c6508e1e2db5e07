// A file written whole under a hidden temporary name in its target folder, then given its
// final name by one rename: whatever ends the process meanwhile, no file of the final
// name is ever left half-written.
#pragma once

#include <sys/types.h>

#include <string>

namespace ulma {

class FichierProvisoire {
 public:
  // Creates ".{nom}.ulma-{pid}-{n}.tmp" in `dossier` exclusively, with the permission
  // bits `mode`. On failure `fd()` is negative and `code()` holds the errno.
  FichierProvisoire(const std::string& dossier, const std::string& nom, mode_t mode = 0644);
  // Removes the temporary file unless it was put in place.
  ~FichierProvisoire();
  FichierProvisoire(const FichierProvisoire&) = delete;
  FichierProvisoire& operator=(const FichierProvisoire&) = delete;

  int fd() const { return fd_; }
  int code() const { return code_; }
  const std::string& chemin() const { return chemin_; }
  // The descriptor from now on belongs to the caller, who closes it before installing.
  int lacher() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor if still held (a failed close is that errno) and renames the
  // file to `cible`: replacing an existing file when `remplacer`, else only when `cible`
  // does not exist (EEXIST then, the temporary file kept for another name). 0 when done.
  int installer(const std::string& cible, bool remplacer);

 private:
  std::string chemin_;
  int fd_ = -1;
  int code_ = 0;
  bool installe_ = false;
};

// Removes the temporary files of `nom` in `dossier` whose writing process is gone (it was
// killed midway); those of live processes stay.
void retirer_provisoires_orphelins(const std::string& dossier, const std::string& nom);

// Renames `de` to `vers` only when `vers` does not exist (an errno on failure, EEXIST
// when it does). Filesystems without the no-replace flag get a hard link, then the old
// name's removal.
int renommer_sans_remplacer(const std::string& de, const std::string& vers);

}  // namespace ulma
