// The window's size and place asked by the page: the default share of the work area, the
// 900 × 600 floor, the work area less the frame as ceiling, centring and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "coquille/geometrie.h"

namespace ulma {
namespace {
namespace geometrie_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Positional order: work area, frame, scale, then origin. The work area is in physical pixels: at
// scale 2 a width of 3840 counts as 1920 logical ones.
Ecran ecran(double l, double h, double cl = 0, double ch = 0, double s = 1.0, double x = 0, double y = 0) {
  Ecran e;
  e.echelle = s;
  e.zone_x = x;
  e.zone_y = y;
  e.zone_largeur = l;
  e.zone_hauteur = h;
  e.cadre_largeur = cl;
  e.cadre_hauteur = ch;
  return e;
}

struct Cas {
  const char* nom;
  Ecran e;
  // Requested logical size; an empty optional means none was asked, and the default share applies
  // to that side alone.
  std::optional<double> largeur, hauteur;
  double l, h;
  // Expected physical position, origin included. For the first case, (1920 - 1574.4 - 16) / 2 =
  // 164.8 becomes 165; at scale 2 the width is first multiplied: (3840 - 3148.8) / 2 = 345.6
  // becomes 346.
  std::int32_t x, y;
};

TEST(Geometrie, Cas) {
  const Ecran bureau = ecran(1920, 1040, 16, 39);
  const Cas cas[] = {
      {"default share, centred", bureau, std::nullopt, std::nullopt, 1574.4, 894.4, 165, 53},
      {"too large: the work area less the frame", bureau, 4000, 3000, 1904, 1001, 0, 0},
      {"too small: the floor", bureau, 500, 400, 900, 600, 502, 201},
      {"only a height", bureau, std::nullopt, 700, 1574.4, 700, 165, 151},
      {"non-finite or non-positive sizes are not sizes", bureau, kNaN, -5, 1574.4, 894.4, 165, 53},
      {"infinity is not a size", bureau, kInf, 0, 1574.4, 894.4, 165, 53},
      {"a screen smaller than the floor", ecran(800, 500, 10, 20), std::nullopt, std::nullopt, 790, 480, 0, 0},
      {"a tiny screen: at least 1 × 1", ecran(5, 5, 16, 39), 1000, 1000, 1, 1, 0, 0},
      {"Xvfb 1920 × 1080 without frame", ecran(1920, 1080), std::nullopt, std::nullopt, 1574.4, 928.8, 173, 76},
      {"scale 2: logical sizes, physical position", ecran(3840, 2160, 0, 0, 2.0), std::nullopt, std::nullopt, 1574.4,
       928.8, 346, 151},
      {"scale 2 with a saved size", ecran(3840, 2160, 0, 0, 2.0), 1200, 800, 1200, 800, 720, 280},
      {"an invalid scale counts as 1", ecran(1920, 1080, 0, 0, kNaN), 1000, 700, 1000, 700, 460, 190},
      {"a zero scale counts as 1", ecran(1920, 1080, 0, 0, 0), 1000, 700, 1000, 700, 460, 190},
      {"a second monitor's origin", ecran(1920, 1080, 0, 0, 1, 1920, -200), 1000, 700, 1000, 700, 2380, -10},
      {"a negative frame counts as none", ecran(1920, 1080, -50, -50), 1000, 700, 1000, 700, 460, 190},
      {"half rounds away from zero", ecran(1001, 1001), 900, 900, 900, 900, 51, 51},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const Geometrie g = calculer_geometrie(c.e, c.largeur, c.hauteur);
    // Sizes stay fractional, and values such as 1574.4 have no exact binary form, hence the
    // tolerance; positions are whole numbers and must match exactly.
    EXPECT_NEAR(g.largeur, c.l, 1e-9);
    EXPECT_NEAR(g.hauteur, c.h, 1e-9);
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
  }
}

TEST(Geometrie, PositionsHorsDes32Bits) {
  // The centred place is about 1.5e12 across and -5e11 down, far outside 32 bits. It must
  // saturate, since converting an out-of-range double to an integer is undefined in C++.
  const Geometrie g = calculer_geometrie(ecran(1e12, 1e12, 0, 0, 1, 1e12, -1e12), 1000, 1000);
  EXPECT_EQ(g.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(g.y, std::numeric_limits<std::int32_t>::min());
  // A NaN origin makes the whole position 0, not the centring offset of 460 and 190 that an origin
  // of 0 would give.
  const Geometrie n = calculer_geometrie(ecran(1920, 1080, 0, 0, 1, kNaN, kNaN), 1000, 700);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
}

}  // namespace geometrie_test
}  // namespace
}  // namespace ulma
