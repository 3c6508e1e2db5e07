#include "moteur/anneau.h"

#include <algorithm>
#include <cmath>

#include "moteur/moteur.h"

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
    etat.niveau = 0;
    if (lecture < vidage) lecture = std::min(vidage, ecriture);
  }
  const std::uint64_t debut_bloc = lecture;
  const float* ring = anneau.echantillons();
  const std::uint64_t cap = anneau.capacite;
  std::size_t a = 0;
  const bool lecture_on = commun.lecture.load(std::memory_order_relaxed);
  const std::size_t images = n / c;
  if (!lecture_on && etat.niveau <= 0) {
    std::fill(sortie, sortie + n, 0.0f);
  } else {
    float cible = lecture_on ? commun.volume.load(std::memory_order_relaxed) : 0.0f;
    if (!std::isfinite(cible)) cible = 0;
    const std::uint64_t dispo = ecriture > lecture ? ecriture - lecture : 0;
    a = static_cast<std::size_t>(std::min<std::uint64_t>(n, dispo));
    a -= a % c;
    if (a >= c) {
      const float pas = (cible - etat.niveau) / static_cast<float>(std::max<std::size_t>(images, 1));
      for (std::size_t i = 0; i < a; ++i) {
        const float g = static_cast<float>(i / c + 1) * pas + etat.niveau;
        sortie[i] = g * propre(ring[(lecture + i) % cap]);
      }
    }
    etat.niveau = a == n ? cible : 0.0f;
    std::fill(sortie + a, sortie + n, 0.0f);
  }
  if (images > 0) {
    // Signal feed: the first two channels as heard before the volume.
    const std::uint64_t base = commun.compteur_images.load(std::memory_order_relaxed);
    const std::size_t pleines = a / c;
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
  for (std::size_t i = 0; i < n; ++i) sortie[i] = std::clamp(propre(sortie[i]), -1.0f, 1.0f);
  lecture += a;
  anneau.lecture.store(lecture, std::memory_order_release);
  commun.position_entendue.store(lecture, std::memory_order_relaxed);
}

EtatRendu etat_rendu_nouveau(const AnneauSortie& anneau, MoteurCommun& commun) {
  EtatRendu e;
  e.numero_anneau = anneau.numero;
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
  if (gs != s.generation_vue && rn.verrou_table.try_lock()) {
    s.copie = rn.table;
    s.generation_vue = gs;
    rn.verrou_table.unlock();
  }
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
        if (reste < n - i) fin = i + std::max<std::size_t>(c, static_cast<std::size_t>(reste) / c * c);
      }
      if (k < nb && s.copie.segments[k].etat != 2) {
        const SegmentGain& seg = s.copie.segments[k];
        const double f = std::pow(10.0, seg.gain / 20.0);
        const double facteur = std::isfinite(f) ? f : 1.0;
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
  const std::size_t bloc = std::clamp<std::size_t>(anneau_->freq / kBlocsParSeconde, 1, kImagesBloc);
  while (images > 0) {
    const std::size_t k = std::min(images, bloc);
    rendre_tampon(*anneau_, *commun_, sortie, k * c, etat_);
    sortie += k * c;
    images -= k;
  }
}

void RenduFlux::perdu(bool indisponible, const std::string& texte) noexcept {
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
  commun.sortie_perdue.store(id_flux);
  signaler_evenement(commun);
}

}  // namespace ulma
