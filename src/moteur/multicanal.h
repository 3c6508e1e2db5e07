// Channel layouts (the decoding library's channel bits), the N-to-2 down-mix and the
// N-to-M remap matrices with the routine that applies them, and the per-channel meters
// of files of three or more channels with the reply of `moteur_canaux`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ulma {

// The default mask of a channel count (0 and 1: centre; 2 to 8: the usual layouts; above
// 8: the lowest bits, at most 26).
std::uint64_t masque_par_defaut(std::uint32_t canaux);
// One label per channel ("L", "R", "C", "LFE", "Ls", "Lb", …; "?" for a padding channel).
std::vector<std::string> noms_canaux(std::uint32_t canaux, std::uint64_t masque);
// Row-major matrices of f32: one row per output channel, one column per input channel.
std::vector<float> matrice_stereo(std::uint32_t canaux, std::uint64_t masque);
std::vector<float> matrice_remappage(std::uint32_t entree, std::uint32_t sortie, std::uint64_t masque);
// Each output sample is its row's dot product with the input frame; a trailing
// incomplete frame is ignored. `sortie` is replaced.
void appliquer_matrice(std::span<const float> matrice, std::uint32_t entree, std::uint32_t sortie,
                       std::span<const float> echantillons, std::vector<float>& resultat);

// Reply of `moteur_canaux`: three lists of equal length, levels in dB (floored at -120,
// always finite).
struct VumetresCanaux {
  std::vector<std::string> noms;
  std::vector<double> cretes;
  std::vector<double> rms;
};
class SortieJson;
void ecrire_json(SortieJson& s, const VumetresCanaux& v);

// Engine thread, for each decoded block of a file of three or more channels: `debut` is
// the ring position (interleaved samples) of the file's first frame, `premiere` the
// block's first frame in the file, `rapport` output frames per file frame.
void vumetres_pousser(std::uint64_t debut, std::uint64_t premiere, double rapport, std::uint32_t canaux_sortie,
                      std::uint32_t freq, std::span<const std::vector<float>> plans, std::uint32_t canaux,
                      std::uint64_t masque);
// The levels of what is heard at ring position `entendue`; remembers it for the next call.
VumetresCanaux vumetres_instantane(std::uint64_t entendue);
// The JSON text `moteur_canaux` answers.
std::string vumetres_json(const VumetresCanaux& v);
// Forgets the whole history (tests).
void vumetres_oublier();

}  // namespace ulma
