/*
 * Turns decoded blocks, held as one plane per channel, into interleaved frames at the output's
 * rate and channel count. With equal rates a block is copied straight into the planes; otherwise
 * it is queued per channel and passed through soxr in chunks. Both paths end in the channel
 * matrix, which appends to the caller's vector. The running counts of frames taken and produced
 * decide the final length, so the tail must be drawn once, after the last block.
 */
#include "moteur/conversion.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

#include "moteur/multicanal.h"

namespace ulma {

namespace {
constexpr std::size_t kMorceau = 1024;
constexpr int kToursVidage = 16;
}  // namespace

Resultat<std::unique_ptr<Conversion>> Conversion::creer(std::uint32_t fe, std::uint32_t ce, std::uint32_t fc,
                                                        std::uint32_t cs, std::uint64_t masque) {
  // Refusing zero here keeps the ratio and the mono mean below free of a division by zero.
  if (fe == 0 || ce == 0 || fc == 0 || cs == 0) return erreur("Format audio invalide.");
  std::unique_ptr<Conversion> c(new Conversion());
  c->freq_entree_ = fe;
  c->canaux_entree_ = ce;
  c->freq_cible_ = fc;
  c->canaux_sortie_ = cs;
  c->masque_ = masque;
  c->rapport_ = static_cast<double>(fc) / fe;
  c->matrice_.assign(static_cast<std::size_t>(cs) * ce, 0.0f);
  auto m = [&](std::uint32_t o, std::uint32_t i) -> float& { return c->matrice_[static_cast<std::size_t>(o) * ce + i]; };
  if (ce >= 3) {
    c->matrice_ = matrice_remappage(ce, cs, masque);
  } else if (cs == 1) {
    for (std::uint32_t i = 0; i < ce; ++i) m(0, i) = 1.0f / static_cast<float>(ce);
  } else if (ce == 1) {
    // Full level on the first two outputs; the rows of further outputs stay zero.
    for (std::uint32_t o = 0; o < std::min<std::uint32_t>(cs, 2); ++o) m(o, 0) = 1.0f;
  } else {
    // Reached only with two inputs and at least two outputs, so both diagonal cells exist.
    m(0, 0) = m(1, 1) = 1.0f;
  }
  c->entree_.assign(ce, {});
  c->plans_.assign(ce, {});
  c->pointeurs_entree_.assign(ce, nullptr);
  c->pointeurs_sortie_.assign(ce, nullptr);
  if (fe != fc) {
    soxr_error_t e = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    c->soxr_ = soxr_create(fe, fc, ce, &e, &io, &q, nullptr);
    if (c->soxr_ == nullptr || e != nullptr) {
      return erreur(std::string("Rééchantillonnage impossible : ") + (e != nullptr ? e : "?"));
    }
    // Room for the output of two chunks plus a margin, which becomes the capacity given to soxr
    // per call. From 44100 to 48000 that is ceil(2048 × 1.0884) + 64 = 2294 frames.
    const std::size_t max_sortie = static_cast<std::size_t>(std::ceil(kMorceau * 2 * c->rapport_)) + 64;
    for (auto& p : c->plans_) p.resize(max_sortie);
    for (auto& p : c->entree_) p.reserve(kMorceau * 4);
  }
  return c;
}

Conversion::~Conversion() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Conversion::melanger(std::size_t n, std::vector<float>& sortie) {
  const std::size_t debut = sortie.size();
  sortie.resize(debut + n * canaux_sortie_);
  float* o = sortie.data() + debut;
  // Stereo kept as it is, the common case: interleaving only.
  if (canaux_entree_ == 2 && canaux_sortie_ == 2 && matrice_[0] == 1.0f && matrice_[1] == 0.0f &&
      matrice_[2] == 0.0f && matrice_[3] == 1.0f) {
    const float* g = plans_[0].data();
    const float* d = plans_[1].data();
    for (std::size_t i = 0; i < n; ++i) {
      o[2 * i] = g[i];
      o[2 * i + 1] = d[i];
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::uint32_t s = 0; s < canaux_sortie_; ++s) {
      float v = 0;
      const float* ligne = matrice_.data() + static_cast<std::size_t>(s) * canaux_entree_;
      for (std::uint32_t e = 0; e < canaux_entree_; ++e) {
        // Skipping zero coefficients saves work and keeps an infinite or NaN sample of an unused
        // channel out of the sum.
        if (ligne[e] != 0.0f) v += ligne[e] * plans_[e][i];
      }
      o[i * canaux_sortie_ + s] = v;
    }
  }
}

Resultat<void> Conversion::traiter(std::size_t n, std::vector<float>& sortie) {
  // The converter reads one pointer per channel it was built with, whatever their number.
  for (std::uint32_t e = 0; e < canaux_entree_; ++e) {
    // A null input tells soxr that the stream has ended and starts its flush.
    pointeurs_entree_[e] = n > 0 ? entree_[e].data() : nullptr;
    pointeurs_sortie_[e] = plans_[e].data();
  }
  std::size_t pris = 0, faits = 0;
  const soxr_error_t err = soxr_process(soxr_, n > 0 ? static_cast<soxr_in_t>(pointeurs_entree_.data()) : nullptr, n,
                                        &pris, pointeurs_sortie_.data(), plans_[0].size(), &faits);
  if (err != nullptr) return erreur(std::string("Rééchantillonnage impossible : ") + err);
  if (n > 0) {
    // soxr may take fewer frames than offered; only those taken leave the queue.
    for (auto& p : entree_) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(pris));
  }
  const std::uint64_t attendu = static_cast<std::uint64_t>(std::llround(static_cast<double>(pris_) * rapport_));
  // Trims the flush to the expected total. For 1000 frames from 44100 to 48000 the total is 1088:
  // with 1080 already produced and 30 flushed, 8 are kept. The inner min stops the unsigned
  // subtraction from wrapping.
  if (n == 0 && produits_ + faits > attendu) faits = static_cast<std::size_t>(attendu - std::min(attendu, produits_));
  produits_ += faits;
  melanger(faits, sortie);
  return {};
}

