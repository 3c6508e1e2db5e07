// Converting a whole audio file into a plain WAV file: decoded through the decoding
// module, mixed to mono or stereo, resampled, and written as 16- or 24-bit integers or
// 32-bit floats.
#pragma once

#include <cstdint>
#include <string>

#include "commandes/arguments.h"
#include "commun/resultat.h"

namespace ulma {

enum class FormatEchantillon { Entier16, Entier24, Flottant32 };

struct FormatSortie {
  std::uint32_t freq = 48000;
  std::uint16_t canaux = 2;
  FormatEchantillon format = FormatEchantillon::Entier24;
  double vitesse = 1.0;
};

// Checked in this order: rate ("Fréquence de {} Hz non proposée."), speed (a non-finite
// speed counts as 1; outside 0.25 to 4: "Vitesse hors limites."), bits ("Format de {} bits
// non proposé (16, 24 ou 32 flottants).").
Resultat<FormatSortie> options_valides(const Options& o);

// Decodes `source` from `debut` to `fin` seconds and writes it at `format` (speed 1) into
// `fd`, an empty regular file opened for writing by the caller, which stays its owner.
// The error is the decoder's text, the system's text of a failed write, or "Plus de 4 Go
// : trop long pour un fichier WAV.". On failure the file holds an unfinished WAV that the
// caller deletes.
Resultat<void> decoder_vers_wav(const std::string& source, double debut, double fin, const FormatSortie& format,
                                int fd);

}  // namespace ulma
