// The listening side heard on the null sink's monitor through the test driver: the
// monitoring modes and the volume, "mono" and "mid" equal bit for bit, the cross-fade of a mode change, the 5.1 down-mix
// coefficients, the per-channel meters of a tone in the centre only, and loudness
// normalisation of a track and of an album.
// Skips when there is no sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outils_pilote.h"
#include "outils_signaux.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using ulma::essais::Enregistrement;
using ulma::essais::Pilote;

constexpr std::uint32_t kFreq = 44100;  // the null sink's rate: nothing is resampled
const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "ecoute";

bool serveur_present() { return std::system("pactl info >/dev/null 2>&1") == 0; }

template <class F>
Json attendre_que(Pilote& p, F condition, double s = 30) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
  Json e = p.etat();
  while (!condition(e) && std::chrono::steady_clock::now() < fin) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e = p.etat();
  }
  return e;
}

// Plays `chemin` from its start to `jusqua` seconds heard (or its end), recording the
// monitor until what the server held has played out; the recording from the first sound
// on. A loaded machine may make the sound server drop part of the stream, which leaves
// less sound recorded than was heard (unless the play is `muet`): such a take is played
// again, at most three takes in all; the checks then judge the last.
std::vector<float> jouer(Pilote& p, const fs::path& chemin, double jusqua, bool muet = false) {
  const fs::path brut = kDossier / (chemin.stem().string() + ".f32");
  std::vector<float> v;
  for (int prise = 0; prise < 3; ++prise) {
    Enregistrement rec(brut, kFreq);
    EXPECT_TRUE(p.appeler("moteur_charger", {{"chemin", chemin.string()}}).contains("ok"));
    EXPECT_TRUE(p.appeler("moteur_lire").contains("ok"));
    const Json e = attendre_que(p, [&](const Json& e) { return e["position"].get<double>() >= jusqua || e["fini"]; });
    EXPECT_GE(e["position"].get<double>(), jusqua) << "la lecture n'avance pas";
    p.appeler("moteur_arreter");
    const bool entier = rec.attendre_silence(0.3, muet ? 0 : jusqua - 0.05);
    v = rec.arreter();
    if (entier) break;
    std::printf("prise %d rejouée : moins de son enregistré qu'entendu\n", prise + 1);
  }
  std::size_t debut = 0;
  while (debut < v.size() && std::fabs(v[debut]) < 1e-3) ++debut;
  debut -= debut % 2;
  return {v.begin() + static_cast<std::ptrdiff_t>(debut), v.end()};
}

struct Niveaux {
  float gauche = 0, droite = 0, ecart = 0;  // peaks, and the largest |L - R|
};

// Peaks over the frames [de, a) of a stereo recording.
Niveaux niveaux(const std::vector<float>& v, double de_s, double a_s) {
  Niveaux n;
  const std::size_t de = static_cast<std::size_t>(de_s * kFreq), a = static_cast<std::size_t>(a_s * kFreq);
  EXPECT_LE(2 * a, v.size()) << "enregistrement trop court";
  for (std::size_t i = de; i < a && 2 * i + 1 < v.size(); ++i) {
    n.gauche = std::max(n.gauche, std::fabs(v[2 * i]));
    n.droite = std::max(n.droite, std::fabs(v[2 * i + 1]));
    n.ecart = std::max(n.ecart, std::fabs(v[2 * i] - v[2 * i + 1]));
  }
  return n;
}

class EcouteEntendue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
    fs::create_directories(kDossier);
    // The driver keeps its loudness cache here, away from the user's.
    donnees_ = kDossier / ("donnees-" + std::to_string(getpid()));
    fs::remove_all(donnees_);
    setenv("XDG_DATA_HOME", donnees_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(donnees_); }
  fs::path donnees_;
};

