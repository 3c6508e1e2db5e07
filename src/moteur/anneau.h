// The output ring of one stream and the render step the output callback runs over it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "moteur/ecoute.h"
#include "moteur/gain.h"
#include "moteur/sortie.h"

namespace ulma {

struct MoteurCommun;

// One second of interleaved f32 samples at the output's rate and channels. The sample
// at absolute position p is at p mod `capacite`. The engine thread is the only writer of
// the samples, `ecriture` and `vidage`; the callback the only writer of `lecture`.
// Samples are written before `ecriture` covers them (release), and read only below the
// `ecriture` the callback loaded (acquire). Invariant: lecture <= ecriture <= lecture + capacite.
class AnneauSortie {
 public:
  AnneauSortie(std::uint32_t freq, std::uint32_t canaux);
  const std::uint64_t numero;  // unique in the process, never 0: names the ring in gain tables
  const std::uint64_t capacite;
  const std::uint32_t freq;
  const std::uint32_t canaux;
  std::atomic<std::uint64_t> ecriture{0};
  std::atomic<std::uint64_t> lecture{0};
  std::atomic<std::uint64_t> vidage{0};  // samples before it are never played
  // Where the written sound ends for good (the timeline closed there): no sample comes
  // after it. All ones while more may come. Written by the engine thread.
  std::atomic<std::uint64_t> fin_ecrite{~std::uint64_t{0}};
  float* echantillons() { return echantillons_.get(); }

  // The heard position, published by the callback under a sequence count (odd while it
  // writes): at steady time `entendue_ns` (ns) the device played ring position
  // `entendue`, and it plays on at its rate up to `entendue_borne` (where the ring's
  // samples stop following each other: a pause, an underrun, a flush).
  // Invariant: entendue <= entendue_borne <= lecture.
  std::atomic<std::uint32_t> sequence_entendue{0};
  std::atomic<std::uint64_t> entendue{0};
  std::atomic<std::uint64_t> entendue_borne{0};
  std::atomic<std::int64_t> entendue_ns{0};

 private:
  std::unique_ptr<float[]> echantillons_;
};

// The ring position the listener hears now (samples before it have been played), at
// most `lecture`. Any thread; no lock.
std::uint64_t lecture_entendue(const AnneauSortie& anneau);

// The callback's side: publishes the heard position (see `AnneauSortie::entendue`).
void publier_entendue(AnneauSortie& anneau, std::uint64_t position, std::uint64_t borne);

// The render state of one stream, owned by its callback.
struct EtatRendu {
  std::uint64_t vidage_vu = 0;
  float niveau = 0;  // volume factor reached at the end of the previous buffer
  ChaineEcoute chaine;
  std::uint64_t generation_ecoute = 0;  // of `ReglagesEcoute`, last applied to `chaine`
  SuiviSegments segments;
  std::uint64_t numero_anneau = 0;
};

// The render state of a new stream over `anneau`: its listening chain from the settings
// in force, without ramps.
EtatRendu etat_rendu_nouveau(const AnneauSortie& anneau, MoteurCommun& commun);

// The listening-chain step over a rendered buffer whose first sample is ring position
// `position`: new settings, the gain segments (the table copied under a try-lock), the
// buffer cut where a segment begins, neutral pieces left untouched.
void traiter_bloc(MoteurCommun& commun, float* tampon, std::size_t n, std::size_t canaux, std::uint64_t position,
                  EtatRendu& etat);

// Renders `n` interleaved samples (whole frames) into `sortie` from the ring: flush,
// volume ramp per frame toward the target (0 when paused), zeros on underrun; a start
// (from silence) waits, consuming nothing, until the ring holds the whole buffer or the
// sound's end, so that the fade-in spans the first buffer and no first frame is spent
// on a cut ramp; the signal
// feed before the volume, then the listening chain; non-finite ring samples count as silence. Publishes the new
// read position. No lock, no allocation.
void rendre_tampon(AnneauSortie& anneau, MoteurCommun& commun, float* sortie, std::size_t n, EtatRendu& etat);

// The callbacks of one stream: the render step in chunks of 10 ms (at most 1,024 frames),
// and the loss report carrying the stream's number.
class RenduFlux : public RappelsFlux {
 public:
  RenduFlux(std::shared_ptr<AnneauSortie> anneau, std::shared_ptr<MoteurCommun> commun, std::uint64_t id_flux)
      : anneau_(std::move(anneau)),
        commun_(std::move(commun)),
        id_flux_(id_flux),
        etat_(etat_rendu_nouveau(*anneau_, *commun_)) {}
  void rendre(float* sortie, std::size_t images) noexcept override;
  void perdu(bool indisponible, const std::string& texte) noexcept override;
  bool rupture() noexcept override;
  void retard(std::uint64_t images) noexcept override;
  bool silencieux() noexcept override;
  void prendre_rupture() noexcept override;

 private:
  // One render chunk: its first frame in the count of frames rendered, the ring position
  // it started at and how many of its frames came from the ring (the rest is silence).
  struct Morceau {
    std::uint64_t image = 0;
    std::uint64_t position = 0;
    std::uint32_t images = 0;
    std::uint32_t lues = 0;
  };
  // Chunks kept to map a delay back to the ring: 10 ms each, about 2.5 s.
  static constexpr std::size_t kMorceaux = 256;
  void publier();

  std::shared_ptr<AnneauSortie> anneau_;  // immutable
  std::shared_ptr<MoteurCommun> commun_;  // immutable
  const std::uint64_t id_flux_;
  // Callback only, below.
  EtatRendu etat_;
  Morceau morceaux_[kMorceaux];
  std::uint64_t nombre_morceaux_ = 0;  // chunks rendered; the last kMorceaux are kept
  std::uint64_t images_rendues_ = 0;
  std::uint64_t retard_ = 0;  // frames rendered and not heard yet, as last reported
  bool retard_connu_ = false;  // the back end reports its delay
};

// The loss report: `erreur` = "Sortie audio perdue : {texte}", `sortie_perdue` = id, event.
void signaler_sortie_perdue(MoteurCommun& commun, std::uint64_t id_flux, const std::string& texte);

}  // namespace ulma
