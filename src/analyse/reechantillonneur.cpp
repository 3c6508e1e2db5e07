#include "analyse/reechantillonneur.h"

#include <algorithm>
#include <cmath>

namespace ulma {

namespace {

// Trimmed input is dropped in batches of at least this many frames.
constexpr std::uint64_t kLot = 65536;

// Taps per phase as stored: 2P + 1 rounded up to a multiple of 8, the extra taps 0.
std::size_t largeur_rangee(std::uint64_t P) { return (2 * P + 1 + 7) / 8 * 8; }

// Σ taps × input for both planes, eight taps at a time (the row's length is a multiple of
// 8), in eight partial sums per plane that the compiler keeps in one vector register; a
// copy for the cores with AVX2 and FMA is chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void produit(const float* t, const float* a, const float* b, std::size_t n, float& s0, float& s1) {
  float x0[8] = {}, x1[8] = {};
  for (std::size_t i = 0; i < n; i += 8)
    for (std::size_t j = 0; j < 8; ++j) {
      x0[j] += t[i + j] * a[i + j];
      x1[j] += t[i + j] * b[i + j];
    }
  s0 = ((x0[0] + x0[4]) + (x0[1] + x0[5])) + ((x0[2] + x0[6]) + (x0[3] + x0[7]));
  s1 = ((x1[0] + x1[4]) + (x1[1] + x1[5])) + ((x1[2] + x1[6]) + (x1[3] + x1[7]));
}

}  // namespace

std::vector<float> table_pcm22(std::uint32_t freq, std::uint64_t& demi_largeur) {
  const double c = std::min(1.0, static_cast<double>(kFreqAnalyse) / freq);
  const double W = 16.0 / c;
  const auto P = static_cast<std::uint64_t>(std::ceil(W));
  demi_largeur = P;
  const std::size_t taps = 2 * P + 1;
  std::vector<float> table(kPhases * taps);
  std::vector<double> rangee(taps);
  for (std::size_t m = 0; m < kPhases; ++m) {
    double somme = 0;
    for (std::size_t i = 0; i < taps; ++i) {
      const double x = static_cast<double>(i) - static_cast<double>(P) - static_cast<double>(m) / kPhases;
      const double t = std::abs(x) / W;
      double v = 0;
      if (t < 1) {
        const double a = 0.92 * c * M_PI * x;
        const double sinc = std::abs(a) < 1e-9 ? 1.0 : std::sin(a) / a;
        v = sinc * (0.42 + 0.5 * std::cos(M_PI * t) + 0.08 * std::cos(2 * M_PI * t));
      }
      rangee[i] = v;
      somme += v;
    }
    if (std::abs(somme) <= 1e-12) somme = 1;
    for (std::size_t i = 0; i < taps; ++i) table[m * taps + i] = static_cast<float>(rangee[i] / somme);
  }
  return table;
}

ReechantillonneurPcm22::ReechantillonneurPcm22(std::uint32_t freq) {
  const std::vector<float> brute = table_pcm22(freq, demi_largeur_);
  const std::size_t taps = 2 * demi_largeur_ + 1, L = largeur_rangee(demi_largeur_);
  table_.assign(kPhases * L, 0.0f);
  for (std::size_t m = 0; m < kPhases; ++m)
    std::copy_n(brute.begin() + static_cast<std::ptrdiff_t>(m * taps), taps, table_.begin() + static_cast<std::ptrdiff_t>(m * L));
  pas_ = static_cast<double>(freq) / kFreqAnalyse;
  entree0_.assign(demi_largeur_, 0.0f);
  entree1_.assign(demi_largeur_, 0.0f);
}

void ReechantillonneurPcm22::reserver(std::uint64_t images) {
  const auto n = static_cast<std::size_t>(static_cast<double>(images) / pas_) + 2;
  sortie0_.reserve(n);
  sortie1_.reserve(n);
}

void ReechantillonneurPcm22::nourrir(std::span<const float> p0, std::span<const float> p1) {
  entree0_.insert(entree0_.end(), p0.begin(), p0.end());
  entree1_.insert(entree1_.end(), p1.begin(), p1.end());
  entrees_ += p0.size();
  reechantillonner(false);
}

void ReechantillonneurPcm22::reechantillonner(bool final) {
  const std::uint64_t P = demi_largeur_;
  const std::size_t L = largeur_rangee(P);
  if (final) {
    // Frames after the last fed read 0: enough zeros for every tap of every output left.
    entree0_.resize(entree0_.size() + L + 2, 0.0f);
    entree1_.resize(entree1_.size() + L + 2, 0.0f);
  }
  // Buffer index of virtual frame v (input frame v − P) is v − origine_.
  const std::uint64_t fin_virtuelle = origine_ + entree0_.size();
  std::uint64_t d = 0;
  std::uint64_t k = sorties_;
  while (true) {
    const double p = static_cast<double>(k) * pas_;
    d = static_cast<std::uint64_t>(p);
    if (d >= entrees_) break;
    // Rounded half up: the fraction is never negative.
    auto q = static_cast<std::size_t>((p - static_cast<double>(d)) * kPhases + 0.5);
    std::uint64_t premier = d;  // virtual index of the first tap: input frame d − P
    if (q == kPhases) q = 0, premier = d + 1;
    if (!final && (d + P >= entrees_ || premier + L > fin_virtuelle)) break;
    const std::size_t j = premier - origine_;
    float s0, s1;
    produit(table_.data() + q * L, entree0_.data() + j, entree1_.data() + j, L, s0, s1);
    sortie0_.push_back(s0);
    sortie1_.push_back(s1);
    ++k;
  }
  sorties_ = k;
  if (final) return;
  // Frames before d − (P + 2), that is virtual d − 2, are never read again.
  const std::uint64_t garde = d >= 2 ? d - 2 : 0;
  if (garde > origine_ + kLot) {
    const auto n = static_cast<std::ptrdiff_t>(garde - origine_);
    entree0_.erase(entree0_.begin(), entree0_.begin() + n);
    entree1_.erase(entree1_.begin(), entree1_.begin() + n);
    origine_ = garde;
  }
}

}  // namespace ulma