TEST_F(EcouteEntendue, LesModesEtLeVolume) {
  // Left: a 997 Hz sine at 0.5; right: silent.
  const fs::path f = kDossier / "gauche_seule.wav";
  ulma::essais::ecrire_wav(f, kFreq, 2, 0x3, ulma::essais::sinus(kFreq, 2, 2, {20 * std::log10(0.5), -INFINITY}));
  struct Cas {
    const char* mode;
    float volume;
    float gauche, droite;
    bool egales;
  };
  Pilote p;
  for (const Cas& c : {Cas{"gauche", 1, 0.5f, 0.5f, true}, {"mono", 1, 0.25f, 0.25f, true},
                       {"mid", 1, 0.25f, 0.25f, true}, {"side", 1, 0.25f, 0.25f, true},
                       {"droite", 1, 0.0f, 0.0f, true}, {"stereo", 0.25f, 0.125f, 0.0f, false}}) {
    ASSERT_TRUE(p.appeler("moteur_ecoute", {{"mode", c.mode}, {"attenuation", false}, {"crossfeed", false}, {"gain", 0}})
                    .contains("ok"));
    ASSERT_TRUE(p.appeler("moteur_volume", {{"v", c.volume}}).contains("ok"));
    if (c.gauche == 0 && c.droite == 0) {
      // Nothing to hear: the heard channel is silent; played to its end all the same.
      const std::vector<float> v = jouer(p, f, 1.2, true);
      float pic = 0;
      for (float x : v) pic = std::max(pic, std::fabs(x));
      EXPECT_LT(pic, 1e-3) << c.mode;
      continue;
    }
    const std::vector<float> v = jouer(p, f, 1.2);
    const Niveaux n = niveaux(v, 0.2, 0.9);
    EXPECT_NEAR(n.gauche, c.gauche, 0.01) << c.mode;
    EXPECT_NEAR(n.droite, c.droite, 0.01) << c.mode;
    if (c.egales) {
      EXPECT_EQ(n.ecart, 0.0f) << c.mode << ": both channels carry the same samples";
    }
  }
}

// A null sink of 32-bit floats at the test's rate, of this test alone: the shared sink
// mixes in 16 bits, which would hide a difference below its step. While it lives its
// monitor is the one `Enregistrement` records.
class PuitsFlottant {
 public:
  PuitsFlottant() : nom_("ulma_f32_" + std::to_string(getpid())), description_("UlmaF32-" + std::to_string(getpid())) {
    const std::string c = "pactl load-module module-null-sink sink_name=" + nom_ + " format=float32le rate=" +
                          std::to_string(kFreq) + " channels=2 sink_properties=device.description=" + description_;
    if (FILE* o = popen(c.c_str(), "r")) {
      char t[32] = {};
      if (fgets(t, sizeof t, o) != nullptr) module_ = std::string(t).substr(0, std::string(t).find('\n'));
      pclose(o);
    }
    if (const char* v = std::getenv("ULMA_PULSE_SINK")) ancien_ = v;
    setenv("ULMA_PULSE_SINK", nom_.c_str(), 1);
  }
  ~PuitsFlottant() {
    if (ancien_) setenv("ULMA_PULSE_SINK", ancien_->c_str(), 1);
    else unsetenv("ULMA_PULSE_SINK");
    if (!module_.empty()) (void)std::system(("pactl unload-module " + module_).c_str());
  }
  PuitsFlottant(const PuitsFlottant&) = delete;
  PuitsFlottant& operator=(const PuitsFlottant&) = delete;
  bool pret() const { return !module_.empty(); }
  const std::string& description() const { return description_; }

 private:
  std::string nom_, description_, module_;
  std::optional<std::string> ancien_;
};

