// The output format of a conversion to WAV (16- or 24-bit integers or 32-bit floats,
// mono or stereo, a rate, a speed) and the checking of the options it is asked with.
#pragma once

#include <cstdint>
#include <string>

#include "commun/resultat.h"
#include "extraction/arguments_extraction.h"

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

}  // namespace ulma
