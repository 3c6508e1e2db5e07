// The listening chain, the channel matrices and labels, the per-channel meters, the gain
// rule and the gain segments as the render step applies them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "moteur/anneau.h"
#include "moteur/ecoute.h"
#include "moteur/gain.h"
#include "moteur/moteur.h"
#include "moteur/multicanal.h"

namespace ulma {
namespace {
namespace moteur_ecoute_test {

TEST(ReglagesEcoute, LesValeursSontBornees) {
  struct Cas {
    double gain;
    double attendu;
  };
  for (const Cas& c : {Cas{7.3, 7.5}, {-40, -24}, {20, 12}, {NAN, 0}, {INFINITY, 0}, {0.25, 0.5}, {-0.25, -0.5}, {-3.1, -3}}) {
    EXPECT_EQ(gain_ecoute_borne(c.gain), c.attendu) << c.gain;
  }
  struct CasPause {
    std::optional<double> s;
    std::uint32_t ms;
  };
  for (const CasPause& c : {CasPause{2.5, 2500}, {12, 10000}, {-1, 0}, {std::nullopt, 0}, {NAN, 0}, {0.0005, 1}}) {
    EXPECT_EQ(pause_ecoute_ms(c.s), c.ms);
  }
  struct CasMode {
    const char* texte;
    std::uint32_t mode;
  };
  for (const CasMode& c : {CasMode{"mono", 1}, {"gauche", 2}, {"droite", 3}, {"mid", 4}, {"side", 5}, {"Mono", 0},
                           {"GAUCHE", 0}, {"stereo", 0}, {"", 0}, {"mono ", 0}}) {
    EXPECT_EQ(mode_ecoute_depuis_texte(c.texte), c.mode) << c.texte;
  }
  ReglagesEcoute r;
  moteur_ecoute(r, "droite", true, false, 100, std::nullopt);
  EXPECT_EQ(r.mode.load(), 3u);
  EXPECT_EQ(r.gain.load(), 12);
  EXPECT_EQ(r.pause.load(), 0u);
  EXPECT_EQ(r.generation.load(), 1u);
}

std::vector<float> stereo_aleatoire(std::size_t images, unsigned graine) {
  std::vector<float> v(images * 2);
  for (auto& x : v) {
    graine = graine * 1103515245u + 12345u;
    x = static_cast<float>((graine >> 8) % 20000) / 20000.0f - 0.5f;
  }
  return v;
}

ChaineEcoute chaine(std::uint32_t freq, std::uint32_t mode, bool attenuation = false, bool crossfeed = false,
                    double gain = 0) {
  ReglagesEcoute r;
  r.mode = mode;
  r.attenuation = attenuation;
  r.crossfeed = crossfeed;
  r.gain = gain;
  return ecoute_flux_nouveau(freq, r, 0);
}

TEST(ChaineEcoute, LesModesDonnentLeursCanaux) {
  const std::vector<float> e = stereo_aleatoire(512, 7);
  auto traiter = [&](std::uint32_t mode) {
    ChaineEcoute c = chaine(48000, mode);
    std::vector<float> s = e;
    ecoute_traiter(c, s.data(), s.size(), 2);
    return s;
  };
  const auto mono = traiter(1), mid = traiter(4), gauche = traiter(2), droite = traiter(3), side = traiter(5);
  ASSERT_EQ(std::memcmp(mono.data(), mid.data(), mono.size() * sizeof(float)), 0) << "mono et mid diffèrent";
  for (std::size_t i = 0; i < e.size(); i += 2) {
    EXPECT_EQ(mono[i], mono[i + 1]);
    EXPECT_FLOAT_EQ(mono[i], (e[i] + e[i + 1]) / 2);
    EXPECT_EQ(gauche[i], e[i]);
    EXPECT_EQ(gauche[i + 1], e[i]);
    EXPECT_EQ(droite[i], e[i + 1]);
    EXPECT_EQ(droite[i + 1], e[i + 1]);
    EXPECT_FLOAT_EQ(side[i], (e[i] - e[i + 1]) / 2);
    EXPECT_EQ(side[i], side[i + 1]);
  }
}

TEST(ChaineEcoute, LesRampesDurentCeQueDitLaFrequence) {
  struct Cas {
    std::uint32_t freq;
    std::uint32_t dix_ms, normalisation;
    std::size_t retard;
  };
  for (const Cas& c : {Cas{48000, 480, 14400, 14}, {44100, 441, 13230, 13}, {50, 1, 15, 2}, {192000, 1920, 57600, 58}}) {
    const ChaineEcoute ch = chaine(c.freq, 0);
    EXPECT_EQ(ch.gain.longueur, c.dix_ms) << c.freq;
    EXPECT_EQ(ch.melange_mode.longueur, c.dix_ms) << c.freq;
    EXPECT_EQ(ch.normalisation.longueur, c.normalisation) << c.freq;
    EXPECT_EQ(ch.retard_gauche.size(), c.retard) << c.freq;
  }
}

TEST(ChaineEcoute, UnChangementDeModeSeFondEnDixMs) {
  ChaineEcoute c = chaine(48000, 0);
  ecoute_regler(c, 0, 2, false, false);  // stereo → gauche
  std::vector<float> s(1000 * 2);
  for (std::size_t i = 0; i < 1000; ++i) {
    s[2 * i] = 0.5f;
    s[2 * i + 1] = -0.5f;
  }
  ecoute_traiter(c, s.data(), s.size(), 2);
  // The right channel goes from -0.5 (stereo) to 0.5 (left copied) over 480 frames.
  EXPECT_NEAR(s[1], -0.5f + 1.0f / 480, 1e-6);
  EXPECT_NEAR(s[2 * 239 + 1], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(s[2 * 479 + 1], 0.5f);
  EXPECT_FLOAT_EQ(s[2 * 999 + 1], 0.5f);
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_FLOAT_EQ(s[2 * i], 0.5f);
}

// The largest step between two neighbouring frames of one channel.
float plus_grand_pas(const std::vector<float>& s, std::size_t canal) {
  float pas = 0;
  for (std::size_t i = 2 + canal; i < s.size(); i += 2) pas = std::max(pas, std::fabs(s[i] - s[i - 2]));
  return pas;
}

// A change arriving while a mode fade, a pause fade or a volume ramp is under way starts
// its fade from what is heard then: no frame steps. Constant levels +0.5 and -0.5 make a
// mode change move a channel by up to 1 over the fade's 480 frames (a step of 1/480).
TEST(ChaineEcoute, UnChangementPendantUnFonduNeSautePas) {
  // The chain alone: stereo → gauche, then droite 120, 240 or 400 frames into that fade.
  for (std::size_t milieu : {120u, 240u, 400u}) {
    ChaineEcoute c = chaine(48000, 0);
    std::vector<float> s(2000 * 2);
    for (std::size_t i = 0; i < 2000; ++i) {
      s[2 * i] = 0.5f;
      s[2 * i + 1] = -0.5f;
    }
    ecoute_regler(c, 0, 2, false, false);
    ecoute_traiter(c, s.data(), 2 * milieu, 2);
    ecoute_regler(c, 0, 3, false, false);
    ecoute_traiter(c, s.data() + 2 * milieu, s.size() - 2 * milieu, 2);
    for (std::size_t k : {0u, 1u}) EXPECT_LT(plus_grand_pas(s, k), 1.01f / 480) << milieu << " canal " << k;
    EXPECT_FLOAT_EQ(s[s.size() - 2], -0.5f);
    EXPECT_FLOAT_EQ(s[s.size() - 1], -0.5f);
  }
  // The render step in 5 ms chunks: mode changes in the middle of one another, a pause
  // and its fade to silence, a resume, the volume halved, crossfeed on.
  MoteurCommun commun;
  AnneauSortie a(48000, 2);
  float* r = a.echantillons();
  for (std::uint64_t i = 0; i < a.capacite; i += 2) {
    r[i] = 0.5f;
    r[i + 1] = -0.5f;
  }
  a.ecriture.store(a.capacite);
  commun.lecture.store(true);
  commun.volume.store(1.0f);
  EtatRendu e = etat_rendu_nouveau(a, commun);
  auto ecoute = [&](const char* mode, bool crossfeed = false) { moteur_ecoute(commun.ecoute, mode, false, crossfeed, 0, std::nullopt); };
  struct Pas {
    const char* mode;  // null: unchanged
    bool lecture;
    float volume;
    bool crossfeed;
  };
  const Pas pas[] = {{nullptr, true, 1, false}, {"gauche", true, 1, false}, {"droite", false, 1, false},
                     {"side", false, 1, false}, {"stereo", true, 1, false},  {"mono", true, 0.5f, false},
                     {"stereo", true, 1, true}, {"gauche", true, 1, true},   {nullptr, true, 1, true},
                     {nullptr, true, 1, true}};
  std::vector<float> s;
  const char* mode = "stereo";
  bool crossfeed = false;
  for (const Pas& p : pas) {
    if (p.mode != nullptr) mode = p.mode;
    if (p.mode != nullptr || p.crossfeed != crossfeed) ecoute(mode, p.crossfeed);
    crossfeed = p.crossfeed;
    commun.lecture.store(p.lecture);
    commun.volume.store(p.volume);
    std::vector<float> t(240 * 2);
    rendre_tampon(a, commun, t.data(), t.size(), e);
    s.insert(s.end(), t.begin(), t.end());
  }
  // A 240-frame volume ramp of 0.5 and a 480-frame fade of 1 at once: below 0.01.
  for (std::size_t k : {0u, 1u}) EXPECT_LT(plus_grand_pas(s, k), 0.01f) << "canal " << k;
}

TEST(ChaineEcoute, LeCrossfeedRepartAvecDesLignesVides) {
  ChaineEcoute c = chaine(48000, 0, false, true);
  std::vector<float> s(2000, 0.8f);
  ecoute_traiter(c, s.data(), s.size(), 2);
  ecoute_regler(c, 0, 0, false, false);
  std::vector<float> t(2000, 0.0f);
  ecoute_traiter(c, t.data(), t.size(), 2);
  ecoute_regler(c, 0, 0, false, true);
  // Switched on again: the delay lines and filters start from zero, so silence stays silent.
  std::vector<float> u(200, 0.0f);
  ecoute_traiter(c, u.data(), u.size(), 2);
  for (float x : u) EXPECT_EQ(x, 0.0f);
}

TEST(ChaineEcoute, SixCanauxEtMono) {
  ChaineEcoute c = chaine(48000, 2, true, false, 0);  // gauche, -20 dB
  std::vector<float> s = {0.5f, 0.1f, 0.3f, 0.2f, -0.4f, 0.9f};
  ecoute_traiter(c, s.data(), s.size(), 6);
  EXPECT_FLOAT_EQ(s[0], 0.05f);
  EXPECT_FLOAT_EQ(s[1], 0.05f);
  EXPECT_FLOAT_EQ(s[2], 0.03f);
  EXPECT_FLOAT_EQ(s[5], 0.09f);
  ChaineEcoute m = chaine(48000, 5, false, true, 12);  // side and crossfeed do not apply to one channel
  std::vector<float> un = {0.1f, 0.5f, -0.01f};
  ecoute_traiter(m, un.data(), un.size(), 1);
  EXPECT_FLOAT_EQ(un[0], static_cast<float>(0.1 * std::pow(10.0, 0.6)));
  EXPECT_EQ(un[1], 1.0f);
  EXPECT_FLOAT_EQ(un[2], static_cast<float>(-0.01 * std::pow(10.0, 0.6)));
}

TEST(Multicanal, MatricesDesDispositions) {
  constexpr std::uint64_t k51 = 0x60F, k51_arriere = 0x3F, k71 = 0x63F, kQuad = 0x33;
  const float a = 0.70710677f;
  {
    const auto m = matrice_stereo(6, k51);
    const float s = 1 + 2 * a;
    const std::vector<float> g = {1 / s, 0, a / s, 0, a / s, 0};
    const std::vector<float> d = {0, 1 / s, a / s, 0, 0, a / s};
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(m[i], g[i]) << i;
      EXPECT_FLOAT_EQ(m[6 + i], d[i]) << i;
    }
    EXPECT_NEAR(m[0], 0.414f, 5e-4);
    EXPECT_NEAR(m[2], 0.293f, 5e-4);
  }
  {
    // Quad to stereo: each rear channel to its side, rows divided by 1.70710677.
    const auto m = matrice_remappage(4, 2, kQuad);
    EXPECT_FLOAT_EQ(m[0], 1 / (1 + a));
    EXPECT_FLOAT_EQ(m[2], a / (1 + a));
    EXPECT_FLOAT_EQ(m[4 + 3], a / (1 + a));
  }
  {
    // 7.1 to 5.1: the rear pair goes to the side pair, both present in the input.
    const auto m = matrice_remappage(8, 6, k71);
    const float s = 1 + a;
    // Output 4 is side left (bit 9); inputs: 4 rear left, 6 side left.
    EXPECT_FLOAT_EQ(m[4 * 8 + 4], a / s);
    EXPECT_FLOAT_EQ(m[4 * 8 + 6], 1 / s);
    EXPECT_FLOAT_EQ(m[0 * 8 + 0], 1 / s);
    EXPECT_FLOAT_EQ(m[3 * 8 + 3], 1 / s);
  }
  {
    const auto m = matrice_remappage(6, 1, k51_arriere);
    float somme = 0;
    for (float x : m) somme += x;
    EXPECT_NEAR(somme, 1.0f, 1e-6);
    EXPECT_EQ(m[3], 0.0f);
  }
  {
    // A six-channel file whose mask has four bits is read as 5.1 with side channels.
    EXPECT_EQ(matrice_stereo(6, 0x33), matrice_stereo(6, k51));
    std::vector<float> e = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, r;
    appliquer_matrice(matrice_stereo(6, k51), 6, 2, e, r);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FLOAT_EQ(r[0], a / (1 + 2 * a));
    EXPECT_FLOAT_EQ(r[1], a / (1 + 2 * a));
    EXPECT_FLOAT_EQ(r[2], 1 / (1 + 2 * a));
    EXPECT_FLOAT_EQ(r[3], 0);
  }
}

TEST(Multicanal, NomsDesCanaux) {
  using V = std::vector<std::string>;
  EXPECT_EQ(noms_canaux(6, 0x60F), (V{"L", "R", "C", "LFE", "Ls", "Rs"}));
  EXPECT_EQ(noms_canaux(6, 0x3F), (V{"L", "R", "C", "LFE", "Ls", "Rs"}));
  EXPECT_EQ(noms_canaux(8, 0x63F), (V{"L", "R", "C", "LFE", "Lb", "Rb", "Ls", "Rs"}));
  EXPECT_EQ(noms_canaux(1, 0), (V{"L"}));
  EXPECT_EQ(noms_canaux(6, 0xF), (V{"L", "R", "C", "LFE", "Ls", "Rs"}));
  EXPECT_EQ(masque_par_defaut(8), 0x63Fu);
  EXPECT_EQ(masque_par_defaut(30), (1u << 26) - 1);
}

TEST(Multicanal, VumetresDuCentreSeul) {
  vumetres_oublier();
  EXPECT_EQ(vumetres_json(vumetres_instantane(0)), R"({"noms":[],"cretes":[],"rms":[]})");
  std::vector<std::vector<float>> plans(6, std::vector<float>(4800, 0.0f));
  for (std::size_t i = 0; i < 4800; ++i) plans[2][i] = static_cast<float>(std::sin(2 * M_PI * 997 * i / 48000.0));
  plans[4][10] = NAN;  // a sample that is not a number counts as nothing
  vumetres_pousser(0, 0, 1.0, 2, 48000, plans, 6, 0x60F);
  const auto v = vumetres_instantane(2 * 4000);
  const auto j = nlohmann::json::parse(vumetres_json(v));
  ASSERT_EQ(j["noms"].size(), 6u);
  EXPECT_EQ(j["noms"][2], "C");
  EXPECT_NEAR(j["cretes"][2].get<double>(), 0.0, 0.05);
  EXPECT_NEAR(j["rms"][2].get<double>(), -3.01, 0.1);
  for (int k : {0, 1, 3, 4, 5}) {
    EXPECT_EQ(j["cretes"][k].get<double>(), -120.0) << k;
    EXPECT_EQ(j["rms"][k].get<double>(), -120.0) << k;
  }
  // A seek backwards: the windows ahead of the new position go as the first new one comes.
  std::vector<std::vector<float>> debut(6, std::vector<float>(480, 0.0f));
  vumetres_pousser(0, 0, 1.0, 2, 48000, debut, 6, 0x60F);
  const auto apres = nlohmann::json::parse(vumetres_json(vumetres_instantane(0)));
  ASSERT_EQ(apres["noms"].size(), 6u);
  EXPECT_EQ(apres["cretes"][2].get<double>(), -120.0) << "the windows of the old timeline are gone";
  // Heard well past the last window (a stereo track went on): no channel is answered.
  for (const auto& [entendue, noms] : {std::pair{2 * 480ull + 2 * 480 * 40, 6u}, std::pair{2 * 480ull + 2 * 480 * 60, 0u}}) {
    EXPECT_EQ(nlohmann::json::parse(vumetres_json(vumetres_instantane(entendue)))["noms"].size(), noms) << entendue;
  }
  vumetres_oublier();
}

TEST(GainNormalisation, LaRegleDesExemples) {
  struct Cas {
    double cible, lufs, crete, gain;
  };
  for (const Cas& c : {Cas{-18, -10, 0, -8}, {-18, -10, -30, -8}, {-18, -25, -3, 2}, {-14, -40, -30, 12},
                       {-18, -20, 0.5, 0}, {-18, -20, -INFINITY, 2}, {-18, -40, -INFINITY, 12},
                       {-18, -18.004, -10, 0}, {-18, -18.125, -10, 0.13}}) {
    EXPECT_DOUBLE_EQ(gain_vers_cible(c.cible, c.lufs, c.crete), c.gain) << c.lufs << " " << c.crete;
  }
  ReglagesNormalisation r;
  EXPECT_TRUE(gain_normalisation(r, nullptr, "/a.flac", 2).avec_gain) << "off: 0 dB for every track";
  EXPECT_EQ(gain_normalisation(r, nullptr, "/a.flac", 2).gain_db, 0);
  r.actif = true;
  const ResultatGain sans = gain_normalisation(r, nullptr, "/a.flac", 2);
  EXPECT_FALSE(sans.avec_gain);
  EXPECT_TRUE(sans.reessayer);
  moteur_normalisation(r, std::nullopt, false, -40, false);
  EXPECT_EQ(r.cible.load(), -30);
  moteur_normalisation(r, std::nullopt, false, -2, false);
  EXPECT_EQ(r.cible.load(), -5);
  moteur_normalisation(r, std::nullopt, false, NAN, false);
  EXPECT_EQ(r.cible.load(), -18);
}

// Which entries of a timeline get one of the table's eight slots: the heard one and up to
// seven after it, however many follow (taking the last eight would drop the heard track).
TEST(SegmentsGain, LaPisteEntendueGardeSaPlace) {
  ListeSegments douze;
  for (std::uint64_t i = 0; i < 12; ++i) douze.emplace_back(1000 * i, "/m/" + std::to_string(i) + ".flac");
  struct Cas {
    const char* nom;
    std::uint64_t lecture;
    std::size_t premier, fin;
  };
  for (const Cas& c : {Cas{"the first of twelve heard", 500, 0, 8}, {"on a start", 3000, 3, 11},
                       {"just before a start", 2999, 2, 10}, {"the last one heard", 99999, 11, 12}}) {
    EXPECT_EQ(entrees_publiees(douze, c.lecture), std::make_pair(c.premier, c.fin)) << c.nom;
  }
  EXPECT_EQ(entrees_publiees({{0, std::nullopt}, {4096, "/m/a.flac"}}, 0), std::make_pair(std::size_t{0}, std::size_t{2}));
  EXPECT_EQ(entrees_publiees({}, 0), std::make_pair(std::size_t{0}, std::size_t{0}));
}

// The render step over a ring position: a table of two tracks, the second starting
// mid-block, its gain taking effect on its first sample.
TEST(SegmentsGain, LeGainDuneNouvellePisteCommenceSurSonPremierEchantillon) {
  MoteurCommun c;
  AnneauSortie a(48000, 2);
  EtatRendu e = etat_rendu_nouveau(a, c);
  {
    std::lock_guard v(c.normalisation.verrou_table);
    c.normalisation.table.anneau = a.numero;
    c.normalisation.table.nombre = 2;
    c.normalisation.table.segments[0] = {0, -6.0, 1};
    c.normalisation.table.segments[1] = {1000, 0.0, 0};
  }
  c.normalisation.generation_table = 1;
  std::vector<float> t(2048, 0.5f);
  traiter_bloc(c, t.data(), t.size(), 2, 0, e);
  EXPECT_FLOAT_EQ(t[0], static_cast<float>(0.5 * std::pow(10.0, -0.3)));
  EXPECT_FLOAT_EQ(t[999], static_cast<float>(0.5 * std::pow(10.0, -0.3)));
  EXPECT_FLOAT_EQ(t[1000], 0.5f);
  EXPECT_EQ(c.normalisation.etat_applique.load(), 0);
  // The measurement arrives: the same segment's gain glides over 0.3 s instead of jumping.
  {
    std::lock_guard v(c.normalisation.verrou_table);
    c.normalisation.table.segments[1].gain = -6.0;
    c.normalisation.table.segments[1].etat = 1;
  }
  c.normalisation.generation_table = 2;
  std::vector<float> u(2048, 0.5f);
  traiter_bloc(c, u.data(), u.size(), 2, 2048, e);
  EXPECT_LT(u[0], 0.5f);
  EXPECT_GT(u[2046], static_cast<float>(0.5 * std::pow(10.0, -0.3)) + 0.01f);
  EXPECT_EQ(e.chaine.normalisation.reste, 14400u - 1024u);
  EXPECT_EQ(c.normalisation.gain_applique.load(), -6.0);
  EXPECT_EQ(c.normalisation.etat_applique.load(), 1);
  // A table for another ring does not apply.
  {
    std::lock_guard v(c.normalisation.verrou_table);
    c.normalisation.table.anneau = a.numero + 1000;
  }
  c.normalisation.generation_table = 3;
  EtatRendu f = etat_rendu_nouveau(a, c);
  std::vector<float> w(64, 0.25f);
  traiter_bloc(c, w.data(), w.size(), 2, 0, f);
  for (float x : w) EXPECT_EQ(x, 0.25f);
}

}  // namespace moteur_ecoute_test
}  // namespace
}  // namespace ulma