// "mono" and "mid" are one mix, (L + R) / 2 in both channels: the two plays of a file
// whose channels differ, heard on the monitor of a sink of 32-bit floats (the program's
// own output format, mixed from one stream at unity gain), are the same samples bit for
// bit once aligned.
TEST_F(EcouteEntendue, MonoEgaleMidAuBitPres) {
  // Left: 997 Hz at 0.5; right: 440 Hz at 0.3.
  const std::size_t images = 2 * kFreq;
  std::vector<float> e(2 * images);
  for (std::size_t i = 0; i < images; ++i) {
    const double t = static_cast<double>(i) / kFreq;
    e[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 997.0 * t));
    e[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * t));
  }
  const fs::path f = kDossier / "deux_sinus.wav";
  ulma::essais::ecrire_wav(f, kFreq, 2, 0x3, e);
  PuitsFlottant puits;
  ASSERT_TRUE(puits.pret()) << "no sink of 32-bit floats";
  Pilote p;
  ASSERT_EQ(p.appeler("moteur_choisir_sortie", {{"nom", puits.description()}})["ok"]["choix"], puits.description());
  ASSERT_TRUE(p.appeler("moteur_volume", {{"v", 1}}).contains("ok"));
  std::vector<float> prises[2];
  const char* modes[2] = {"mono", "mid"};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(p.appeler("moteur_ecoute", {{"mode", modes[k]}, {"attenuation", false}, {"crossfeed", false}, {"gain", 0}})
                    .contains("ok"));
    prises[k] = jouer(p, f, 1.5);
    EXPECT_EQ(p.etat()["sortie"], puits.description());
    const Niveaux n = niveaux(prises[k], 0.2, 1.2);
    EXPECT_EQ(n.ecart, 0.0f) << modes[k] << ": both channels carry the mix";
    // (L + R) / 2 of these two sines peaks near 0.4, neither channel alone.
    EXPECT_GT(n.gauche, 0.35f) << modes[k];
    EXPECT_LT(n.gauche, 0.41f) << modes[k];
  }
  // The start of a take may differ by what the server let through: the offset (within
  // 0.1 s) at which a 50 ms stretch of the mid take comes closest to the mono take aligns
  // them; the comparison is then exact.
  const std::vector<float>& a = prises[0];
  const std::vector<float>& b = prises[1];
  const std::size_t de = kFreq / 5, fenetre = kFreq / 20, a_fin = 6 * kFreq / 5;
  const auto marge = static_cast<std::ptrdiff_t>(kFreq / 10);
  ASSERT_GE(a.size(), 2 * a_fin);
  ASSERT_GE(b.size(), 2 * (a_fin + kFreq / 10));
  std::ptrdiff_t decalage = 0;
  double meilleur = INFINITY;
  for (std::ptrdiff_t d = -marge; d <= marge; ++d) {
    double somme = 0;
    for (std::size_t i = de; i < de + fenetre && somme < meilleur; ++i) {
      somme += std::fabs(a[2 * i] - b[2 * static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + d)]);
    }
    if (somme < meilleur) meilleur = somme, decalage = d;
  }
  ASSERT_LT(meilleur / static_cast<double>(fenetre), 1e-3) << "the two takes do not line up within 0.1 s";
  std::size_t differents = 0, premier = 0;
  float ecart = 0;
  for (std::size_t i = de; i < a_fin; ++i) {
    for (std::size_t c = 0; c < 2; ++c) {
      const float x = a[2 * i + c], y = b[2 * static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + decalage) + c];
      if (std::memcmp(&x, &y, sizeof x) != 0) {
        if (differents++ == 0) premier = i;
        ecart = std::max(ecart, std::fabs(x - y));
      }
    }
  }
  EXPECT_EQ(differents, 0u) << "from frame " << premier << " on, by up to " << ecart << " (offset " << decalage << ")";
}

