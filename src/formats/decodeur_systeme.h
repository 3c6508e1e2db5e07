// The system decoder as a path of the decoder choice: files the decoding library cannot
// open (WMA and other ASF files, the sound of AVI and other videos, AC-3, E-AC-3, cut
// Matroska files...) decoded by the system's media framework (plateforme/decodeur_systeme.h)
// at their own rate. Each opening notes the native codec's name for the inspection report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commun/resultat.h"
#include "plateforme/decodeur_systeme.h"

namespace ulma {

// The codec's name for the report: "WMA", "AC-3", "E-AC-3", "MP3"... or "?".
std::string nom_codec_systeme(const FluxNatif& f);

// The mask of an opening: the framework's own when it has one bit a channel and stays
// below 0x04000000; else by count (1 → 1, 2 → 3, 3 to 18 → 2^n − 1); nothing otherwise.
std::optional<std::uint64_t> masque_systeme(std::uint64_t masque, std::uint32_t canaux);

// An opening checked and noted: the stream at its rate, channels, mask and length.
// Errors: the framework's texts, "Décodeur du système : canaux illisibles", "Décodeur du
// système : fréquence illisible".
Resultat<OuvertureSysteme> decodeur_systeme_ouvrir(const std::string& chemin);

// The codec notes of the openings, for the inspection report: the last 64, oldest
// dropped first. Lock: the list's own, held only to append or search.
void noter_decodeur_systeme(std::string chemin, std::string codec);
// The codec of the newest note for the same path: components compared ("\" and "/" alike,
// repeated separators and "." ignored, letter case significant, absolute against absolute).
std::optional<std::string> note_decodeur_systeme(std::string_view chemin);

}  // namespace ulma
