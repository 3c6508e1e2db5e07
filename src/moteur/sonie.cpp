/*
 * Measures loudness and peak in the manner of ITU-R BS.1770. Samples pass through two filters per
 * channel, and their weighted energies add up into 100 ms sub-blocks, four of which make each
 * overlapping block. `finir` gates the blocks into one integrated value and also sorts them into a
 * histogram, from which several measurements can later be combined without the audio. Filter
 * states, peak history and the partial sub-block persist between calls, so the input may arrive in
 * pieces of any size.
 */
#include "moteur/sonie.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ulma {

namespace {

constexpr double kPorteAbsolue = 1.1724653045822981e-7;  // 10^((-70 + 0.691) / 10)
constexpr std::uint32_t kFreqVraiPicMax = 176400;

// Energy at the middle of a 0.1 LU bin: bin 470 stands for -22.95 LUFS.
double energie_case(std::uint16_t k) { return std::pow(10.0, (((k + 0.5) * 0.1) - 70.0 + 0.691) / 10.0); }

}  // namespace

MesureurSonie::MesureurSonie(std::uint32_t freq, std::uint32_t canaux)
    : canaux_(std::max<std::uint32_t>(canaux, 1)), freq_(freq) {
  // The floor keeps the filter formulas and the sub-block length usable when the rate is 0 or very
  // low.
  const double fs = std::max<double>(freq, 8000.0);
  {
    // First filter: a high shelf that leaves low frequencies unchanged and raises high ones by
    // about 4 dB.
    const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / fs);
    const double vh = std::pow(10.0, g / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    b0_ = (vh + vb * k / q + k * k) / a0;
    b1_ = 2.0 * (k * k - vh) / a0;
    b2_ = (vh - vb * k / q + k * k) / a0;
    a1_ = 2.0 * (k * k - 1.0) / a0;
    a2_ = (1.0 - k / q + k * k) / a0;
  }
  {
    // Second filter: a high-pass near 38 Hz. Its numerator is 1, -2, 1, written directly into the
    // sample loop, so only the two feedback terms are stored.
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / fs);
    const double d = 1.0 + k / q + k * k;
    h1_ = 2.0 * (k * k - 1.0) / d;
    h2_ = (1.0 - k / q + k * k) / d;
  }
  // The 4x interpolator of ITU-R BS.1770-4, Annex 2 (its 48 taps as four phases of 12,
  // newest sample first). A windowed sinc with a shorter transition under-reads peaks
  // whose energy lies near half the rate (white noise: by 0.3 to 0.8 dB).
  static constexpr double kPhases[4][12] = {
      {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
       0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
      {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
       0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
      {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
       0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
      {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
       0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750},
  };
  for (std::size_t p = 0; p < 4; ++p) {
    double absolus = 0;
    for (std::size_t j = 0; j < 12; ++j) {
      phases_[p][j] = kPhases[p][j];
      // The sum of absolute taps is the most a phase can amplify samples bounded by 1, which gives
      // the limit used to skip interpolation.
      absolus += std::fabs(phases_[p][j]);
    }
    gain_max_phases_ = std::max(gain_max_phases_, absolus);
  }
  longueur_sous_bloc_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(fs / 10.0)));
  etats_.assign(canaux_, {});
  historique_.assign(canaux_, {});
  poids_.assign(canaux_, 1.0);
  // Assumes the order in which channel 3 is the low-frequency one, left out of loudness, and
  // channels 4 and 5 are the surrounds, weighted 1.41.
  if (canaux_ >= 6) {
    poids_[3] = 0.0;
    poids_[4] = poids_[5] = 1.41;
  }
  vrai_pic_ = freq < kFreqVraiPicMax;
}

void MesureurSonie::ajouter(std::span<const float> e) {
  constexpr std::size_t kMorceau = 1024;
  // Samples after the last whole frame are ignored, so callers must not split a frame between two
  // calls.
  const std::size_t n = e.size() / canaux_;
  for (std::size_t i = 0; i < n; i += kMorceau) ajouter_morceau(e.data() + i * canaux_, std::min(kMorceau, n - i));
}