// The first frame heard of each playback, told by a file whose samples count their own
// position: a constant level rising by a step per frame. One recording spans three
// plays; each after the first starts on the stream the previous one left idle (corked
// once its silence played out). The first play of a driver is not judged: a new
// stream's first sound is mixed in by the sound server rewinding what it already
// rendered, and the monitor then misses a varying part of its start (the sound the
// program rendered holds it whole).
TEST_F(EcouteEntendue, LeDebutDuneLectureEstEntendu) {
  const std::size_t images = 2 * kFreq;
  std::vector<float> e(2 * images);
  for (std::size_t i = 0; i < images; ++i) e[2 * i] = e[2 * i + 1] = 0.1f + 0.8f * static_cast<float>(i) / images;
  const fs::path f = kDossier / "rampe_positions.wav";
  ulma::essais::ecrire_wav(f, kFreq, 2, 0x3, e);
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_volume", {{"v", 1}}).contains("ok"));
  std::vector<float> v;
  {
    Enregistrement rec(kDossier / "rampe_positions.f32", kFreq);
    for (int lecture = 0; lecture < 3; ++lecture) {
      ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
      ASSERT_TRUE(p.appeler("moteur_lire").contains("ok"));
      const Json etat = attendre_que(p, [](const Json& e) { return e["position"].get<double>() >= 0.5 || e["fini"]; });
      ASSERT_GE(etat["position"].get<double>(), 0.5);
      p.appeler("moteur_arreter");
      rec.attendre_silence(0.6);
    }
    v = rec.arreter();
  }
  // The takes: sound separated by more than 0.3 s of silence.
  std::vector<std::size_t> debuts;
  std::size_t muet = kFreq;
  for (std::size_t i = 0; 2 * i < v.size(); ++i) {
    if (std::fabs(v[2 * i]) < 1e-3f) {
      ++muet;
      continue;
    }
    if (muet > 3 * kFreq / 10) debuts.push_back(i);
    muet = 0;
  }
  ASSERT_EQ(debuts.size(), 3u) << "trois prises attendues";
  // The sound starts with a 10 ms fade-in; past it, the recorded level names the frame.
  const std::size_t apres = kFreq / 20;
  for (std::size_t k = 1; k < 3; ++k) {
    const std::size_t i = debuts[k] + apres;
    ASSERT_LT(2 * i + 1, v.size());
    const double image = (v[2 * i] - 0.1) / 0.8 * static_cast<double>(images);
    EXPECT_NEAR(image, static_cast<double>(apres), kFreq / 1000.0)
        << "lecture " << k << " : " << (image - static_cast<double>(apres)) * 1000 / kFreq
        << " ms du début ne sont pas entendues";
  }
}

// A pause fades the sound out over about 10 ms, and that fade is heard before the stream
// goes quiet: the sound does not stop on a full-level sample.
TEST_F(EcouteEntendue, LeFonduDePauseEstEntendu) {
  const fs::path f = kDossier / "sinus_pause.wav";
  ulma::essais::ecrire_wav(f, kFreq, 2, 0x3, ulma::essais::sinus(kFreq, 2, 4, {20 * std::log10(0.5), 20 * std::log10(0.5)}));
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_volume", {{"v", 1}}).contains("ok"));
  for (int prise = 0; prise < 2; ++prise) {
    std::vector<float> v;
    {
      Enregistrement rec(kDossier / "sinus_pause.f32", kFreq);
      ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
      ASSERT_TRUE(p.appeler("moteur_lire").contains("ok"));
      const Json e = attendre_que(p, [](const Json& e) { return e["position"].get<double>() >= 1.0 || e["fini"]; });
      ASSERT_GE(e["position"].get<double>(), 1.0);
      ASSERT_TRUE(p.appeler("moteur_pause").contains("ok"));
      rec.attendre_silence(0.5, 0.9);
      v = rec.arreter();
    }
    std::size_t fin = v.size() / 2;
    while (fin > 0 && std::fabs(v[2 * (fin - 1)]) < 1e-3f) --fin;
    ASSERT_GT(fin, kFreq / 2) << "rien d'entendu";
    auto pic = [&](std::size_t de, std::size_t a) {
      float m = 0;
      for (std::size_t i = de; i < a; ++i) m = std::max(m, std::fabs(v[2 * i]));
      return m;
    };
    const std::size_t deux_ms = kFreq / 500, dix_ms = kFreq / 100;
    EXPECT_NEAR(pic(fin - 3 * dix_ms, fin - 2 * dix_ms), 0.5f, 0.01f) << "prise " << prise << " : le son avant la pause";
    EXPECT_LT(pic(fin - deux_ms, fin), 0.15f) << "prise " << prise << " : le son s'arrête sans fondu";
    EXPECT_LT(pic(fin - dix_ms / 2 - deux_ms / 2, fin - dix_ms / 2 + deux_ms / 2), 0.35f)
        << "prise " << prise << " : à mi-fondu";
    p.appeler("moteur_arreter");
  }
}

