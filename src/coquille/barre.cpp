/*
 * Packs the reported playback state into one 32-bit word, extracts the track name from a window
 * title, and draws the transport glyphs. Drawing takes two steps: couverture_glyphe samples the
 * polygons into a coverage grid, then pixels_glyphe turns that grid into coloured pixels, and both
 * must be given the same size.
 */
#include "coquille/barre.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace ulma {

namespace {

constexpr std::array<std::string_view, 6> kNomsEtats = {"aucun", "", "attente", "lecture", "erreur", "pause"};
// Parallel to kNomsEtats: the position of a name there selects its code here, and the first two
// names share code 0. Both tables must keep the same order and length.
constexpr std::array<std::uint32_t, 6> kEtats = {0, 0, 1, 2, 3, 4};

std::string_view sans_blancs(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

struct Point {
  float x, y;
};
using Polygone = std::span<const Point>;

constexpr Point kPrecedentBarre[] = {{2.5f, 3}, {4.5f, 3}, {4.5f, 13}, {2.5f, 13}};
constexpr Point kPrecedentFleche[] = {{13.5f, 3}, {13.5f, 13}, {5.5f, 8}};
constexpr Point kLecture[] = {{4.5f, 2.5f}, {13.5f, 8}, {4.5f, 13.5f}};
constexpr Point kPauseGauche[] = {{3.5f, 2.5f}, {6.8f, 2.5f}, {6.8f, 13.5f}, {3.5f, 13.5f}};
constexpr Point kPauseDroite[] = {{9.2f, 2.5f}, {12.5f, 2.5f}, {12.5f, 13.5f}, {9.2f, 13.5f}};
constexpr Point kSuivantFleche[] = {{2.5f, 3}, {10.5f, 8}, {2.5f, 13}};
constexpr Point kSuivantBarre[] = {{11.5f, 3}, {13.5f, 3}, {13.5f, 13}, {11.5f, 13}};
constexpr Point kHautParleur[] = {{1.5f, 6}, {4.5f, 6}, {8.5f, 2.5f}, {8.5f, 13.5f}, {4.5f, 10}, {1.5f, 10}};
constexpr Point kMoins[] = {{10, 7.2f}, {15, 7.2f}, {15, 8.8f}, {10, 8.8f}};
constexpr Point kBarrePlus[] = {{11.7f, 5.5f}, {13.3f, 5.5f}, {13.3f, 10.5f}, {11.7f, 10.5f}};

const std::vector<Polygone>& glyphe(int n) {
  // The polygons are views of the constant arrays above, which last for the whole program, so the
  // table is built once and can be returned by reference.
  static const std::array<std::vector<Polygone>, 6> glyphes = {
      std::vector<Polygone>{kPrecedentBarre, kPrecedentFleche},
      std::vector<Polygone>{kLecture},
      std::vector<Polygone>{kPauseGauche, kPauseDroite},
      std::vector<Polygone>{kSuivantFleche, kSuivantBarre},
      std::vector<Polygone>{kHautParleur, kMoins},
      std::vector<Polygone>{kHautParleur, kMoins, kBarrePlus},
  };
  return glyphes[n >= 0 && n < 6 ? n : 0];
}

// Counts the edges crossed by a ray going right from the point; an odd count means inside.
bool dedans(Polygone p, float x, float y) {
  bool impair = false;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const Point a = p[i], b = p[j];
    // The strict comparison on both ends counts a vertex level with the ray once and skips
    // horizontal edges, so the division below never has a zero divisor. For kLecture at (6, 8),
    // the left edge crosses at 4.5, behind the point, and one slanted edge at 13.5, which makes it
    // inside.
    if ((a.y > y) != (b.y > y)) {
      const float xc = (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
      if (x < xc) impair = !impair;
    }
  }
  return impair;
}

}  // namespace

Resultat<std::uint32_t> mot_progression(std::string_view etat, std::optional<double> valeur) {
  const std::string_view nom = sans_blancs(etat);
  const auto i = std::find(kNomsEtats.begin(), kNomsEtats.end(), nom);
  if (i == kNomsEtats.end()) return erreur("état de progression inconnu : « " + std::string(etat) + " »");
  std::uint32_t v = 0;
  // NaN would pass through clamp and has no defined conversion to an integer, so it is filtered
  // out first.
  if (valeur && std::isfinite(*valeur)) {
    v = static_cast<std::uint32_t>(std::clamp(std::round(std::clamp(*valeur, 0.0, 1.0) * 1000.0), 0.0, 1000.0));
  }
  // "lecture" at 0.5 gives 2 << 16 | 500, or 131572. The largest possible word is 4 << 16 | 1000,
  // so no report can equal kSansProgression.
  return kEtats[static_cast<std::size_t>(i - kNomsEtats.begin())] << 16 | v;
}

std::atomic<std::uint32_t>& etat_progression() {
  static std::atomic<std::uint32_t> mot{kSansProgression};
  return mot;
}

std::optional<std::string> nom_du_titre(std::string_view titre) {
  constexpr std::string_view kSuffixe = " – Ulma";
  // The strict size test ensures the name left is not empty. A title without the suffix is
  // returned whole.
  if (titre.size() > kSuffixe.size() && titre.ends_with(kSuffixe)) titre.remove_suffix(kSuffixe.size());
  else if (titre == "Ulma" || titre.empty()) return std::nullopt;
  return std::string(titre);
}

std::vector<float> couverture_glyphe(int n, int taille) {
  const auto& g = glyphe(n);
  std::vector<float> c(static_cast<std::size_t>(taille) * static_cast<std::size_t>(std::max(taille, 0)));
  const float d = 16.0f / static_cast<float>(taille);
  constexpr float kDecalages[] = {0.125f, 0.375f, 0.625f, 0.875f};
  for (int r = 0; r < taille; ++r) {
    for (int col = 0; col < taille; ++col) {
      int compte = 0;
      for (float p : kDecalages) {
        for (float o : kDecalages) {
          const float x = (static_cast<float>(col) + o) * d, y = (static_cast<float>(r) + p) * d;
          // A sample counts once if it lies in at least one polygon, so overlapping shapes merge
          // instead of cancelling out. At size 16, the pixel in column 2, row 5 of glyph 0 has two
          // of its four sample columns inside the bar: 8 of 16, coverage 0.5.
          if (std::any_of(g.begin(), g.end(), [&](Polygone poly) { return dedans(poly, x, y); })) ++compte;
        }
      }
      c[static_cast<std::size_t>(r * taille + col)] = static_cast<float>(compte) / 16.0f;
    }
  }
  return c;
}

std::vector<std::uint32_t> pixels_glyphe(const std::vector<float>& c, int taille) {
  std::vector<std::uint32_t> px(c.size());
  for (int r = 0; r < taille; ++r) {
    for (int col = 0; col < taille; ++col) {
      float h = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = col + dc;
          // Neighbours outside the image are skipped, so the halo is cut at the border.
          if (rr >= 0 && rr < taille && cc >= 0 && cc < taille) h = std::max(h, c[static_cast<std::size_t>(rr * taille + cc)]);
        }
      }
      const float l = c[static_cast<std::size_t>(r * taille + col)];
      // White of coverage l is laid over black of opacity 0.7 * h, and dividing by the resulting
      // opacity undoes premultiplication. With l = 0.5 and h = 1, m is 0.85, the tint 150 and the
      // alpha 217.
      const float m = l + 0.7f * h * (1 - l);
      // Leaves the pixel fully transparent and avoids dividing by zero.
      if (m <= 0) continue;
      const auto teinte = static_cast<std::uint32_t>(std::lround(255.0f * l / m));
      const auto alpha = static_cast<std::uint32_t>(std::lround(255.0f * std::min(m, 1.0f)));
      px[static_cast<std::size_t>(r * taille + col)] = teinte | teinte << 8 | teinte << 16 | alpha << 24;
    }
  }
  return px;
}

}  // namespace ulma
