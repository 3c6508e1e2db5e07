// The desktop side of the shell: the playback word the page reports, the track name of
// a window title, the transport glyphs, which dragged paths leave the window, and when
// the web view's OpenGL is software.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "coquille/barre.h"
#include "coquille/glisser.h"
#include "coquille/rendu.h"
#include "outils_commande.h"

namespace ulma {
namespace {
namespace coquille_bureau_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MotProgression, EtatsEtValeurs) {
  struct Cas {
    const char* etat;
    std::optional<double> valeur;
    std::uint32_t etat_attendu, valeur_attendue;
  };
  const Cas cas[] = {
      {" lecture ", 0.5, 2, 500},  {"lecture", 0.0004, 2, 0}, {"lecture", 0.0005, 2, 1},
      {"lecture", 1.7, 2, 1000},   {"pause", -3, 4, 0},       {"erreur", 0.25, 3, 250},
      {"attente", std::nullopt, 1, 0}, {"", 0.8, 0, 800},      {"aucun", kNaN, 0, 0},
      {"lecture", kInf, 2, 0},     {"\tpause\n", 0.9995, 4, 1000},
  };
  for (const auto& c : cas) {
    auto mot = mot_progression(c.etat, c.valeur);
    ASSERT_TRUE(mot.ok()) << c.etat;
    EXPECT_EQ(static_cast<std::uint32_t>(etat_du_mot(*mot)), c.etat_attendu) << c.etat;
    EXPECT_EQ(valeur_du_mot(*mot), c.valeur_attendue) << c.etat << " " << c.valeur.value_or(-1);
  }
}

TEST(MotProgression, EtatInconnuCiteLeTexteRecu) {
  for (const char* etat : {"Lecture", " stop ", "LECTURE", "lecture2"}) {
    auto mot = mot_progression(etat, 0.5);
    ASSERT_FALSE(mot.ok()) << etat;
    EXPECT_EQ(mot.erreur().message, std::string("état de progression inconnu : « ") + etat + " »");
  }
}

TEST(NomDuTitre, LeMorceauSansLeNomDuProgramme) {
  EXPECT_EQ(nom_du_titre("Miles Davis – So What – Ulma"), "Miles Davis – So What");
  EXPECT_EQ(nom_du_titre("bip – Ulma"), "bip");
  EXPECT_EQ(nom_du_titre("Ulma"), std::nullopt);
  EXPECT_EQ(nom_du_titre(""), std::nullopt);
  EXPECT_EQ(nom_du_titre("Ulmaire"), "Ulmaire");
}

float couvert(const std::vector<float>& c, int taille, int r, int col) {
  return c[static_cast<std::size_t>(r * taille + col)];
}

TEST(Glyphes, CouvertureParSuperechantillonnage) {
  const auto lecture = couverture_glyphe(1, 16);
  ASSERT_EQ(lecture.size(), 256u);
  EXPECT_EQ(couvert(lecture, 16, 8, 6), 1.0f);   // inside the triangle
  EXPECT_EQ(couvert(lecture, 16, 0, 0), 0.0f);   // outside
  EXPECT_EQ(couvert(lecture, 16, 8, 14), 0.0f);  // past the tip
  // The left edge x = 4.5 halves column 4.
  EXPECT_EQ(couvert(lecture, 16, 8, 4), 0.5f);
  // Volume up: the plus's stroke over the minus stays covered (each polygon counts alone).
  const auto haut = couverture_glyphe(5, 16);
  EXPECT_EQ(couvert(haut, 16, 7, 12), 1.0f);
  EXPECT_EQ(couvert(haut, 16, 6, 12), 1.0f);
  EXPECT_EQ(couvert(couverture_glyphe(4, 16), 16, 6, 12), 0.0f);
  // Pause leaves the gap between its bars empty.
  EXPECT_EQ(couvert(couverture_glyphe(2, 16), 16, 8, 8), 0.0f);
  // Numbers outside 0..5 draw glyph 0; other sizes scale the design square.
  EXPECT_EQ(couverture_glyphe(6, 16), couverture_glyphe(0, 16));
  EXPECT_EQ(couverture_glyphe(-1, 24), couverture_glyphe(0, 24));
  const auto grand = couverture_glyphe(1, 64);
  ASSERT_EQ(grand.size(), 64u * 64u);
  EXPECT_EQ(couvert(grand, 64, 32, 24), 1.0f);
}

TEST(Glyphes, GlypheBlancSurHaloNoir) {
  // One covered pixel in the middle of a 3 by 3 image, half coverage at its right.
  std::vector<float> c(9, 0.0f);
  c[4] = 1.0f;
  c[5] = 0.5f;
  const auto px = pixels_glyphe(c, 3);
  EXPECT_EQ(px[4], 0xFFFFFFFFu);
  EXPECT_EQ(px[0], 0xB3000000u);  // halo only: black at round(255 × 0.7)
  // l = 0.5, h = 1: m = 0.5 + 0.35 = 0.85, colour round(255 × 0.5 / 0.85) = 150.
  EXPECT_EQ(px[5], 150u | 150u << 8 | 150u << 16 | 217u << 24);
  std::vector<float> vide(16, 0.0f);
  for (auto p : pixels_glyphe(vide, 4)) EXPECT_EQ(p, 0u);
}

TEST(FiltrerFichiersAudio, GardeLesFichiersAudioDansLOrdre) {
  namespace fs = std::filesystem;
  const fs::path d = essai::dossier_fixtures("coquille_glisser");
  for (const char* n : {"b.flac", "a.flac", "notes.txt"}) std::ofstream(d / n) << "x";
  fs::create_directories(d / "dossier.flac");
  fs::remove(d / "lien.flac");
  fs::create_symlink(d / "a.flac", d / "lien.flac");
  const auto p = [&](const char* n) { return (d / n).string(); };
  EXPECT_EQ(filtrer_fichiers_audio({p("notes.txt"), p("b.flac"), p("absent.flac"), p("a.flac"), p("lien.flac")}),
            (std::vector<std::string>{p("b.flac"), p("a.flac"), p("lien.flac")}));
  EXPECT_TRUE(filtrer_fichiers_audio({p("dossier.flac"), p("absent.flac"), p("notes.txt"), ""}).empty());
}

TEST(OpenglLogiciel, VariablesEtNoeudDeRendu) {
  struct Cas {
    const char* toujours;
    const char* gallium;
    bool noeud;
    bool logiciel;
  };
  const Cas cas[] = {
      {nullptr, nullptr, true, false},     {nullptr, nullptr, false, true},   {"1", nullptr, true, true},
      {"true", nullptr, true, true},       {"0", nullptr, true, false},       {"false", nullptr, true, false},
      {"", nullptr, true, false},          {nullptr, "llvmpipe", true, true}, {nullptr, "softpipe", true, true},
      {nullptr, "radeonsi", true, false},  {nullptr, "", true, false},        {"0", "iris", false, true},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(opengl_logiciel(c.toujours, c.gallium, c.noeud), c.logiciel)
        << (c.toujours ? c.toujours : "(null)") << " " << (c.gallium ? c.gallium : "(null)") << " " << c.noeud;
  }
}

}  // namespace coquille_bureau_test
}  // namespace
}  // namespace ulma