TEST_F(EcouteEntendue, UnChangementDeModeSeFondSansClic) {
  // Constant levels, left +0.5 and right -0.5: a mode change moves a channel by a whole
  // unit, which the 10 ms cross-fade spreads over about 441 frames (a step of 1/441).
  const std::size_t images = 3 * kFreq;
  std::vector<float> e(2 * images);
  for (std::size_t i = 0; i < images; ++i) {
    e[2 * i] = 0.5f;
    e[2 * i + 1] = -0.5f;
  }
  const fs::path f = kDossier / "niveaux_constants.wav";
  ulma::essais::ecrire_wav(f, kFreq, 2, 0x3, e);
  Pilote p;
  auto ecoute = [&](const char* mode) {
    return p.appeler("moteur_ecoute", {{"mode", mode}, {"attenuation", false}, {"crossfeed", false}, {"gain", 0}})
        .contains("ok");
  };
  ASSERT_TRUE(p.appeler("moteur_volume", {{"v", 1}}).contains("ok"));
  // As in jouer(): a take the server dropped part of is played again.
  std::vector<float> v;
  for (int prise = 0; prise < 3; ++prise) {
    Enregistrement rec(kDossier / "niveaux_constants.f32", kFreq);
    ASSERT_TRUE(ecoute("stereo"));
    ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
    ASSERT_TRUE(p.appeler("moteur_lire").contains("ok"));
    // stereo (+,-) → gauche (+,+) → droite (-,-) → stereo (+,-), half a second apart.
    const double changements[] = {0.4, 0.9, 1.4}, fin = 1.9;
    const char* modes[] = {"gauche", "droite", "stereo"};
    for (int k = 0; k < 4; ++k) {
      const double a = k < 3 ? changements[k] : fin;
      const Json etat = attendre_que(p, [&](const Json& e) { return e["position"].get<double>() >= a || e["fini"]; });
      EXPECT_GE(etat["position"].get<double>(), a) << "la lecture n'avance pas";
      if (k < 3) {
        EXPECT_TRUE(ecoute(modes[k])) << modes[k];
      }
    }
    p.appeler("moteur_arreter");
    const bool entier = rec.attendre_silence(0.3, fin - 0.05);
    v = rec.arreter();
    // A gap inside the sound (a late engine on a loaded machine makes the server wait, and
    // the monitor records that wait as silence) says nothing of the fade: played again.
    std::size_t premier = v.size() / 2, dernier = 0, muets = 0, plus_long = 0;
    for (std::size_t i = 0; i < v.size() / 2; ++i)
      if (std::fabs(v[2 * i]) > 1e-4f || std::fabs(v[2 * i + 1]) > 1e-4f) {
        premier = std::min(premier, i);
        dernier = i;
      }
    for (std::size_t i = premier; i < dernier; ++i) {
      muets = std::fabs(v[2 * i]) < 1e-4f && std::fabs(v[2 * i + 1]) < 1e-4f ? muets + 1 : 0;
      plus_long = std::max(plus_long, muets);
    }
    if (entier && plus_long < 8) break;
    std::printf("prise %d rejouée : %s\n", prise + 1, entier ? "un silence au milieu du son" : "moins de son enregistré qu'entendu");
  }
  // Per channel: the steady levels heard (+1, -1, or 0 for silence) and, between two
  // opposite levels, the passage: its length in frames and its largest step.
  struct Passage {
    std::size_t images;
    float pas;
  };
  const std::size_t n = v.size() / 2;
  for (std::size_t canal : {0u, 1u}) {
    auto niveau = [&](std::size_t i) {
      const float x = v[2 * i + canal];
      if (std::fabs(x - 0.5f) < 0.005f) return 1;
      if (std::fabs(x + 0.5f) < 0.005f) return -1;
      // Silence lasts; a passage may cross zero on one frame.
      bool muet = true;
      for (std::size_t k = i; k < std::min(n, i + 8); ++k) muet = muet && std::fabs(v[2 * k + canal]) < 1e-4f;
      return muet ? 0 : 2;  // 2: between levels
    };
    std::vector<int> niveaux_entendus;
    std::vector<Passage> passages;
    int dernier = 0;
    std::size_t fin_dernier = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int l = niveau(i);
      if (l == 2) continue;
      if (l != 0 && l != dernier) {
        niveaux_entendus.push_back(l);
        if (dernier == -l) {
          float pas = 0;
          for (std::size_t k = fin_dernier; k < i; ++k) pas = std::max(pas, std::fabs(v[2 * (k + 1) + canal] - v[2 * k + canal]));
          passages.push_back({i - fin_dernier - 1, pas});
        }
      }
      dernier = l;
      fin_dernier = i;
    }
    const std::vector<int> attendus = canal == 0 ? std::vector<int>{1, -1, 1} : std::vector<int>{-1, 1, -1};
    ASSERT_EQ(niveaux_entendus, attendus) << "canal " << canal;
    ASSERT_EQ(passages.size(), 2u) << "canal " << canal << " : un silence au moment du changement";
    for (const Passage& q : passages) {
      // 441 frames, less the ends within 0.005 of a level; loosely 5 to 20 ms.
      EXPECT_GE(q.images, kFreq / 200) << "canal " << canal;
      EXPECT_LE(q.images, kFreq / 50) << "canal " << canal;
      EXPECT_LT(q.pas, 0.01f) << "canal " << canal << " : un clic (un changement sans fondu fait un pas de 1)";
    }
  }
}

