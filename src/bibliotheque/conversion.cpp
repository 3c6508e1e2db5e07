/*
 * Decodes a stretch of an audio file and writes it to an open descriptor as a WAV file in the
 * requested rate, sample format and channel count. `options_valides` first turns the user's
 * options into a `FormatSortie`; `decoder_vers_wav` then pulls blocks, trims them to the range,
 * mixes them to one or two channels and feeds an `Ecrivain`. That writer resamples with soxr when
 * the rates differ, encodes and writes. It must see `commencer`, then the blocks in order, then
 * `finir`, which rewrites the header with the final size.
 */
#include "bibliotheque/conversion.h"

#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/decodage.h"

namespace ulma {

namespace {

// The sizes in a WAV header are 32-bit fields, which sets this ceiling.
constexpr std::uint64_t kTailleMaxWav = 0xFFFFFFFFull;

// The WAV header's fields, little-endian. `donnees` is the byte size of the samples.
std::vector<std::uint8_t> entete_wav(const FormatSortie& f, std::uint32_t donnees) {
  const bool flottant = f.format == FormatEchantillon::Flottant32;
  const std::uint16_t bits = f.format == FormatEchantillon::Entier16 ? 16 : f.format == FormatEchantillon::Entier24 ? 24 : 32;
  // Bytes per frame: stereo at 24 bits gives 2 * 24 / 8 = 6.
  const std::uint16_t bloc = static_cast<std::uint16_t>(f.canaux * bits / 8);
  std::vector<std::uint8_t> e;
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&](std::uint16_t v) {
    e.push_back(static_cast<std::uint8_t>(v));
    e.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto texte = [&](const char* t) { e.insert(e.end(), t, t + 4); };
  // A float file carries the 18-byte format block and a `fact` chunk, as the format asks.
  const std::uint32_t taille_fmt = flottant ? 18 : 16;
  const std::uint32_t taille_fact = flottant ? 12 : 0;
  texte("RIFF");
  // The RIFF size leaves out its own 8 bytes: 36 + `donnees` for the integer formats, whose header
  // is 44 bytes, and 50 + `donnees` for float, whose header is 58.
  u32(4 + (8 + taille_fmt) + taille_fact + 8 + donnees);
  texte("WAVE");
  texte("fmt ");
  u32(taille_fmt);
  u16(flottant ? 3 : 1);
  u16(f.canaux);
  u32(f.freq);
  u32(f.freq * bloc);
  u16(bloc);
  u16(bits);
  if (flottant) {
    // The size of the format extension, none here; these two bytes are what makes the block 18
    // long.
    u16(0);
    texte("fact");
    u32(4);
    // The `fact` chunk holds the number of frames, not of bytes.
    u32(bloc == 0 ? 0 : donnees / bloc);
  }
  texte("data");
  u32(donnees);
  return e;
}

// `write` may take fewer bytes than asked or be interrupted by a signal, so it is repeated until
// the whole buffer is out.
Resultat<void> ecrire_tout(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return erreur(std::strerror(errno));
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return {};
}

// Mono: the mean of all channels. Stereo: one channel on both sides; else the first two
// as left and right, a third (centre) at -3 dB on both, a fourth (low frequencies) left
// out, and the others at -3 dB alternately on the left and the right.
void mixer(const BlocAudio& b, std::uint16_t canaux, std::vector<float>& sortie) {
  const std::size_t n = b.images();
  const std::size_t c = b.plans.size();
  sortie.assign(n * canaux, 0.0f);
  if (c == 0) return;
  if (canaux == 1) {
    // Dividing by the channel count keeps the mean within the range of its inputs: 1.0 and 0.5
    // give 0.75.
    const float k = 1.0f / static_cast<float>(c);
    for (const auto& p : b.plans)
      for (std::size_t i = 0; i < n; ++i) sortie[i] += p[i] * k;
    return;
  }
  if (c == 1) {
    for (std::size_t i = 0; i < n; ++i) sortie[2 * i] = sortie[2 * i + 1] = b.plans[0][i];
    return;
  }
  constexpr float kMoins3dB = 0.70710678f;
  for (std::size_t k = 0; k < c; ++k) {
    if (k == 3) continue;
    // With six channels, the left gets channel 0 plus 0.707 of channels 2 and 4, and the right
    // gets channel 1 plus 0.707 of channels 2 and 5. The sum can pass 1.0; `coder` clamps it
    // later.
    const float gauche = k == 0 ? 1.0f : k == 1 ? 0.0f : (k == 2 || k % 2 == 0) ? kMoins3dB : 0.0f;
    const float droite = k == 1 ? 1.0f : k == 0 ? 0.0f : (k == 2 || k % 2 == 1) ? kMoins3dB : 0.0f;
    const auto& p = b.plans[k];
    for (std::size_t i = 0; i < n; ++i) {
      sortie[2 * i] += p[i] * gauche;
      sortie[2 * i + 1] += p[i] * droite;
    }
  }
}

// Appends to `sortie` without clearing it; `n` counts samples, not frames.
void coder(const float* x, std::size_t n, FormatEchantillon f, std::vector<std::uint8_t>& sortie) {
  const std::size_t largeur = f == FormatEchantillon::Entier16 ? 2 : f == FormatEchantillon::Entier24 ? 3 : 4;
  const std::size_t debut = sortie.size();
  sortie.resize(debut + n * largeur);
  std::uint8_t* o = sortie.data() + debut;
  for (std::size_t i = 0; i < n; ++i) {
    // NaN and infinities become silence, since `clamp` does not remove a NaN and `lround` has no
    // defined result for one. The float format is clamped too.
    const float v = std::isfinite(x[i]) ? std::clamp(x[i], -1.0f, 1.0f) : 0.0f;
    if (f == FormatEchantillon::Flottant32) {
      std::memcpy(o, &v, 4);  // little-endian host
    } else if (f == FormatEchantillon::Entier16) {
      // The scale is symmetric: 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384, as
      // `lround` rounds halves away from zero.
      const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0f));
      o[0] = static_cast<std::uint8_t>(s);
      o[1] = static_cast<std::uint8_t>(s >> 8);
    } else {
      // In double the product of a float and this 23-bit scale is exact, so rounding happens once.
      const auto s = static_cast<std::int32_t>(std::lround(static_cast<double>(v) * 8388607.0));
      o[0] = static_cast<std::uint8_t>(s);
      o[1] = static_cast<std::uint8_t>(s >> 8);
      o[2] = static_cast<std::uint8_t>(s >> 16);
    }
    o += largeur;
  }
}

