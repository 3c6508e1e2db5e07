// Tracker modules from hand-written bytes: the signatures, the MTM to XM rewrite, the
// rendered stream (rate, channels, length, seeks against a linear decode), the shared
// renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <vector>

#include "formats/modules.h"
#include "formats/mtm.h"
#include "outils_dossier.h"
#include "outils_generateurs.h"

namespace {
namespace formats_modules_test {

using namespace ulma;
using namespace ulma::essais;

namespace {

std::vector<std::uint8_t> vers_octets(const std::string& s) { return {s.begin(), s.end()}; }


// A 15-sample MOD: title, 15 records, song length, orders, one pattern, no tag.
std::string mod_15() {
  Ecrit b;
  b.texte("ancien", 20);
  for (int s = 0; s < 15; ++s) {
    b.texte(s == 0 ? "carre" : "", 22);
    b.be16(s == 0 ? 512 : 0);
    b.u8(0);
    b.u8(s == 0 ? 64 : 0);
    b.be16(0);
    b.be16(s == 0 ? 512 : 1);
  }
  b.u8(1);
  b.u8(120);
  for (int i = 0; i < 128; ++i) b.u8(0);
  for (int r = 0; r < 64 * 4; ++r) b.le32(r == 0 ? 0x01AC1000u : 0);
  b.brut(carre(1024, false));
  return b.o;
}

}  // namespace

TEST(ModulesGenre, SignaturesAndExtensions) {
  Temporaire t("ulma-modules");
  auto xm_octets = mtm_vers_xm(vers_octets(module_mtm(4)));
  ASSERT_TRUE(xm_octets.ok());
  const std::string xm_s(xm_octets->begin(), xm_octets->end());
  struct Cas {
    std::string nom, octets;
    std::optional<GenreModule> attendu;
  } cas[] = {
      {"song.wav", xm_s, GenreModule::Xm},               // the XM marker wins over the name
      {"song.wav", module_mod("mk"), std::nullopt},      // a MOD tag under another extension
      {"chanson.mod", module_mod("mk"), GenreModule::Mod},
      {"CHANSON.MOD", module_mod("mk"), GenreModule::Mod},
      {"old.mod", mod_15(), GenreModule::Mod},
      {"old.bin", mod_15(), std::nullopt},
      {"orgue.s3m", module_s3m_adlib("orgue"), GenreModule::S3m},
      {"orgue.bin", module_s3m_adlib("orgue"), std::nullopt},
      {"essai.it", module_it("it"), GenreModule::It},
      {"essai.mtm", module_mtm(4), GenreModule::Mtm},
      {"vide.mod", "", std::nullopt},
      {"texte.xm", "Extended Module", std::nullopt},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(module_genre(ecrire(t, c.nom, c.octets)), c.attendu) << c.nom;
  }
  EXPECT_EQ(module_genre((t / "absent.xm").string()), std::nullopt);
}

TEST(ModulesMtm, ChannelsRoundedUpToEven) {
  for (auto [canaux, attendu] : {std::pair{4, 4}, {5, 6}, {1, 2}, {32, 32}}) {
    auto xm = mtm_vers_xm(vers_octets(module_mtm(canaux)));
    ASSERT_TRUE(xm.ok()) << canaux;
    ASSERT_GE(xm->size(), 80u);
    EXPECT_EQ((*xm)[68] | (*xm)[69] << 8, attendu) << canaux;
    openmpt::module m(*xm);
    EXPECT_EQ(m.get_num_channels(), attendu) << canaux;
    EXPECT_EQ(m.get_metadata("title"), "mtm essai");
    EXPECT_GT(m.get_duration_seconds(), 1.0);
  }
}

TEST(ModulesMtm, Refusals) {
  const std::string bon = module_mtm(4);
  struct Cas {
    std::string octets, attendu;
  } cas[] = {
      {"", "Pas un MTM"},
      {"XTM" + bon.substr(3), "Pas un MTM"},
      {bon.substr(0, 65), "Pas un MTM"},
      {bon.substr(0, 66 + 37 + 128 + 100), "MTM tronqué"},  // cut inside the track data
      {bon.substr(0, 66 + 37 + 50), "MTM tronqué"},         // cut inside the order list
  };
  for (const auto& c : cas) {
    auto r = mtm_vers_xm(vers_octets(c.octets));
    ASSERT_FALSE(r.ok()) << c.attendu;
    EXPECT_EQ(r.erreur().message, c.attendu);
  }
  // Sample data cut short is taken as far as it goes.
  auto court = mtm_vers_xm(vers_octets(bon.substr(0, bon.size() - 1000)));
  ASSERT_TRUE(court.ok());
}

// Row 0 of the pattern the order list plays first gets set-panning where it has no
// effect: channel 0 (no effect) gets 8 with (3 & 15) × 17; channel 1 keeps its A
// effect, whose parameter 0x3C becomes 0x30. The other patterns get no panning.
TEST(ModulesMtm, PanningOnlyInTheFirstPlayedPattern) {
  auto xm = mtm_vers_xm(vers_octets(module_mtm(4, 2)));
  ASSERT_TRUE(xm.ok());
  const auto& x = *xm;
  std::size_t o = 60 + 276;
  for (int p = 0; p < 3; ++p) {
    const std::size_t taille = x[o + 7] | x[o + 8] << 8;
    const std::uint8_t* d = x.data() + o + 9;
    // channel 0 of row 0: flag, note, instrument, then effect and parameter when flagged
    ASSERT_EQ(d[0] & 0x83, 0x83) << p;
    const bool effet = (d[0] & 0x18) != 0;
    EXPECT_EQ(effet, p == 2) << p;
    if (effet) {
      EXPECT_EQ(d[3], 8);
      EXPECT_EQ(d[4], 3 * 17);
    }
    const std::uint8_t* c1 = d + (effet ? 5 : 3);
    ASSERT_EQ(c1[0], 0x80 | 0x01 | 0x02 | 0x18) << p;
    EXPECT_EQ(c1[3], 0x0A);
    EXPECT_EQ(c1[4], 0x30);
    o += 9 + taille;
  }
}

struct CasModule {
  std::string nom;
  std::string octets;
  GenreModule genre;
  std::optional<std::string> titre;
};


TEST(ModulesLecture, EveryKindRendersAtItsLengthAndSeeksExactly) {
  Temporaire t("ulma-modules");
  const CasModule cas[] = {
      {"quatre.mod", module_mod("  quatre voies \0", 2), GenreModule::Mod, "quatre voies"},
      {"carre.xm", module_xm("carre xm"), GenreModule::Xm, "carre xm"},
      {"cinq.mtm", module_mtm(5), GenreModule::Mtm, "mtm essai"},
      {"orgue.s3m", module_s3m_adlib("orgue fm"), GenreModule::S3m, "orgue fm"},
      {"carre.it", module_it("carre it"), GenreModule::It, "carre it"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto chemin = ecrire(t, c.nom, c.octets);
    auto info = module_infos(chemin);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->genre, c.genre);
    EXPECT_EQ(info->titre, c.titre);
    auto o = module_ouvrir(chemin, c.genre);
    ASSERT_TRUE(o.ok()) << o.erreur().message;
    EXPECT_EQ(o->images, info->images);
    EXPECT_DOUBLE_EQ(info->duree, static_cast<double>(info->images) / 48000);
    EXPECT_EQ(o->titre, c.titre);
    const auto tout = tout_lire(*o->source);
    ASSERT_EQ(tout.size(), o->images * 2);
    double energie = 0;
    for (float v : tout) energie += v * v;
    EXPECT_GT(energie, 1.0) << "silence";

    // A seek lands on what the linear decode holds at that frame.
    for (std::uint64_t f : {std::uint64_t{0}, std::uint64_t{12345}, o->images - 100, o->images}) {
      ASSERT_TRUE(o->source->aller(f).ok());
      std::vector<float> b;
      auto n = o->source->lire(b, 64);
      ASSERT_TRUE(n.ok());
      ASSERT_EQ(*n, std::min<std::uint64_t>(64, o->images - f));
      for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], tout[f * 2 + i]) << f;
    }
  }
}