TEST_F(EcouteEntendue, LeDownmix51SuitSesCoefficients) {
  // One second each: C, L, Ls, LFE, Rs, each a 997 Hz sine at 0.5.
  const std::vector<int> canaux = {2, 0, 4, 3, 5};
  std::vector<float> e;
  for (int k : canaux) {
    std::vector<double> db(6, -INFINITY);
    db[static_cast<std::size_t>(k)] = 20 * std::log10(0.5);
    const auto s = ulma::essais::sinus(kFreq, 6, 1, db);
    e.insert(e.end(), s.begin(), s.end());
  }
  const fs::path f = kDossier / "tours_51.wav";
  ulma::essais::ecrire_wav(f, kFreq, 6, 0x60F, e);
  Pilote p;
  const std::vector<float> v = jouer(p, f, 5.0);
  const float a = 0.70710677f, s = 1 + 2 * a, front = 0.5f / s, autre = 0.5f * a / s;
  struct Attendu {
    float gauche, droite;
  };
  const Attendu attendus[] = {{autre, autre}, {front, 0}, {autre, 0}, {0, 0}, {0, autre}};
  for (std::size_t i = 0; i < 5; ++i) {
    const Niveaux n = niveaux(v, static_cast<double>(i) + 0.25, static_cast<double>(i) + 0.75);
    EXPECT_NEAR(n.gauche, attendus[i].gauche, 0.003) << "segment " << i;
    EXPECT_NEAR(n.droite, attendus[i].droite, 0.003) << "segment " << i;
  }
}

