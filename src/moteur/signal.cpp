// The signal feed's reply: the newest frames of the engine's signal ring, read without a
// lock while the render callback writes it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "moteur/moteur.h"

namespace ulma {

namespace {

constexpr std::uint64_t kImagesAnneau = kTailleAnneauSignal / 2;
constexpr std::uint64_t kImagesReprise = 8192;  // sent after the counter restarted

// Least significant byte first, whatever the byte order of the machine.
void poser_u32(std::uint8_t* o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void poser_f32(std::uint8_t* o, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  poser_u32(o, v);
}

}  // namespace

std::uint64_t premiere_image_signal(std::uint64_t depuis, std::uint64_t compteur) {
  // A caller ahead of the counter has seen it before a restart, so its position means nothing now:
  // with `depuis` at 90,000 and the counter at 10,000, the reply starts at frame 1,808.
  if (depuis > compteur) return compteur > kImagesReprise ? compteur - kImagesReprise : 0;
  const std::uint64_t plus_ancienne = compteur > kImagesAnneau ? compteur - kImagesAnneau : 0;
  // Frames older than the ring's length are overwritten; a caller that far behind skips to the
  // oldest one left.
  return std::max(depuis, plus_ancienne);
}

std::vector<std::uint8_t> moteur_signal(const MoteurCommun& commun, std::uint64_t depuis) {
  const std::uint64_t c = commun.compteur_images.load(std::memory_order_relaxed);
  const std::uint32_t freq = commun.freq_signal.load(std::memory_order_relaxed);
  const std::uint64_t debut = premiere_image_signal(depuis, c);
  const auto n = static_cast<std::uint32_t>(c - debut);
  // A header of 16 bytes, then all the first channel's samples, then all the second's. For 100
  // frames that is 816 bytes, with the second channel starting at byte 416.
  std::vector<std::uint8_t> o(16 + 8 * static_cast<std::size_t>(n));
  poser_u32(o.data(), static_cast<std::uint32_t>(c));
  poser_u32(o.data() + 4, static_cast<std::uint32_t>(c >> 32));
  poser_u32(o.data() + 8, freq);
  poser_u32(o.data() + 12, n);
  std::uint8_t* g = o.data() + 16;
  std::uint8_t* d = g + 4 * static_cast<std::size_t>(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    // The ring interleaves two values per frame, hence the doubled index.
    const std::size_t i = static_cast<std::size_t>((2 * (debut + k)) % kTailleAnneauSignal);
    poser_f32(g + 4 * k, commun.anneau_signal[i].load(std::memory_order_relaxed));
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>((2 * (debut + k)) % kTailleAnneauSignal);
    poser_f32(d + 4 * k, commun.anneau_signal[i + 1].load(std::memory_order_relaxed));
  }
  return o;
}

}  // namespace ulma
