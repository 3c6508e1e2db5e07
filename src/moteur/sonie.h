// The loudness meter of one signal: integrated loudness after ITU-R BS.1770 (K-weighting,
// 400 ms blocks every 100 ms, absolute gate at -70 LUFS, relative gate at -10 LU), the
// peak (4x oversampled true peak below 176,400 Hz, the sample peak above), the duration,
// and the histogram of block loudness that lets several files be gated as one album.
// Pure computation: no input or output, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ulma {

// Bin k covers [-70 + 0.1 k, -70 + 0.1 (k + 1)) LUFS, k in 0..799; only non-zero bins,
// ascending.
using HistogrammeSonie = std::vector<std::pair<std::uint16_t, std::uint32_t>>;

struct MesureSonie {
  bool valide = false;  // at least one block passed both gates
  double lufs = 0;      // meaningful only when `valide`
  HistogrammeSonie histogramme;
  double crete = 0;     // dB of the peak; minus infinity for a zero peak
  double duree = 0;     // seconds
  // The measurement of the stereo down-mix of a file of three or more channels.
  std::shared_ptr<const MesureSonie> stereo;
};

class MesureurSonie {
 public:
  // A channel count of 0 counts as 1; a rate below 8,000 Hz uses the 8,000 Hz design.
  MesureurSonie(std::uint32_t freq, std::uint32_t canaux);
  // Feeds interleaved frames; a trailing incomplete frame is ignored.
  void ajouter(std::span<const float> echantillons);
  MesureSonie finir() const;
  std::uint32_t canaux() const { return static_cast<std::uint32_t>(canaux_); }

 private:
  void ajouter_morceau(const float* trames, std::size_t n);
  struct Etats {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  };
  std::vector<Etats> etats_;
  std::vector<double> blocs_;                      // mean square of every complete 400 ms block
  std::array<std::array<double, 12>, 4> phases_{};  // true-peak interpolator
  // Per channel, the last 12 inputs twice over, so that the 12 from `pos_historique_` on
  // are contiguous, newest first.
  std::vector<std::array<double, 24>> historique_;
  std::size_t pos_historique_ = 0;
  double gain_max_phases_ = 0;  // the largest sum of |coefficient| of one phase
  std::vector<double> poids_;
  std::uint64_t canaux_ = 1;
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;  // high-shelf stage
  double h1_ = 0, h2_ = 0;                          // high-pass a1, a2 (numerator 1, -2, 1)
  std::uint64_t longueur_sous_bloc_ = 1;
  std::uint64_t dans_sous_bloc_ = 0;
  double somme_courante_ = 0;
  std::array<double, 4> quatre_{};                 // oldest first
  std::uint64_t sous_blocs_ = 0;
  double crete_ = 0;  // linear
  std::uint64_t images_ = 0;
  std::uint32_t freq_ = 0;
  bool vrai_pic_ = true;
};

// The loudness of the union of the histograms: (valid, LUFS).
std::pair<bool, double> sonie_integree_histogrammes(std::span<const HistogrammeSonie* const> histogrammes);

}  // namespace ulma
