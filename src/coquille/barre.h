// The playback state the page reports for the desktop (the launcher's progress and the
// media controls' status), and the small glyphs of the transport buttons.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// state << 16 | value, value in thousandths of the track (0 to 1000); the states are
// 0 "aucun" (or ""), 1 "attente", 2 "lecture", 3 "erreur", 4 "pause".
constexpr std::uint32_t kSansProgression = 0xFFFFFFFF;  // before the first report
enum class EtatBarre : std::uint32_t { Aucun = 0, Attente = 1, Lecture = 2, Erreur = 3, Pause = 4 };

// The packed word of a report: `etat` trimmed and compared exactly (lower case only);
// `valeur` clamped to 0..1 and rounded half away from zero to thousandths, 0 when absent
// or not finite. An unknown state fails with "état de progression inconnu : « {etat} »".
Resultat<std::uint32_t> mot_progression(std::string_view etat, std::optional<double> valeur);
inline EtatBarre etat_du_mot(std::uint32_t mot) { return static_cast<EtatBarre>(mot >> 16); }
inline std::uint32_t valeur_du_mot(std::uint32_t mot) { return mot & 0xFFFF; }

// The process-wide word, kSansProgression until the first report. Sequentially
// consistent: a change reaches the desktop exactly when the exchange saw another word.
std::atomic<std::uint32_t>& etat_progression();

// The track's name in a window title "{name} – Ulma"; nothing for the bare "Ulma".
std::optional<std::string> nom_du_titre(std::string_view titre);

// Transport glyphs in a 16 by 16 design square: 0 previous, 1 play, 2 pause, 3 next,
// 4 volume down, 5 volume up; another number draws 0.
// Coverage (0 to 1) of each pixel of a `taille` by `taille` image, rows top to bottom,
// by 4 by 4 supersampling and the even-odd rule.
std::vector<float> couverture_glyphe(int glyphe, int taille);
// A white glyph over a black halo of opacity 0.7 (the largest coverage of the 3 by 3
// neighbourhood): 32-bit pixels blue, green, red, alpha from the low byte, not premultiplied.
std::vector<std::uint32_t> pixels_glyphe(const std::vector<float>& couverture, int taille);

}  // namespace ulma
