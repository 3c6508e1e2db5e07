// Size and place of the window asked by the page: at least 900 × 600 logical pixels
// (less on a smaller screen), at most the work area less the frame, centred in the work
// area of its monitor.
#pragma once

#include <cstdint>
#include <optional>

namespace ulma {

struct Ecran {
  double echelle = 1.0;  // the monitor's scale factor
  // Work area, in physical pixels.
  double zone_x = 0, zone_y = 0, zone_largeur = 0, zone_hauteur = 0;
  // Outer size minus inner size of the window, in physical pixels.
  double cadre_largeur = 0, cadre_hauteur = 0;
};

struct Geometrie {
  double largeur = 0, hauteur = 0;  // inner size, logical pixels
  std::int32_t x = 0, y = 0;        // outer position, physical pixels
};

Geometrie calculer_geometrie(const Ecran& ecran, std::optional<double> largeur, std::optional<double> hauteur);

}  // namespace ulma
