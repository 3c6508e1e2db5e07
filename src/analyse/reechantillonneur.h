// The windowed-sinc resampler of the analysis sound: any source rate to 22,050 Hz, two
// planes, fed block by block. A Blackman window over a sinc whose cut-off is 0.92 of the
// lower Nyquist frequency, 512 phases, each phase's gain exactly 1 at DC.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ulma {

inline constexpr std::uint32_t kFreqAnalyse = 22050;
inline constexpr std::size_t kPhases = 512;

// The taps of `kPhases` phases × (2P + 1), row-major by phase, for a source at `freq`,
// computed in double and stored as f32; `demi_largeur` receives P.
std::vector<float> table_pcm22(std::uint32_t freq, std::uint64_t& demi_largeur);

class ReechantillonneurPcm22 {
 public:
  explicit ReechantillonneurPcm22(std::uint32_t freq);

  // Appends the frames of both planes (same length) and runs what they allow.
  void nourrir(std::span<const float> p0, std::span<const float> p1);
  // Room for the outputs of `images` input frames, when the source declares its length.
  void reserver(std::uint64_t images);
  // Produces the outputs whose taps reach frames not yet fed (counted as 0): the end.
  void finir() { reechantillonner(true); }

  std::uint64_t entrees() const { return entrees_; }
  std::uint64_t sorties() const { return sorties_; }
  const std::vector<float>& sortie0() const { return sortie0_; }
  const std::vector<float>& sortie1() const { return sortie1_; }
  std::uint64_t demi_largeur() const { return demi_largeur_; }

 private:
  // One run: every output frame whose taps are all fed (all of them when `final`).
  void reechantillonner(bool final);

  std::vector<float> table_;
  std::uint64_t demi_largeur_ = 0;
  double pas_ = 1;  // input frames per output frame
  // Input frames kept, from absolute frame `origine_`; P zero frames stand before frame 0
  // and, once the run is final, after the last frame fed, so that every tap reads a frame.
  std::vector<float> entree0_, entree1_;
  std::vector<float> sortie0_, sortie1_;
  std::uint64_t sorties_ = 0;
  std::uint64_t origine_ = 0;  // absolute index (counting the leading zeros) of entree[0]
  std::uint64_t entrees_ = 0;
};

}  // namespace ulma
