#include "moteur/anneau.h"

#include <algorithm>
#include <cmath>

#include "moteur/moteur.h"

namespace ulma {

namespace {

constexpr std::size_t kImagesBloc = 1024;

inline float propre(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

AnneauSortie::AnneauSortie(std::uint32_t f, std::uint32_t c)
    : capacite(static_cast<std::uint64_t>(f) * std::max<std::uint32_t>(c, 1)),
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
  for (std::size_t i = 0; i < n; ++i) sortie[i] = std::clamp(propre(sortie[i]), -1.0f, 1.0f);
  lecture += a;
  anneau.lecture.store(lecture, std::memory_order_release);
  commun.position_entendue.store(lecture, std::memory_order_relaxed);
}

void RenduFlux::rendre(float* sortie, std::size_t images) noexcept {
  const std::size_t c = anneau_->canaux;
  while (images > 0) {
    const std::size_t k = std::min(images, kImagesBloc);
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
