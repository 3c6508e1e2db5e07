/*
 * Turns interleaved float samples into a WAV file through a memory buffer. Samples are converted
 * into a scratch vector, gathered in the buffer and written in order behind a header for zero
 * frames, which valider or terminer later overwrites in place at offset 0 with the real count. The
 * first failed write is remembered in panne_ and blocks further appends; the file is then cut back
 * to its whole frames. terminer comes last, since on success it gives up the descriptor.
 */
#include "extraction/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "formats/decodage.h"

namespace ulma {

namespace {

constexpr std::size_t kTampon = 1 << 20;

// Shifts fix the byte order as little-endian, as RIFF requires, whatever the host's own order.
void u16(std::vector<std::uint8_t>& e, std::uint16_t v) {
  e.push_back(static_cast<std::uint8_t>(v));
  e.push_back(static_cast<std::uint8_t>(v >> 8));
}
void u32(std::vector<std::uint8_t>& e, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) e.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// t must point to at least four characters; exactly four are copied, without the terminator.
void balise(std::vector<std::uint8_t>& e, const char* t) { e.insert(e.end(), t, t + 4); }

std::string texte_systeme(int code) { return std::strerror(code); }

// Half-way cases away from zero, as std::round does, without its library call per
// sample: the bounds are whole, so clamping first gives the same result, and `v` (a
// float times a power of two) plus or minus one half is exact, truncated toward zero.
inline std::int32_t arrondi_borne(double v, double bas, double haut) {
  // At the upper bound, 32767 + 0.5 truncates back to 32767, so adding the half after the clamp
  // cannot leave the range. Likewise 2.5 gives 3 and -2.5 gives -3.
  const double c = std::min(std::max(v, bas), haut);
  return static_cast<std::int32_t>(c + std::copysign(0.5, c));
}

}  // namespace

Resultat<std::vector<std::uint8_t>> entete_wav(std::uint32_t freq, std::uint16_t canaux, FormatEchantillon format,
                                                std::uint64_t trames) {
  const std::uint64_t largeur = octets_par_echantillon(format);
  const bool flottant = format == FormatEchantillon::Flottant32;
  // 64 bits of frames times 16 bits of channels times at most 4 fits easily in 128 bits, so the
  // overflow test below sees the true product.
  unsigned __int128 d = static_cast<unsigned __int128>(trames) * canaux * largeur;
  if (d > UINT64_MAX) return erreur("Extrait trop long.");
  const std::uint64_t donnees = static_cast<std::uint64_t>(d);
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 and 58 - 8 = 50, and counts
  // the pad byte that the data size omits. Three mono 24-bit frames make 9 data bytes: RIFF says
  // 36 + 9 + 1 = 46, while data says 9.
  const unsigned __int128 riff = static_cast<unsigned __int128>(flottant ? 50 : 36) + donnees + (donnees & 1);
  if (riff > 0xFFFFFFFFu)
    return erreur("Plus de 4 Go : trop long pour un fichier WAV. Choisissez une sélection plus courte.");
  std::vector<std::uint8_t> e;
  e.reserve(58);
  balise(e, "RIFF");
  u32(e, static_cast<std::uint32_t>(riff));
  balise(e, "WAVE");
  balise(e, "fmt ");
  u32(e, flottant ? 18 : 16);
  // Format tag 3 is IEEE float and 1 is integer PCM.
  u16(e, flottant ? 3 : 1);
  u16(e, canaux);
  u32(e, freq);
  u32(e, static_cast<std::uint32_t>(static_cast<std::uint64_t>(freq) * canaux * largeur));
  u16(e, static_cast<std::uint16_t>(canaux * largeur));
  u16(e, static_cast<std::uint16_t>(8 * largeur));
  if (flottant) {
    // Size of the format extension, which is empty; these two bytes are why the float fmt chunk is
    // 18 long instead of 16.
    u16(e, 0);
    balise(e, "fact");
    u32(e, 4);
    u32(e, static_cast<std::uint32_t>(std::min<std::uint64_t>(trames, 0xFFFFFFFFu)));
  }
  balise(e, "data");
  u32(e, static_cast<std::uint32_t>(donnees));
  return e;
}

EcrivainWav::EcrivainWav(int fd, std::string chemin, std::uint32_t freq, std::uint16_t canaux,
                         FormatEchantillon format)
    : fd_(fd), chemin_(std::move(chemin)), freq_(freq), canaux_(canaux), format_(format) {
  tampon_.reserve(kTampon);
  // With zero frames the RIFF size is only 36 or 50, so this call cannot be refused and the result
  // is used unchecked. The header has the same length for any frame count, which is what lets it
  // be overwritten later without moving the samples.
  auto e = entete_wav(freq, canaux, format, 0);
  tampon_.insert(tampon_.end(), e->begin(), e->end());
}

// A negative descriptor means terminer has already closed the file or handed it to close, so there
// is nothing left to do.
EcrivainWav::~EcrivainWav() {
  if (fd_ < 0) return;
  (void)vider();
  ::close(fd_);
}

Resultat<void> EcrivainWav::ecrire_brut(const std::uint8_t* p, std::size_t n) {
  if (panne_) return erreur(*panne_);
  // write may take only part of the bytes, so the loop resumes where it stopped. Each partial
  // count goes into sur_disque_, which after a failure tells how much of the file can be kept.
  while (n > 0) {
    const ssize_t k = ::write(fd_, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      panne_ = "Écriture de « " + nom_fichier(chemin_) + " » impossible : " + texte_systeme(errno);
      return erreur(*panne_);
    }
    p += k;
    n -= static_cast<std::size_t>(k);
    sur_disque_ += static_cast<std::uint64_t>(k);
  }
  return {};
}

// Works back from the bytes written. For mono 24-bit with 54 bytes on disk, 10 are data, or 3
// whole frames; those 9 bytes are odd, so one frame is dropped and 2 remain.
std::uint64_t EcrivainWav::trames_sur_disque() const {
  if (!panne_) return trames_;
  const std::uint64_t entete = format_ == FormatEchantillon::Flottant32 ? 58 : 44;
  const std::uint64_t bloc = static_cast<std::uint64_t>(std::max<std::uint16_t>(canaux_, 1)) * octets_par_echantillon(format_);
  std::uint64_t n = sur_disque_ > entete ? (sur_disque_ - entete) / bloc : 0;
  // The data keeps an even length without its pad byte.
  if ((n * bloc) & 1) --n;
  // A write that fails midway may have put on disk frames that ecrire never counted, so the result
  // is capped at trames_.
  return std::min(n, trames_);
}

Resultat<void> EcrivainWav::reparer() {
  const std::uint64_t n = trames_sur_disque();
  auto entete = entete_wav(freq_, canaux_, format_, n);
  if (!entete.ok()) return std::move(entete).prendre_erreur();
  if (sur_disque_ < entete->size()) return erreur(*panne_);  // not even the header reached the disk
  const std::uint64_t fin = entete->size() + n * std::max<std::uint16_t>(canaux_, 1) * octets_par_echantillon(format_);
  if (::ftruncate(fd_, static_cast<off_t>(fin)) != 0 ||
      ::pwrite(fd_, entete->data(), entete->size(), 0) != static_cast<ssize_t>(entete->size()))
    return erreur(*panne_);
  // Both counters now describe the shortened file, so a second repair, from terminer after
  // valider, finds the same frames.
  trames_ = n;
  sur_disque_ = fin;
  return {};
}

Resultat<void> EcrivainWav::vider() {
  if (tampon_.empty()) return {};
  auto r = ecrire_brut(tampon_.data(), tampon_.size());
  // Emptied even on failure: panne_ forbids any later write, so the bytes could not be used. clear
  // keeps the capacity for the next round.
  tampon_.clear();
  return r;
}

// Keeps the bytes in order by flushing the buffer before anything that does not fit. With
// 1,000,000 bytes held and 100,000 arriving, the total passes 1,048,576, so the buffer is written
// out and the new bytes start a fresh one; a block larger than the whole buffer goes straight to
// the file.
Resultat<void> EcrivainWav::poser(const std::uint8_t* p, std::size_t n) {
  if (tampon_.size() + n <= kTampon) {
    tampon_.insert(tampon_.end(), p, p + n);
    return {};
  }
  if (auto r = vider(); !r.ok()) return r;
  if (n <= kTampon) {
    tampon_.insert(tampon_.end(), p, p + n);
    return {};
  }
  return ecrire_brut(p, n);
}

Resultat<void> EcrivainWav::ecrire(std::span<const float> x) {
  if (panne_) return erreur(*panne_);
  const std::size_t largeur = octets_par_echantillon(format_);
  brouillon_.resize(x.size() * largeur);
  std::uint8_t* o = brouillon_.data();
  switch (format_) {
    case FormatEchantillon::Entier16:
      for (float s : x) {
        const double v = std::isfinite(s) ? s : 0.0;
        // Full scale is 32768, so -1.0 maps exactly to -32768 while 1.0 is clamped to 32767.
        const auto k = static_cast<std::int16_t>(arrondi_borne(v * 32768.0, -32768.0, 32767.0));
        o[0] = static_cast<std::uint8_t>(k);
        o[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(k) >> 8);
        o += 2;
      }
      break;
    case FormatEchantillon::Entier24:
      for (float s : x) {
        const double v = std::isfinite(s) ? s : 0.0;
        // The unsigned cast keeps the two's complement bits, of which the low three bytes are
        // stored: -1.0 becomes -8388608, written as 00 00 80.
        const auto k = static_cast<std::uint32_t>(arrondi_borne(v * 8388608.0, -8388608.0, 8388607.0));
        o[0] = static_cast<std::uint8_t>(k);
        o[1] = static_cast<std::uint8_t>(k >> 8);
        o[2] = static_cast<std::uint8_t>(k >> 16);
        o += 3;
      }
      break;
    case FormatEchantillon::Flottant32:
      for (float s : x) {
        const float v = std::isfinite(s) ? s : 0.0f;
        std::memcpy(o, &v, 4);  // little-endian host
        o += 4;
      }
      break;
  }
  if (auto r = poser(brouillon_.data(), brouillon_.size()); !r.ok()) return r;
  // Counted only once poser has accepted the bytes. x should hold whole frames, because the
  // division drops a remainder from the count.
  trames_ += x.size() / (canaux_ == 0 ? 1 : canaux_);
  return {};
}

Resultat<WavFini> EcrivainWav::terminer() {
  // Built before the padding and the flush, so a length that WAV cannot express is refused with
  // the descriptor still owned by the writer, whose destructor then closes it.
  auto entete = entete_wav(freq_, canaux_, format_, trames_);
  if (!entete.ok()) return std::move(entete).prendre_erreur();
  const std::uint64_t donnees = trames_ * canaux_ * octets_par_echantillon(format_);
  // RIFF chunks start on even offsets, and the header already counts this byte in the RIFF size.
  // Errors here and in the flush are ignored because panne_ records them and is tested next.
  if (!panne_ && (donnees & 1)) {
    const std::uint8_t zero = 0;
    (void)poser(&zero, 1);
  }
  if (!panne_) (void)vider();
  if (panne_) {
    // The file is left a valid WAV of the frames that reached the disk, and the failure
    // is the answer.
    const std::string texte = *panne_;
    (void)reparer();
    ::close(fd_);
    fd_ = -1;
    return erreur(texte);
  }
  const int fd = fd_;
  // Ownership moves to the local fd, so the destructor will not close the same number again after
  // any of the returns below.
  fd_ = -1;
  const auto echec = [fd] {
    // errno is saved first because close may overwrite it.
    const int code = errno;
    ::close(fd);
    return erreur(texte_systeme(code));
  };
  if (::pwrite(fd, entete->data(), entete->size(), 0) != static_cast<ssize_t>(entete->size())) return echec();
  const off_t fin = ::lseek(fd, 0, SEEK_END);
  if (fin < 0) return echec();
  // Some file systems report a delayed write error only at close, so its result decides success
  // too.
  if (::close(fd) != 0) return erreur(texte_systeme(errno));
  return WavFini{trames_, static_cast<std::uint64_t>(fin)};
}

Resultat<void> EcrivainWav::valider() {
  // panne_ is tested as well because vider succeeds on an empty buffer even after an earlier
  // failure.
  if (auto r = vider(); !r.ok() || panne_) {
    (void)reparer();
    return erreur(*panne_);
  }
  auto entete = entete_wav(freq_, canaux_, format_, trames_);
  if (!entete.ok()) return std::move(entete).prendre_erreur();
  // pwrite leaves the file position at the end, so later samples continue after the existing data.
  if (::pwrite(fd_, entete->data(), entete->size(), 0) != static_cast<ssize_t>(entete->size()))
    return erreur("Écriture de « " + nom_fichier(chemin_) + " » impossible : " + texte_systeme(errno));
  return {};
}

Resultat<std::unique_ptr<EcrivainWav>> wav_ouvrir_fd(int fd, std::string chemin, std::uint32_t freq,
                                                     std::uint16_t canaux, FormatEchantillon format) {
  return std::make_unique<EcrivainWav>(fd, std::move(chemin), freq, canaux, format);
}

Resultat<std::unique_ptr<EcrivainWav>> wav_ouvrir(const std::string& chemin, std::uint32_t freq,
                                                  std::uint16_t canaux, FormatEchantillon format) {
  // O_EXCL makes the existence check and the creation one atomic step, so two writers cannot both
  // obtain the same path.
  const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return erreur("Impossible d'écrire « " + nom_fichier(chemin) + " » : " + texte_systeme(errno));
  return wav_ouvrir_fd(fd, chemin, freq, canaux, format);
}

Resultat<void> wav_ecrire(EcrivainWav& e, std::span<const float> echantillons) { return e.ecrire(echantillons); }

// Taking the pointer by value destroys the writer on return, whatever the outcome.
Resultat<WavFini> wav_terminer(std::unique_ptr<EcrivainWav> e) { return e->terminer(); }

}  // namespace ulma
