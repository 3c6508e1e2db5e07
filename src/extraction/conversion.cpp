/*
 * Checks the requested options one by one and translates them into a FormatSortie, returning the
 * first refusal as a message for the user.
 */
#include "extraction/conversion.h"

#include <cmath>
#include <string>

namespace ulma {

Resultat<FormatSortie> options_valides(const Options& o) {
  FormatSortie f;
  if (o.freq != 44100 && o.freq != 48000 && o.freq != 88200 && o.freq != 96000)
    return erreur("Fréquence de " + std::to_string(o.freq) + " Hz non proposée.");
  f.freq = o.freq;
  // Replaced before the range test, which a NaN would pass since both comparisons are false for
  // it. The bounds 0.25 and 4 themselves are accepted.
  f.vitesse = std::isfinite(o.vitesse) ? o.vitesse : 1.0;
  if (f.vitesse < 0.25 || f.vitesse > 4) return erreur("Vitesse hors limites.");
  switch (o.bits) {
    case 16: f.format = FormatEchantillon::Entier16; break;
    case 24: f.format = FormatEchantillon::Entier24; break;
    case 32: f.format = FormatEchantillon::Flottant32; break;
    default: return erreur("Format de " + std::to_string(o.bits) + " bits non proposé (16, 24 ou 32 flottants).");
  }
  f.canaux = o.mono ? 1 : 2;
  return f;
}

}  // namespace ulma
