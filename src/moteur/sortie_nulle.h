// The output of last resort: when the system has no sound server at all, the default
// device opens as a silent stream that runs on the steady clock, so that playback, the
// heard position and the signal feed's frame counter advance as with a real device.
#pragma once

#include <memory>

#include "moteur/sortie.h"

namespace ulma {

// Name of the silent stream, as the engine reports the output in use.
inline constexpr const char* kNomSortieNulle = "Silence (aucun serveur de son)";
inline constexpr std::uint32_t kFreqSortieNulle = 48000;  // Hz, stereo
// The engine's error while it plays on the silent stream.
inline constexpr const char* kTexteSansServeur = "Aucun serveur de son : la lecture ne s'entend pas.";

// `systeme` with the silent stream behind it: an opening of the default device that
// fails because there is no sound server gives the silent stream; everything else is
// `systeme`'s.
std::shared_ptr<PiloteSortie> avec_sortie_nulle(std::shared_ptr<PiloteSortie> systeme);

// A silent stream of `freq` Hz and `canaux` channels over `rappels`, rendered in 20 ms
// blocks at the steady clock's pace on a thread of its own.
std::unique_ptr<FluxSortie> flux_nul(std::shared_ptr<RappelsFlux> rappels, std::uint32_t freq, std::uint32_t canaux);

}  // namespace ulma