// Channel by channel over a piece of at most 1,024 frames, with the filter states and the
// peak in registers; the frames' energies are then summed into the sub-blocks in order.
// The interpolated values of a piece are bounded by the largest |sample| of the piece and
// of the history times the largest phase gain: a channel whose bound cannot raise the
// peak skips the interpolation there (the result is the same, the work is not).
void MesureurSonie::ajouter_morceau(const float* e, std::size_t n) {
  const std::size_t c = canaux_;
  std::array<double, 1024> energies;
  std::fill(energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
  double pic = crete_;
  const std::size_t pos_debut = pos_historique_;
  std::size_t pos = pos_debut;
  for (std::size_t k = 0; k < c; ++k) {
    Etats s = etats_[k];
    const double poids = poids_[k];
    double* hist = historique_[k].data();
    bool interpoler = vrai_pic_;
    if (interpoler) {
      double m = 0;
      for (std::size_t j = 0; j < 24; ++j) m = std::max(m, std::fabs(hist[j]));
      for (std::size_t i = 0; i < n; ++i) m = std::max(m, static_cast<double>(std::fabs(e[i * c + k])));
      // The small margin keeps rounding from hiding a value just above the peak.
      interpoler = !(m * gain_max_phases_ * (1 + 1e-9) <= pic);
    }
    // Every channel replays the same frames, so each starts from the same history position.
    pos = pos_debut;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = e[i * c + k];
      const double w = b0_ * v + s.s0;
      s.s0 = b1_ * v - a1_ * w + s.s1;
      s.s1 = b2_ * v - a2_ * w;
      const double y = w + s.s2;
      s.s2 = -2.0 * w - h1_ * y + s.s3;
      s.s3 = w - h2_ * y;
      energies[i] += y * y * poids;
      pic = std::max(pic, std::fabs(v));
      if (!vrai_pic_) continue;
      pos = (pos + 11) % 12;
      // Stored twice, 12 apart, so that the 12 newest samples are contiguous from `pos`, newest
      // first: at `pos` 11, the copies go to 11 and 23, and 11 to 22 are read. This runs even when
      // interpolation is skipped, because the next piece needs the history.
      hist[pos] = hist[pos + 12] = v;
      if (!interpoler) continue;
      const double* h = hist + pos;
      double r0 = 0, r1 = 0, r2 = 0, r3 = 0;
      for (std::size_t j = 0; j < 12; ++j) {
        r0 += h[j] * phases_[0][j];
        r1 += h[j] * phases_[1][j];
        r2 += h[j] * phases_[2][j];
        r3 += h[j] * phases_[3][j];
      }
      pic = std::max({pic, std::fabs(r0), std::fabs(r1), std::fabs(r2), std::fabs(r3)});
    }
    etats_[k] = s;
  }
  crete_ = pic;
  pos_historique_ = pos;
  for (std::size_t i = 0; i < n; ++i) {
    const double energie = energies[i];
    somme_courante_ += energie;
    ++dans_sous_bloc_;
    ++images_;
    if (dans_sous_bloc_ == longueur_sous_bloc_) {
      quatre_[0] = quatre_[1];
      quatre_[1] = quatre_[2];
      quatre_[2] = quatre_[3];
      quatre_[3] = somme_courante_;
      somme_courante_ = 0;
      dans_sous_bloc_ = 0;
      // From the fourth sub-block on, each one completes a 400 ms block sharing 300 ms with the
      // one before: one second gives 10 sub-blocks and 7 blocks.
      if (++sous_blocs_ >= 4) {
        blocs_.push_back((quatre_[0] + quatre_[1] + quatre_[2] + quatre_[3]) /
                         (4.0 * static_cast<double>(longueur_sous_bloc_)));
      }
    }
  }
}

MesureSonie MesureurSonie::finir() const {
  MesureSonie m;
  // Works on a copy, so measuring can continue after a result is taken.
  std::vector<double> blocs = blocs_;
  if (blocs.empty() && images_ > 0) {
    // Input too short for a full block is averaged over all its frames instead.
    blocs.push_back((quatre_[0] + quatre_[1] + quatre_[2] + quatre_[3] + somme_courante_) / static_cast<double>(images_));
  }
  double somme = 0;
  std::uint64_t n = 0;
  for (double z : blocs) {
    if (z > kPorteAbsolue) {
      somme += z;
      ++n;
    }
  }
  if (n > 0) {
    // A tenth of the mean energy is a threshold 10 LU below the mean loudness of the blocks that
    // passed the absolute gate.
    const double seuil = somme / static_cast<double>(n) / 10.0;
    double s2 = 0;
    std::uint64_t n2 = 0;
    for (double z : blocs) {
      if (z > seuil && z > kPorteAbsolue) {
        s2 += z;
        ++n2;
      }
    }
    if (n2 > 0) {
      m.valide = true;
      m.lufs = 10.0 * std::log10(s2 / static_cast<double>(n2)) - 0.691;
    }
  }
  std::array<std::uint32_t, 800> cases{};
  for (double z : blocs) {
    // Written so that NaN is rejected along with zero.
    if (!(z > 0)) continue;
    const double l = 10.0 * std::log10(z) - 0.691;
    if (!(l >= -70.0)) continue;
    const double b = std::floor((l + 70.0) / 0.1);
    // The 800 bins run from -70 to +10 LUFS, and louder blocks go into the last one.
    const std::size_t k = std::isnan(b) ? 0 : static_cast<std::size_t>(std::clamp(b, 0.0, 799.0));
    ++cases[k];
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k] != 0) m.histogramme.emplace_back(static_cast<std::uint16_t>(k), cases[k]);
  }
  m.crete = crete_ > 0 ? 20.0 * std::log10(crete_) : -INFINITY;
  m.duree = static_cast<double>(images_) / std::max<std::uint32_t>(freq_, 1);
  return m;
}

std::pair<bool, double> sonie_integree_histogrammes(std::span<const HistogrammeSonie* const> hs) {
  double e = 0;
  std::uint64_t n = 0;
  for (const HistogrammeSonie* h : hs) {
    // Counts from all histograms are pooled, so a longer track weighs more than a short one. The
    // bins start at -70 LUFS, which already stands in for the absolute gate.
    for (auto [k, c] : *h) {
      e += c * energie_case(k);
      n += c;
    }
  }
  if (n == 0) return {false, 0};
  const double t = e / static_cast<double>(n) / 10.0;
  double s = 0;
  std::uint64_t m = 0;
  for (const HistogrammeSonie* h : hs) {
    for (auto [k, c] : *h) {
      // A bin is kept or dropped whole, according to its middle value.
      if (energie_case(k) > t) {
        s += c * energie_case(k);
        m += c;
      }
    }
  }
  if (m == 0) return {false, 0};
  return {true, 10.0 * std::log10(s / static_cast<double>(m)) - 0.691};
}

}  // namespace ulma
