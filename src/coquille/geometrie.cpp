/*
 * Turns a requested logical size into a window size and position that fit the work area. The area
 * is first reduced by the frame and divided by the scale, the size is bounded in logical pixels,
 * and the result is scaled back to centre the outer window in physical pixels.
 */
#include "coquille/geometrie.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ulma {

namespace {

constexpr double kMinLargeur = 900, kMinHauteur = 600;
constexpr double kPartLargeur = 0.82, kPartHauteur = 0.86;

std::int32_t arrondir_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // half away from zero
  // The bounds are handled before the cast, since converting an out-of-range double to an integer
  // is undefined.
  if (r <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (r >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

Geometrie calculer_geometrie(const Ecran& e, std::optional<double> largeur, std::optional<double> hauteur) {
  const double s = (std::isfinite(e.echelle) && e.echelle > 0) ? e.echelle : 1.0;
  const double cl = std::max(0.0, e.cadre_largeur), ch = std::max(0.0, e.cadre_hauteur);
  const double al = std::max(1.0, (e.zone_largeur - cl) / s);
  const double ah = std::max(1.0, (e.zone_hauteur - ch) / s);
  // The minimum shrinks with the room: if only 800 logical pixels are available, it is 800, not
  // 900.
  const double ml = std::min(al, kMinLargeur), mh = std::min(ah, kMinHauteur);
  const auto voulue = [](std::optional<double> v, double defaut) {
    return (v && std::isfinite(*v) && *v > 0) ? *v : defaut;
  };
  const double wl = voulue(largeur, e.zone_largeur / s * kPartLargeur);
  const double wh = voulue(hauteur, e.zone_hauteur / s * kPartHauteur);
  Geometrie g;
  g.largeur = std::min(std::max(wl, ml), al);
  g.hauteur = std::min(std::max(wh, mh), ah);
  // With a 1920-wide area at 0, scale 1, no frame and no request, the width is 1574.4 and x is
  // 172.8, rounded to 173.
  g.x = arrondir_i32(e.zone_x + std::max(0.0, (e.zone_largeur - (cl + g.largeur * s)) * 0.5));
  g.y = arrondir_i32(e.zone_y + std::max(0.0, (e.zone_hauteur - (ch + g.hauteur * s)) * 0.5));
  return g;
}

}  // namespace ulma