TEST_F(EcouteEntendue, LesVumetresDuCentreSeul) {
  const fs::path f = kDossier / "centre_seul.wav";
  ulma::essais::ecrire_wav(f, kFreq, 6, 0x60F, ulma::essais::sinus(kFreq, 6, 4, {-INFINITY, -INFINITY, 0, -INFINITY, -INFINITY, -INFINITY}));
  Pilote p;
  EXPECT_EQ(p.appeler("moteur_canaux")["ok"], Json::parse(R"({"noms":[],"cretes":[],"rms":[]})"));
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
  ASSERT_TRUE(p.appeler("moteur_lire").contains("ok"));
  attendre_que(p, [](const Json& e) { return e["position"].get<double>() > 0.5; });
  Json v = p.appeler("moteur_canaux")["ok"];
  ASSERT_EQ(v["noms"], Json::parse(R"(["L","R","C","LFE","Ls","Rs"])")) << v.dump();
  EXPECT_NEAR(v["cretes"][2].get<double>(), 0.0, 0.1);
  // A 10 ms window holds no whole number of periods: the RMS of one is within 0.25 dB.
  EXPECT_NEAR(v["rms"][2].get<double>(), -3.01, 0.25);
  for (int k : {0, 1, 3, 4, 5}) {
    EXPECT_EQ(v["cretes"][k].get<double>(), -120.0) << k;
    EXPECT_EQ(v["rms"][k].get<double>(), -120.0) << k;
  }
  // Stopped, nothing is heard: no levels are left standing.
  ASSERT_TRUE(p.appeler("moteur_arreter").contains("ok"));
  EXPECT_EQ(p.appeler("moteur_canaux")["ok"], Json::parse(R"({"noms":[],"cretes":[],"rms":[]})"));
}

TEST_F(EcouteEntendue, LaNormalisationDunePisteEtDunAlbum) {
  const fs::path faible = kDossier / "moins30.wav", fort = kDossier / "moins20.wav";
  ulma::essais::ecrire_wav(faible, kFreq, 2, 0x3, ulma::essais::sinus(kFreq, 2, 3, {-30, -30}));
  ulma::essais::ecrire_wav(fort, kFreq, 2, 0x3, ulma::essais::sinus(kFreq, 2, 3, {-20, -20}));
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_normalisation", {{"actif", true}, {"cible", -18}, {"album", false}}).contains("ok"));
  // -30 LUFS toward -18: a boost of 12 dB (the peak, -30 dBTP, allows 29), heard at -18 dBFS.
  const std::vector<float> v = jouer(p, faible, 1.5);
  const Niveaux n = niveaux(v, 0.2, 1.2);
  EXPECT_NEAR(20 * std::log10(n.gauche), -18.0, 0.1);
  EXPECT_NEAR(20 * std::log10(n.droite), -18.0, 0.1);
  Json e = p.etat();
  EXPECT_EQ(e["normalisation"], 12.0) << e.dump();
  EXPECT_EQ(e["norm_attente"], false);
  // Album mode: the two files' histograms merged, about -22.6 LUFS, so +4.6 dB for both
  // instead of +2 dB for the louder one alone.
  ASSERT_TRUE(p.appeler("moteur_normalisation", {{"actif", true}, {"cible", -18}, {"album", true}}).contains("ok"));
  ASSERT_TRUE(p.appeler("moteur_album", {{"chemins", {fort.string(), faible.string()}}}).contains("ok"));
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", fort.string()}}).contains("ok"));
  const double album = 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -3.0)) / 2);
  e = attendre_que(p, [&](const Json& e) {
    return e["normalisation"].is_number() && std::fabs(e["normalisation"].get<double>() - (-18 - album)) < 0.15;
  });
  EXPECT_NEAR(e["normalisation"].is_number() ? e["normalisation"].get<double>() : 99, -18 - album, 0.15) << e.dump();
  // Off: every track at 0 dB.
  ASSERT_TRUE(p.appeler("moteur_normalisation", {{"actif", false}, {"cible", -18}, {"album", true}}).contains("ok"));
  e = attendre_que(p, [](const Json& e) { return e["normalisation"].is_null() && !e["norm_attente"].get<bool>(); });
  EXPECT_TRUE(e["normalisation"].is_null()) << e.dump();
}

}  // namespace