Resultat<void> Conversion::ajouter(const BlocAudio& bloc, std::vector<float>& sortie) {
  const std::size_t n = bloc.images();
  // A block with too few planes is completed with silence, and extra planes are ignored.
  const std::uint32_t ce = std::min<std::uint32_t>(canaux_entree_, static_cast<std::uint32_t>(bloc.plans.size()));
  pris_ += n;
  if (soxr_ == nullptr) {
    for (std::uint32_t e = 0; e < canaux_entree_; ++e) {
      plans_[e].resize(n);
      if (e < ce) std::copy(bloc.plans[e].begin(), bloc.plans[e].end(), plans_[e].begin());
      else std::fill(plans_[e].begin(), plans_[e].end(), 0.0f);
    }
    produits_ += n;
    melanger(n, sortie);
    return {};
  }
  for (std::uint32_t e = 0; e < canaux_entree_; ++e) {
    // Padding keeps the queues equally long, so the size of the first one stands for all.
    if (e < ce) entree_[e].insert(entree_[e].end(), bloc.plans[e].begin(), bloc.plans[e].end());
    else entree_[e].resize(entree_[e].size() + n, 0.0f);
  }
  while (entree_[0].size() >= kMorceau) {
    if (auto r = traiter(kMorceau, sortie); !r.ok()) return r;
  }
  return {};
}

Resultat<void> Conversion::vider(std::vector<float>& sortie) {
  if (soxr_ == nullptr) return {};
  if (const std::size_t reste = entree_[0].size(); reste > 0) {
    if (auto r = traiter(reste, sortie); !r.ok()) return r;
  }
  const std::uint64_t attendu = static_cast<std::uint64_t>(std::llround(static_cast<double>(pris_) * rapport_));
  // Flushes until the expected total is reached, but gives up after a round that yields nothing or
  // after sixteen rounds, so a shortfall cannot loop forever.
  for (int i = 0; i < kToursVidage && produits_ < attendu; ++i) {
    const std::uint64_t avant = produits_;
    if (auto r = traiter(0, sortie); !r.ok()) return r;
    if (produits_ == avant) break;
  }
  return {};
}

}  // namespace ulma