struct FinSoxr {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

// Interleaved float frames in, the file's bytes out, counted against the WAV limit.
class Ecrivain {
 public:
  // The descriptor is borrowed: it is never closed here, and it must be seekable and stand at
  // offset 0 for the header to be rewritten in place.
  Ecrivain(int fd, const FormatSortie& f) : fd_(fd), f_(f) {}

  // Writes a header with a data size of 0 to reserve its place; the length is known only at the
  // end.
  Resultat<void> commencer() {
    const auto e = entete_wav(f_, 0);
    taille_entete_ = e.size();
    return ecrire_tout(fd_, e.data(), e.size());
  }

  // `x` holds `images` frames at `freq` Hz.
  Resultat<void> ajouter(const float* x, std::size_t images, std::uint32_t freq) {
    if (freq != f_.freq) {
      if (!soxr_ || freq_entree_ != freq) {
        // The old resampler's tail must go out before the new one is made, or the last frames at
        // the former rate would be lost.
        if (auto r = vider(); !r.ok()) return r;
        soxr_error_t err = nullptr;
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        soxr_.reset(soxr_create(freq, f_.freq, f_.canaux, &err, nullptr, &q, nullptr));
        if (err != nullptr || !soxr_) return erreur(std::string("Rééchantillonnage impossible : ") + err);
        freq_entree_ = freq;
      }
      return reechantillonner(x, images);
    }
    // The source has come back to the output rate: what the resampler still holds belongs before
    // these frames.
    if (soxr_) {
      if (auto r = vider(); !r.ok()) return r;
    }
    return poser(x, images);
  }

  Resultat<void> finir() {
    if (auto r = vider(); !r.ok()) return r;
    // The cast loses nothing, because `poser` refuses data that would take the file past the
    // 32-bit limit.
    const auto e = entete_wav(f_, static_cast<std::uint32_t>(donnees_));
    if (e.size() != taille_entete_) return erreur("En-tête WAV incohérent.");
    if (::lseek(fd_, 0, SEEK_SET) < 0) return erreur(std::strerror(errno));
    return ecrire_tout(fd_, e.data(), e.size());
  }

 private:
  Resultat<void> reechantillonner(const float* x, std::size_t images) {
    const double rapport = static_cast<double>(f_.freq) / freq_entree_;
    // Room for the expected output plus 64 frames of margin: 1000 frames from 44100 to 88200 Hz
    // give 2064. If soxr has more to deliver, the loop calls it again.
    std::vector<float> sortie((static_cast<std::size_t>(images * rapport) + 64) * f_.canaux);
    std::size_t lu = 0;
    while (true) {
      std::size_t fait = 0, ecrit = 0;
      // A null input tells soxr that the sound has ended; `vider` uses this to draw out the
      // delayed frames.
      const float* entree = x == nullptr ? nullptr : x + lu * f_.canaux;
      const std::size_t reste = x == nullptr ? 0 : images - lu;
      if (soxr_error_t err = soxr_process(soxr_.get(), entree, reste, &fait, sortie.data(),
                                          sortie.size() / f_.canaux, &ecrit))
        return erreur(std::string("Rééchantillonnage impossible : ") + err);
      lu += fait;
      if (auto r = poser(sortie.data(), ecrit); !r.ok()) return r;
      // With input, the loop stops once all of it is consumed, even if soxr holds some output back
      // for a later call. When flushing, it stops at the first call that yields nothing.
      if (x != nullptr ? lu >= images : ecrit == 0) return {};
    }
  }

