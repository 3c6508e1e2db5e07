/*
 * Carries sound from a stream's ring to the device buffer and works out which ring position the
 * listener hears. `RenduFlux::rendre` cuts a request into chunks; `rendre_tampon` fills each from
 * the ring with the volume ramp, then has `traiter_bloc` apply gain and listening settings. The
 * chunks are logged, and `publier` combines that log with the device delay to publish the heard
 * position, which `lecture_entendue` extrapolates on other threads. `EtatRendu` carries the volume
 * level, the last flush seen and the settings applied from one chunk to the next.
 */
#include "moteur/anneau.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "moteur/moteur.h"
#include "moteur/prise_enregistrement.h"

namespace ulma {

namespace {

// The render step's chunk: at most 10 ms, and at most this many frames. A volume change,
// a pause or a flush ramps over one chunk, however much the device asks at a time.
constexpr std::size_t kImagesBloc = 1024;
constexpr std::uint32_t kBlocsParSeconde = 100;

inline float propre(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

namespace {
std::atomic<std::uint64_t> g_numero_anneau{0};
}  // namespace

// `capacite` is computed from the parameters because members are initialised in declaration order,
// and `freq` and `canaux` come after it. Zero channels count as one, so later divisions by
// `canaux` hold.
AnneauSortie::AnneauSortie(std::uint32_t f, std::uint32_t c)
    : numero(g_numero_anneau.fetch_add(1) + 1),
      capacite(static_cast<std::uint64_t>(f) * std::max<std::uint32_t>(c, 1)),
      freq(f),
      canaux(std::max<std::uint32_t>(c, 1)),
      echantillons_(new float[capacite]()) {}

void rendre_tampon(AnneauSortie& anneau, MoteurCommun& commun, float* sortie, std::size_t n, EtatRendu& etat) {
  const std::size_t c = anneau.canaux;
  const std::uint64_t ecriture = anneau.ecriture.load(std::memory_order_acquire);
  std::uint64_t lecture = anneau.lecture.load(std::memory_order_relaxed);
  const std::uint64_t vidage = anneau.vidage.load(std::memory_order_acquire);
  if (vidage != etat.vidage_vu) {
    etat.vidage_vu = vidage;
    // Sound after a flush starts from silence, so it gets a fade-in instead of a click.
    etat.niveau = 0;
    // The read position only moves forward, and never past what was written, to keep lecture <=
    // ecriture.
    if (lecture < vidage) lecture = std::min(vidage, ecriture);
  }
  const std::uint64_t debut_bloc = lecture;
  const float* ring = anneau.echantillons();
  const std::uint64_t cap = anneau.capacite;
  std::size_t a = 0;
  const bool lecture_on = commun.lecture.load(std::memory_order_relaxed);
  const std::size_t images = n / c;
  // Paused and already faded out: `a` stays 0, so the ring is not consumed. The first chunk after
  // a pause still goes through the other branch, to ramp down to 0.
  if (!lecture_on && etat.niveau <= 0) {
    std::fill(sortie, sortie + n, 0.0f);
  } else {
    float cible = lecture_on ? commun.volume.load(std::memory_order_relaxed) : 0.0f;
    if (!std::isfinite(cible)) cible = 0;
    const std::uint64_t dispo = ecriture > lecture ? ecriture - lecture : 0;
    a = static_cast<std::size_t>(std::min<std::uint64_t>(n, dispo));
    // Whole frames only, or the channels would swap from here on: 7 stereo samples available
    // become 6.
    a -= a % c;
    // A start with less than a buffer to play, more sound to come: silence for now.
    if (etat.niveau <= 0 && a < n && anneau.fin_ecrite.load(std::memory_order_acquire) != ecriture) a = 0;
    if (a >= c) {
      const float pas = (cible - etat.niveau) / static_cast<float>(std::max<std::size_t>(images, 1));
      for (std::size_t i = 0; i < a; ++i) {
        // The channels of a frame share one factor. Counting from 1 makes the last frame land on
        // the target: from 0 to 1 over 480 frames, the first gets 1/480 and the last 480/480.
        const float g = static_cast<float>(i / c + 1) * pas + etat.niveau;
        sortie[i] = g * propre(ring[(lecture + i) % cap]);
      }
    }
    // After an underrun the level falls back to 0, so the sound returns with a fade-in.
    etat.niveau = a == n ? cible : 0.0f;
    std::fill(sortie + a, sortie + n, 0.0f);
  }
  if (images > 0) {
    // Signal feed: the first two channels as heard before the volume.
    const std::uint64_t base = commun.compteur_images.load(std::memory_order_relaxed);
    const std::size_t pleines = a / c;
    // Runs over the silent frames too, writing zeros, so `compteur_images` advances with the
    // frames rendered, not with those read from the ring. Mono is copied to both sides.
    for (std::size_t i = 0; i < images; ++i) {
      float g = 0, d = 0;
      if (i < pleines) {
        const std::uint64_t p = lecture + i * c;
        g = propre(ring[p % cap]);
        d = c > 1 ? propre(ring[(p + 1) % cap]) : g;
      }
      const std::size_t k = static_cast<std::size_t>((2 * (base + i)) % kTailleAnneauSignal);
      commun.anneau_signal[k].store(g, std::memory_order_relaxed);
      commun.anneau_signal[k + 1].store(d, std::memory_order_relaxed);
    }
    commun.compteur_images.store(base + images, std::memory_order_relaxed);
  }
  traiter_bloc(commun, sortie, n, c, debut_bloc, etat);
  // The chain's gain can push samples past full scale. `propre` comes before the clamp because
  // `std::clamp` lets NaN through.
  for (std::size_t i = 0; i < n; ++i) sortie[i] = std::clamp(propre(sortie[i]), -1.0f, 1.0f);
  lecture += a;
  // Stored last: once it is visible, the engine may overwrite these slots, which the volume loop
  // and the signal feed read above.
  anneau.lecture.store(lecture, std::memory_order_release);
}

namespace {

std::int64_t maintenant_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

// The count goes, say, from 4 to 5 while the fields change, then to 6. The release fence keeps the
// fields from showing before the odd value. Loading then storing the count, without an atomic
// increment, requires a single writer at a time.
void publier_entendue(AnneauSortie& a, std::uint64_t position, std::uint64_t borne) {
  const std::uint32_t s = a.sequence_entendue.load(std::memory_order_relaxed);
  a.sequence_entendue.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  a.entendue.store(position, std::memory_order_relaxed);
  a.entendue_borne.store(std::max(position, borne), std::memory_order_relaxed);
  a.entendue_ns.store(maintenant_ns(), std::memory_order_relaxed);
  a.sequence_entendue.store(s + 2, std::memory_order_release);
}

std::uint64_t lecture_entendue(const AnneauSortie& a) {
  std::uint64_t position = 0, borne = 0;
  std::int64_t ns = 0;
  // Retries until the count is even and the same before and after, so the three fields come from
  // one publication. The acquire fence keeps their loads ahead of the second check.
  for (;;) {
    const std::uint32_t s1 = a.sequence_entendue.load(std::memory_order_acquire);
    position = a.entendue.load(std::memory_order_relaxed);
    borne = a.entendue_borne.load(std::memory_order_relaxed);
    ns = a.entendue_ns.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((s1 & 1) == 0 && a.sequence_entendue.load(std::memory_order_relaxed) == s1) break;
  }
  if (borne <= position) return position;
  const std::int64_t ecoule = std::max<std::int64_t>(maintenant_ns() - ns, 0);
  // The product needs 128 bits: at 48,000 Hz, 64 would overflow after about four and a half days
  // without a new publication. 10 ms at that rate makes 480 frames, or 960 stereo samples, and the
  // bound then caps the result.
  const auto images = static_cast<std::uint64_t>(static_cast<unsigned __int128>(ecoule) * a.freq / 1000000000);
  return std::min(borne, position + images * a.canaux);
}

EtatRendu etat_rendu_nouveau(const AnneauSortie& anneau, MoteurCommun& commun) {
  EtatRendu e;
  e.numero_anneau = anneau.numero;
  // Read before the settings, so that a change made while the chain is built still shows as a new
  // generation to `traiter_bloc`.
  e.generation_ecoute = commun.ecoute.generation.load(std::memory_order_acquire);
  const auto& rn = commun.normalisation;
  const double g = rn.actif.load() ? rn.gain_applique.load() : 0.0;
  e.chaine = ecoute_flux_nouveau(anneau.freq, commun.ecoute, g);
  return e;
}

void traiter_bloc(MoteurCommun& commun, float* tampon, std::size_t n, std::size_t c, std::uint64_t position,
                  EtatRendu& etat) {
  if (c == 0 || n < c) return;
  ReglagesEcoute& re = commun.ecoute;
  const std::uint64_t g = re.generation.load(std::memory_order_acquire);
  if (g != etat.generation_ecoute) {
    etat.generation_ecoute = g;
    ecoute_regler(etat.chaine, re.gain.load(std::memory_order_relaxed), re.mode.load(std::memory_order_relaxed),
                  re.attenuation.load(std::memory_order_relaxed), re.crossfeed.load(std::memory_order_relaxed));
  }
  ReglagesNormalisation& rn = commun.normalisation;
  SuiviSegments& s = etat.segments;
  const std::uint64_t gs = rn.generation_table.load(std::memory_order_acquire);
  // The callback must not wait for the lock. If it is taken, `generation_vue` stays old, the
  // previous copy serves, and the next call tries again.
  if (gs != s.generation_vue && rn.verrou_table.try_lock()) {
    s.copie = rn.table;
    s.generation_vue = gs;
    rn.verrou_table.unlock();
  }
  // Segment starts are positions in one particular ring, so a table made for another is ignored.
  const bool table = s.copie.anneau == etat.numero_anneau && s.copie.nombre > 0;
  const std::size_t nb = std::min<std::size_t>(s.copie.nombre, s.copie.segments.size());
  ChaineEcoute& ch = etat.chaine;
  std::size_t i = 0;
  while (i < n) {
    std::size_t fin = n;
    if (table) {
      const std::uint64_t p = position + i;
      std::size_t k = nb;  // none applies before the first slot
      for (std::size_t j = 0; j < nb; ++j) {
        if (s.copie.segments[j].debut <= p) k = j;
      }
      const std::size_t suivant = k == nb ? 0 : k + 1;
      if (suivant < nb && s.copie.segments[suivant].debut > p) {
        const std::uint64_t reste = s.copie.segments[suivant].debut - p;
        // Stops at the next segment, rounded down to whole frames: in stereo, 301 samples away
        // gives a piece of 300. At least one frame is taken, or the loop would stand still when
        // the start falls inside a frame.
        if (reste < n - i) fin = i + std::max<std::size_t>(c, static_cast<std::size_t>(reste) / c * c);
      }
      if (k < nb && s.copie.segments[k].etat != 2) {
        const SegmentGain& seg = s.copie.segments[k];
        // Decibels to a linear factor: -20 dB gives 0.1. A result that is not finite becomes 1,
        // which changes nothing.
        const double f = std::pow(10.0, seg.gain / 20.0);
        const double facteur = std::isfinite(f) ? f : 1.0;
        // A segment is recognised by its start. A new one gets its factor through `poser`; a gain
        // revised inside the current one goes through `viser`, unless that factor is already the
        // target with nothing left to do.
        if (!s.applique || seg.debut != s.debut_applique) {
          ch.normalisation.poser(facteur);
          s.applique = true;
          s.debut_applique = seg.debut;
          s.gain_db = seg.gain;
        } else if (seg.gain != s.gain_db) {
          if (!(std::fabs(facteur - ch.normalisation.cible) < 1e-12 && ch.normalisation.reste == 0)) {
            ch.normalisation.viser(facteur);
          }
          s.gain_db = seg.gain;
        }
        // Published for others to read; `etat_rendu_nouveau` starts the next stream's chain from
        // this gain.
        rn.gain_applique.store(seg.gain, std::memory_order_relaxed);
        rn.etat_applique.store(seg.etat, std::memory_order_relaxed);
      }
    }
    if (!ecoute_neutre(ch)) ecoute_traiter(ch, tampon + i, fin - i, c);
    i = fin;
  }
}

void RenduFlux::rendre(float* sortie, std::size_t images) noexcept {
  const std::size_t c = anneau_->canaux;
  float* const debut = sortie;
  const std::size_t total = images;
  // 48,000 Hz gives 480 frames; 192,000 Hz would give 1,920 and is held to 1,024. The lower bound
  // of 1 keeps the loop moving at rates under 100 Hz.
  const std::size_t bloc = std::clamp<std::size_t>(anneau_->freq / kBlocsParSeconde, 1, kImagesBloc);
  while (images > 0) {
    const std::size_t k = std::min(images, bloc);
    const std::uint64_t avant = anneau_->lecture.load(std::memory_order_relaxed);
    rendre_tampon(*anneau_, *commun_, sortie, k * c, etat_);
    const std::uint64_t apres = anneau_->lecture.load(std::memory_order_relaxed);
    // A flush moves the read position forward before the chunk's first sample.
    const std::uint64_t lues = (apres - std::min(avant, apres)) / c;
    Morceau& m = morceaux_[nombre_morceaux_ % kMorceaux];
    m.image = images_rendues_;
    m.position = apres - lues * c;
    m.images = static_cast<std::uint32_t>(k);
    m.lues = static_cast<std::uint32_t>(lues);
    ++nombre_morceaux_;
    images_rendues_ += k;
    // Frames just rendered are not heard yet, so they add to the delay until the back end reports
    // a new one.
    retard_ += k;
    sortie += k * c;
    images -= k;
  }
  // Without any report, what was rendered counts as heard.
  if (!retard_connu_) retard_ = 0;
  publier();
  // Takes the whole request after volume, chain and clamp, as handed to the device.
  prise_enregistrement(debut, total, anneau_->freq, anneau_->canaux);
}

bool RenduFlux::silencieux() noexcept {
  return etat_.niveau <= 0 && !commun_->lecture.load(std::memory_order_relaxed);
}

bool RenduFlux::rupture() noexcept {
  return anneau_->vidage.load(std::memory_order_acquire) != etat_.vidage_vu;
}

// Takes a flush without rendering, with the same steps as `rendre_tampon`. As `vidage_vu` is
// updated, the next render does not take it again.
void RenduFlux::prendre_rupture() noexcept {
  AnneauSortie& a = *anneau_;
  const std::uint64_t vidage = a.vidage.load(std::memory_order_acquire);
  if (vidage == etat_.vidage_vu) return;
  etat_.vidage_vu = vidage;
  etat_.niveau = 0;
  const std::uint64_t lecture = a.lecture.load(std::memory_order_relaxed);
  if (lecture < vidage) a.lecture.store(std::min(vidage, a.ecriture.load(std::memory_order_acquire)), std::memory_order_release);
}

void RenduFlux::retard(std::uint64_t images) noexcept {
  retard_connu_ = true;
  // Capped so that `images_rendues_ - retard_` cannot wrap below zero.
  retard_ = std::min(images, images_rendues_);
  publier();
}

// The frame heard now is the one `retard_` frames before the last rendered; its ring
// position comes from the chunk that holds it, and the device plays on from there along
// the chunks whose ring samples follow each other.
void RenduFlux::publier() {
  const std::uint64_t c = anneau_->canaux;
  const std::uint64_t lecture = anneau_->lecture.load(std::memory_order_relaxed);
  // Older slots have been overwritten: after 300 chunks, the oldest still kept is number 44.
  const std::uint64_t premier = nombre_morceaux_ > kMorceaux ? nombre_morceaux_ - kMorceaux : 0;
  if (nombre_morceaux_ == 0) {
    publier_entendue(*anneau_, lecture, lecture);
    commun_->position_entendue.store(lecture, std::memory_order_relaxed);
    return;
  }
  // With 4,800 frames rendered and a delay of 960, frame 3,840 is heard. In chunks of 480, the
  // search back from the newest stops at chunk 8. A delay longer than the log stops at the oldest
  // chunk kept.
  const std::uint64_t heard = images_rendues_ - std::min(retard_, images_rendues_);
  std::uint64_t k = nombre_morceaux_ - 1;
  while (k > premier && morceaux_[k % kMorceaux].image > heard) --k;
  const Morceau& m = morceaux_[k % kMorceaux];
  const std::uint64_t dans = heard > m.image ? heard - m.image : 0;
  // In the silent tail of a chunk the position stands still: 400 frames into one with 300 from the
  // ring, it stays at 300.
  const std::uint64_t position = m.position + std::min<std::uint64_t>(dans, m.lues) * c;
  std::uint64_t borne = m.position + static_cast<std::uint64_t>(m.lues) * c;
  // The bound extends only past chunks filled entirely from the ring, and only while the next
  // begins where the last ended. Silence or a jump ends it, so that `lecture_entendue` does not
  // run through a gap.
  for (std::uint64_t j = k; j + 1 < nombre_morceaux_ && morceaux_[j % kMorceaux].lues == morceaux_[j % kMorceaux].images;
       ++j) {
    const Morceau& n = morceaux_[(j + 1) % kMorceaux];
    if (n.position != borne) break;
    borne += static_cast<std::uint64_t>(n.lues) * c;
  }
  publier_entendue(*anneau_, std::min(position, lecture), std::min(borne, lecture));
  commun_->position_entendue.store(std::min(position, lecture), std::memory_order_relaxed);
}

void RenduFlux::perdu(bool indisponible, const std::string& texte) noexcept {
  // Locking and building the text can throw, and an exception leaving a `noexcept` function would
  // end the program.
  try {
    signaler_sortie_perdue(*commun_, id_flux_, indisponible ? "périphérique débranché ou désactivé" : texte);
  } catch (...) {
    // Out of memory for the text: the number alone still tells the engine.
    commun_->sortie_perdue.store(id_flux_);
  }
}

void signaler_sortie_perdue(MoteurCommun& commun, std::uint64_t id_flux, const std::string& texte) {
  {
    std::lock_guard v(commun.verrou_erreur);
    commun.erreur = "Sortie audio perdue : " + texte;
  }
  // Set after the text, so that whoever sees the number finds its message ready. The event goes
  // last, with the lock already released.
  commun.sortie_perdue.store(id_flux);
  signaler_evenement(commun);
}

}  // namespace ulma