// Reads a module to its end and waits until its render thread has let go of it, so the
// render is idle once the caller drops its reader.
void finir(SourceRendu<std::int16_t>& s) {
  tout_lire(s);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (s.rendu().use_count() > 2 && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
  ASSERT_LE(s.rendu().use_count(), 2);
}

TEST(ModulesLecture, SameModuleRendersOnceAndIdleRendersAreReleased) {
  Temporaire t("ulma-modules");
  auto o1 = module_ouvrir(ecrire(t, "a.mod", module_mod("a")), GenreModule::Mod);
  auto o2 = module_ouvrir(ecrire(t, "copie.mod", module_mod("a")), GenreModule::Mod);
  ASSERT_TRUE(o1.ok() && o2.ok());
  EXPECT_EQ(o1->source->rendu(), o2->source->rendu());
  const auto cle = o1->source->rendu()->cle();
  o2 = erreur("fermé");
  finir(*o1->source);
  o1 = erreur("fermé");
  // The three most recent idle renders are kept: the fourth other module pushes it out.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(rendus_modules().contient(cle)) << i;
    auto o = module_ouvrir(ecrire(t, "m" + std::to_string(i) + ".mod", module_mod("m" + std::to_string(i))), GenreModule::Mod);
    ASSERT_TRUE(o.ok());
    finir(*o->source);
  }
  EXPECT_FALSE(rendus_modules().contient(cle));
  EXPECT_LE(rendus_modules().taille(), 3u);
}

TEST(ModulesLecture, BrokenAndEmptyModules) {
  Temporaire t("ulma-modules");
  std::string casse = module_it("x");
  casse.resize(40);
  auto r = module_ouvrir(ecrire(t, "casse.it", casse), GenreModule::It);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur().message.rfind("Module IT abîmé : ", 0), 0u) << r.erreur().message;
  std::string mtm = module_mtm(4);
  auto m = module_ouvrir(ecrire(t, "coupe.mtm", mtm.substr(0, 300)), GenreModule::Mtm);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.erreur().message, "MTM tronqué");
  EXPECT_FALSE(module_infos(ecrire(t, "coupe2.mtm", mtm.substr(0, 300))).has_value());
}

}  // namespace formats_modules_test
}  // namespace
