// The standard MIDI file analysis over arbitrary bytes: it ends, never reads out of the
// input, and answers a finite, non-negative length and MIDI data inside the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/midi_analyse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  auto r = ulma::midi_analyser(std::span<const std::uint8_t>(donnees, taille));
  if (!r.ok()) return 0;
  if (!std::isfinite(r->duree) || r->duree < 0) __builtin_trap();
  if (r->donnees.data() < donnees || r->donnees.data() + r->donnees.size() > donnees + taille) __builtin_trap();
  return 0;
}
