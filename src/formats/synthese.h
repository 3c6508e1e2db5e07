// The SoundFont synthesizer and its MIDI file sequencer (FluidSynth), set for offline
// rendering: 44,100 Hz, polyphony 128, reverb and chorus on, the sequencer driven by
// the rendered samples (no timer thread). A bank is loaded from bytes in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "commun/resultat.h"

namespace ulma {

inline constexpr std::uint32_t kFrequenceMidi = 44100;

class Synthese {
 public:
  ~Synthese();
  Synthese(const Synthese&) = delete;
  Synthese& operator=(const Synthese&) = delete;

  // A synthesizer with the bank `banque` (bytes that outlive it). Errors are the
  // synthesizer's description.
  static Resultat<std::unique_ptr<Synthese>> creer(std::span<const std::uint8_t> banque);
  int presets() const;
  // Plays the standard MIDI file `midi` (bytes that outlive the sequencer) once.
  Resultat<void> jouer(std::span<const std::uint8_t> midi);
  // Renders `n` frames into `gauche` and `droite`.
  void rendre(std::size_t n, float* gauche, float* droite);

 private:
  Synthese() = default;
  struct Etat;
  std::unique_ptr<Etat> e_;
};

}  // namespace ulma
