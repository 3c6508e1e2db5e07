/*
 * Builds the text of a desktop entry for an executable path and puts it in an applications folder
 * unless that name is taken. The path is checked and escaped first, so a path that cannot be
 * written stops the work before the disk is touched. The once-per-process entry point picks the
 * user's data folder and drops the result.
 */
#include "telecommande/lanceur.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "commun/configuration.h"
#include "plateforme/dossiers_systeme.h"

namespace ulma {

namespace {

// One argument of an Exec line: quoted, with the characters the desktop-entry format
// reserves inside quotes escaped, then the value's own escape of the backslash, and "%"
// doubled so that no field code is read from the path.
std::string argument_exec(std::string_view chemin) {
  // Two passes, because the two escapes stack: a$b becomes a\$b, then a\\$b in the file, and a
  // single backslash in the path ends up as four.
  std::string entre;
  for (const char c : chemin) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') entre += '\\';
    entre += c;
  }
  std::string valeur = "\"";
  for (const char c : entre) {
    if (c == '\\') valeur += "\\\\";
    else if (c == '%') valeur += "%%";
    else valeur += c;
  }
  return valeur + "\"";
}

// write() may take only part of the text or be interrupted by a signal, so the loop resumes from
// the first unwritten byte.
bool ecrire_tout(int fd, std::string_view texte) {
  while (!texte.empty()) {
    const ssize_t n = ::write(fd, texte.data(), texte.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    texte.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> texte_lanceur(std::string_view executable) {
  if (executable.empty() || executable.front() != '/') return std::nullopt;
  for (const char c : executable) {
    // Without the cast, the bytes of accented UTF-8 letters would be negative where char is signed
    // and would pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string t;
  t += "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Name=Ulma\n";
  t += "GenericName=Lecteur audio\n";
  t += "Comment=Lecteur audio et atelier de fichiers audio\n";
  t += "Exec=" + argument_exec(executable) + " %F\n";
  t += "Icon=" + std::string(kIdentifiant) + "\n";
  t += "Terminal=false\n";
  t += "StartupNotify=true\n";
  t += "Categories=AudioVideo;Audio;Player;\n";
  t += "MimeType=audio/flac;audio/mpeg;audio/ogg;audio/x-wav;audio/wav;audio/mp4;audio/aac;audio/x-aiff;audio/midi;audio/x-dsf;audio/x-dff;\n";
  return t;
}

EtatLanceur installer_lanceur(const std::string& dossier, std::string_view identifiant, std::string_view executable) {
  const auto texte = texte_lanceur(executable);
  if (!texte) return EtatLanceur::Refuse;
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  const std::string final_ = dossier + "/" + std::string(identifiant) + ".desktop";
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link of that name counts as present.
  if (::lstat(final_.c_str(), &st) == 0) return EtatLanceur::Present;
  std::string modele = dossier + "/.ulma-lanceur-XXXXXX";
  const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
  if (fd < 0) return EtatLanceur::Echec;
  // mkostemp creates the file with mode 0600, hence the fchmod. The fsync comes before the link so
  // that the final name never precedes its content on disk.
  const bool ecrit = ::fchmod(fd, 0644) == 0 && ecrire_tout(fd, *texte) && ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces an existing name: an entry made meanwhile wins.
  const int lien = ecrit ? ::link(modele.c_str(), final_.c_str()) : -1;
  // Saved at once, because unlink may overwrite errno. It only speaks for link() when `ecrit` is
  // true, which the last return checks.
  const int erreur = errno;
  ::unlink(modele.c_str());
  if (lien == 0) return EtatLanceur::Ecrit;
  return ecrit && erreur == EEXIST ? EtatLanceur::Present : EtatLanceur::Echec;
}

void installer_lanceur_une_fois(std::string_view executable) {
  static std::once_flag une_fois;
  std::call_once(une_fois, [&] {
    const std::string donnees = dossier_donnees_utilisateur();
    if (donnees.empty()) return;
    installer_lanceur(donnees + "/applications", kIdentifiant, executable);
  });
}

}  // namespace ulma
