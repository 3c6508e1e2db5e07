/*
 * Finds the on-disk path behind a shown path whose invalid bytes were replaced. The path is
 * rebuilt from left to right, and a folder is scanned only for a component holding the replacement
 * character; the others are copied unchecked.
 */
#include "commun/chemins.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "commun/utf8.h"

namespace ulma {

namespace {

// The one entry of `dossier` whose shown name is `nom`; empty when none or several.
std::string seule_entree(const std::string& dossier, std::string_view nom) {
  DIR* d = ::opendir(dossier.empty() ? "." : dossier.c_str());
  if (d == nullptr) return {};
  std::string trouve;
  int n = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view brut(e->d_name);
    if (brut == "." || brut == "..") continue;
    // Compares names after the same replacement, since the raw bytes differ from the shown ones; a
    // second match ends the scan because the choice is then ambiguous.
    if (utf8_remplace(brut) == nom) {
      trouve = brut;
      if (++n > 1) break;
    }
  }
  ::closedir(d);
  return n == 1 ? trouve : std::string();
}

}  // namespace

std::string chemin_sur_disque(const std::string& affiche) {
  if (affiche.find(kRemplacementUtf8) == std::string::npos) return affiche;
  struct stat st;
  // lstat doesn't follow a final link, so a dangling link still counts as existing.
  if (::lstat(affiche.c_str(), &st) == 0) return affiche;
  std::string resolu;
  std::size_t i = 0;
  while (i < affiche.size()) {
    const std::size_t j = std::min(affiche.find('/', i), affiche.size());
    const std::string_view composant = std::string_view(affiche).substr(i, j - i);
    if (j > i) {
      if (composant.find(kRemplacementUtf8) == std::string_view::npos) {
        resolu.append(composant);
      } else {
        const std::string brut = seule_entree(resolu, composant);
        if (brut.empty()) return affiche;
        resolu += brut;
      }
    }
    if (j < affiche.size()) resolu += '/';
    i = j + 1;
  }
  return resolu;
}

}  // namespace ulma
