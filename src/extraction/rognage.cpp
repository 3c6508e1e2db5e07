/*
 * Cuts a time range out of an audio file into a new WAV. The source is opened once and its RIFF
 * chunks are walked; if they describe PCM or float samples, the frames of the range are copied
 * byte for byte behind a freshly built header. A source the walk turns down goes to the decoder
 * instead, with an empty output request. Both routes write to the descriptor handed over by the
 * file-creating helper and return the same result type.
 */
#include "extraction/rognage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "extraction/extraction.h"

namespace ulma {

namespace {

namespace fs = std::filesystem;

std::uint16_t lire_u16_fmt(const std::vector<std::uint8_t>& f, std::size_t i) {
  return static_cast<std::uint16_t>(f[i] | f[i + 1] << 8);
}
std::uint32_t lire_u32_fmt(const std::vector<std::uint8_t>& f, std::size_t i) {
  return static_cast<std::uint32_t>(f[i]) | static_cast<std::uint32_t>(f[i + 1]) << 8 |
         static_cast<std::uint32_t>(f[i + 2]) << 16 | static_cast<std::uint32_t>(f[i + 3]) << 24;
}

// Loops because pread may return fewer bytes than asked; end of file before n bytes counts as
// failure, just like a read error.
bool lire_a(int fd, std::uint64_t position, void* p, std::size_t n) {
  auto* o = static_cast<std::uint8_t*>(p);
  while (n > 0) {
    const ssize_t k = ::pread(fd, o, n, static_cast<off_t>(position));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    o += k, n -= static_cast<std::size_t>(k), position += static_cast<std::uint64_t>(k);
  }
  return true;
}

// What the chunk walk found in a plain WAV file.
struct WavSource {
  std::vector<std::uint8_t> fmt;
  // Byte offset in the file of the first sample, and the byte count from there.
  std::uint64_t debut_donnees = 0, taille_donnees = 0;
  std::uint16_t etiquette = 0, canaux = 0, bloc = 0, bits = 0;
  std::uint32_t freq = 0;
};

// Nothing when the file is not a PCM or float WAV that can be copied.
std::optional<WavSource> analyser(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 19) return std::nullopt;
  const auto longueur = static_cast<std::uint64_t>(st.st_size);
  std::uint8_t tete[12];
  if (!lire_a(fd, 0, tete, 12) || std::memcmp(tete, "RIFF", 4) != 0 || std::memcmp(tete + 8, "WAVE", 4) != 0)
    return std::nullopt;
  WavSource w;
  bool donnees = false;
  for (std::uint64_t p = 12; p + 8 <= longueur;) {
    std::uint8_t h[8];
    if (!lire_a(fd, p, h, 8)) return std::nullopt;
    const std::uint32_t n = static_cast<std::uint32_t>(h[4]) | h[5] << 8 | h[6] << 16 | static_cast<std::uint32_t>(h[7]) << 24;
    if (std::memcmp(h, "fmt ", 4) == 0) {
      // The fixed fields read below reach byte 15, so 16 bytes is the minimum; the upper bound
      // keeps a corrupt size from driving the allocation.
      if (n < 16 || n > 1024) return std::nullopt;
      w.fmt.resize(n);
      if (!lire_a(fd, p + 8, w.fmt.data(), n)) return std::nullopt;
    } else if (std::memcmp(h, "data", 4) == 0) {
      w.debut_donnees = p + 8;
      // A size of 0 or 0xFFFFFFFF, or one running past the end of the file, is replaced by
      // whatever the file holds after the chunk header.
      w.taille_donnees = n == 0 || n == 0xFFFFFFFFu || w.debut_donnees + n > longueur ? longueur - w.debut_donnees : n;
      donnees = true;
      break;
    }
    // Chunks are padded to even length: a 5-byte body advances 8 + 5 + 1 = 14 bytes.
    p += 8 + static_cast<std::uint64_t>(n) + (n & 1);
  }
  // The walk stops at the data chunk, so a fmt chunk placed after it is not seen and the file is
  // turned down.
  if (!donnees || w.fmt.empty()) return std::nullopt;
  w.etiquette = lire_u16_fmt(w.fmt, 0);
  // An extensible header keeps the real format tag in the first two bytes of its sub-format field,
  // at offset 24.
  if (w.etiquette == 0xFFFE && w.fmt.size() >= 26) w.etiquette = lire_u16_fmt(w.fmt, 24);
  w.canaux = lire_u16_fmt(w.fmt, 2);
  w.freq = lire_u32_fmt(w.fmt, 4);
  w.bloc = lire_u16_fmt(w.fmt, 12);
  w.bits = lire_u16_fmt(w.fmt, 14);
  if ((w.etiquette != 1 && w.etiquette != 3) || w.canaux == 0 || w.freq == 0 || w.bloc == 0) return std::nullopt;
  return w;
}

std::string ecriture_impossible(const std::string& sortie, int code) {
  return "Écriture de « " + nom_fichier(sortie) + " » impossible : " + std::strerror(code);
}

// Resumes after short writes and interruptions; on false, errno still holds the cause for the
// caller's message.
bool ecrire_tout(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    p += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

// The byte copy of the passage into `fd` (owned here).
Resultat<FichierExtrait> copier(int src, const WavSource& w, double debut, double fin, int fd, const std::string& sortie,
                                const std::string& source) {
  // Closes the output on every early return below.
  struct Fermeture {
    int fd;
    ~Fermeture() {
      if (fd >= 0) ::close(fd);
    }
  } garde{fd};
  // Whole frames only: a trailing partial block is left out.
  const std::uint64_t T = w.taille_donnees / w.bloc;
  const auto images = [&](double s) -> std::uint64_t {
    const double x = std::round(std::max(s, 0.0) * w.freq);
    // Converting a double too large for 64 bits is undefined, so a far-off end saturates here and
    // is then clamped to T.
    return x >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(x);
  };
  const std::uint64_t S = std::min(T, images(debut));
  const std::uint64_t E = images(fin);
  // With T = 1000, S = 900 and E = 5000, N is 100; a start at or past the end gives 0 rather than
  // wrapping around.
  const std::uint64_t N = std::min(E, T) > S ? std::min(E, T) - S : 0;
  if (N == 0) return erreur(kRienAExtraire);
  const std::uint64_t D = N * w.bloc;
  const std::uint64_t L = w.fmt.size();
  const bool flottant = w.etiquette == 3;
  // The 20 covers "WAVE" (4) and the fmt and data chunk headers (8 each); the fact chunk takes 12.
  // A 16-byte fmt with 1000 data bytes gives 1036.
  const std::uint64_t riff = L + (L & 1) + (flottant ? 12 : 0) + D + (D & 1) + 20;
  if (riff > 0xFFFFFFFFull) return erreur("Plus de 4 Go : trop long pour un fichier WAV.");
  std::vector<std::uint8_t> h;
  const auto u32 = [&](std::uint64_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto balise = [&](const char* t) { h.insert(h.end(), t, t + 4); };
  balise("RIFF"), u32(riff), balise("WAVE"), balise("fmt "), u32(L);
  // The source's fmt bytes go in unchanged, so an extensible header keeps its extra fields.
  h.insert(h.end(), w.fmt.begin(), w.fmt.end());
  if (L & 1) h.push_back(0);
  if (flottant) balise("fact"), u32(4), u32(std::min<std::uint64_t>(N, 0xFFFFFFFFu));
  balise("data"), u32(D);
  if (!ecrire_tout(fd, h.data(), h.size())) return erreur(ecriture_impossible(sortie, errno));
  std::vector<std::uint8_t> tampon(1 << 20);
  std::uint64_t position = w.debut_donnees + S * w.bloc, reste = D;
  while (reste > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(reste, tampon.size()));
    const ssize_t k = ::pread(src, tampon.data(), n, static_cast<off_t>(position));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return erreur(ecriture_impossible(sortie, errno));
    // The data size was bounded by the file length during the walk, so reaching the end here means
    // the file has shrunk since.
    if (k == 0) return erreur("« " + nom_fichier(source) + " » est plus court que prévu.");
    if (!ecrire_tout(fd, tampon.data(), static_cast<std::size_t>(k))) return erreur(ecriture_impossible(sortie, errno));
    position += static_cast<std::uint64_t>(k), reste -= static_cast<std::uint64_t>(k);
  }
  const std::uint8_t zero = 0;
  if ((D & 1) && !ecrire_tout(fd, &zero, 1)) return erreur(ecriture_impossible(sortie, errno));
  struct stat st;
  const bool taille_lue = ::fstat(fd, &st) == 0;
  // Disarms the guard so that the descriptor is not closed twice, and lets the explicit close
  // report its own error.
  garde.fd = -1;
  if (::close(fd) != 0) return erreur(std::strerror(errno));
  FichierExtrait f;
  f.chemin = sortie;
  f.nom = fs::path(sortie).filename().string();
  f.dossier = fs::path(sortie).parent_path().string();
  f.duree = static_cast<double>(N) / w.freq;
  f.octets = taille_lue ? static_cast<std::uint64_t>(st.st_size) : 0;
  f.freq = w.freq;
  f.bits = w.bits;
  f.canaux = w.canaux;
  f.flottant = flottant;
  return f;
}

}  // namespace

Resultat<FichierExtrait> rogner(const std::string& source, double debut, double fin, const std::string& dossier) {
  if (!plage_valide(debut, fin)) return erreur(kSelectionVide);
  const int src = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return erreur("Impossible d'ouvrir « " + nom_fichier(source) + " » : " + std::strerror(errno));
  const auto wav = analyser(src);
  // The source descriptor must stay open until this call returns, because the copy reads through
  // it; the decoder takes the path instead.
  auto r = ecrire_nouveau(dossier, radical_source(source) + " (rogné)", ".wav", [&](int fd, const std::string& chemin) {
    return wav ? copier(src, *wav, debut, fin, fd, chemin, source)
               : decoder_vers_wav(source, debut, fin, DemandeWav{}, fd, chemin);
  });
  ::close(src);
  return r;
}

}  // namespace ulma