  // Flushes the resampler's delay line, then drops it.
  Resultat<void> vider() {
    if (!soxr_) return {};
    auto r = reechantillonner(nullptr, 0);
    soxr_.reset();
    return r;
  }

  Resultat<void> poser(const float* x, std::size_t images) {
    tampon_.clear();
    coder(x, images * f_.canaux, f_.format, tampon_);
    // The test comes before the count and the write, so a refused block leaves both `donnees_` and
    // the file as they were.
    if (donnees_ + tampon_.size() + taille_entete_ > kTailleMaxWav)
      return erreur("Plus de 4 Go : trop long pour un fichier WAV.");
    donnees_ += tampon_.size();
    return ecrire_tout(fd_, tampon_.data(), tampon_.size());
  }

  int fd_;
  FormatSortie f_;
  std::unique_ptr<soxr, FinSoxr> soxr_;
  std::uint32_t freq_entree_ = 0;
  std::size_t taille_entete_ = 0;
  std::uint64_t donnees_ = 0;
  std::vector<std::uint8_t> tampon_;
};

}  // namespace

Resultat<FormatSortie> options_valides(const Options& o) {
  FormatSortie f;
  if (o.freq != 44100 && o.freq != 48000 && o.freq != 88200 && o.freq != 96000)
    return erreur("Fréquence de " + std::to_string(o.freq) + " Hz non proposée.");
  f.freq = o.freq;
  // A speed that is not finite becomes 1; a finite one outside 0.25 to 4 is refused, not clamped.
  f.vitesse = std::isfinite(o.vitesse) ? o.vitesse : 1.0;
  if (f.vitesse < 0.25 || f.vitesse > 4) return erreur("Vitesse hors limites.");
  switch (o.bits) {
    case 16: f.format = FormatEchantillon::Entier16; break;
    case 24: f.format = FormatEchantillon::Entier24; break;
    case 32: f.format = FormatEchantillon::Flottant32; break;
    default: return erreur("Format de " + std::to_string(o.bits) + " bits non proposé (16, 24 ou 32 flottants).");
  }
  f.canaux = o.mono ? 1 : 2;
  return f;
}

// Unlike an end of track, a decoding error is returned at once and `finir` is not called, so the
// file keeps its header with a data size of 0. An infinite `fin` reads to the end of the track.
Resultat<void> decoder_vers_wav(const std::string& source, double debut, double fin, const FormatSortie& format,
                                int fd) {
  auto ouverte = ouvrir_piste(source);
  if (!ouverte.ok()) return std::move(ouverte).prendre_erreur();
  PisteAudio& piste = **ouverte;
  Ecrivain ecrivain(fd, format);
  if (auto r = ecrivain.commencer(); !r.ok()) return r;
  BlocAudio bloc;
  // A range that starts later begins with the block the exact seek leaves.
  bool en_main = false;
  if (debut > 0) {
    auto a = piste.aller_exact(debut, bloc);
    if (!a.ok()) return std::move(a).prendre_erreur();
    // A start past the end gives a WAV file with a header and no samples, not an error.
    if (a->hors_limites) return ecrivain.finir();
    en_main = true;
  }
  std::vector<float> mixe;
  while (true) {
    if (!en_main) {
      auto lu = piste.decoder(bloc);
      if (!lu.ok()) return std::move(lu).prendre_erreur();
      if (*lu == PisteAudio::Lu::Fin) break;
    }
    // Cleared before the `continue` lines below, so that an empty first block is not examined
    // again forever.
    en_main = false;
    const std::size_t n = bloc.images();
    if (n == 0 || bloc.freq == 0) continue;
    // The block's frames inside [debut, fin); a block without a time counts as inside.
    std::size_t de = 0, a = n;
    if (std::isfinite(bloc.temps)) {
      const double t0 = bloc.temps;
      if (t0 >= fin) break;
      // Example at 1000 Hz: a block of 1000 frames at 1.0 s, with `debut` 1.25 and `fin` 1.5,
      // gives `de` 250 and `a` 500, so 250 frames are written. The `min` and `max` keep both
      // indexes inside the block.
      if (t0 < debut) de = std::min(n, static_cast<std::size_t>((debut - t0) * bloc.freq));
      const double t1 = t0 + static_cast<double>(n) / bloc.freq;
      if (t1 > fin) a = std::max(de, static_cast<std::size_t>((fin - t0) * bloc.freq));
    }
    if (a <= de) continue;
    mixer(bloc, format.canaux, mixe);
    if (auto r = ecrivain.ajouter(mixe.data() + de * format.canaux, a - de, bloc.freq); !r.ok()) return r;
  }
  return ecrivain.finir();
}

}  // namespace ulma
