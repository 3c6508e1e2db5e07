// The engine end to end through the test driver: loads and refusals, what is heard on
// the null sink's monitor after a seek and at half speed, the loss of a device, the event
// wait, the peaks and the recording tap. Tests that need a sound server skip when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commun/base64.h"
#include "outils_pilote.h"

namespace {
namespace moteur_pilote_test {

extern char** environ;

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "moteur";

int executer(const std::string& commande) { return std::system((commande + " >/dev/null 2>&1").c_str()); }

bool serveur_present() { return executer("pactl info") == 0; }

std::string sinus(const std::string& nom, int freq, double secondes, const std::string& options) {
  const fs::path p = kDossier / nom;
  if (!fs::exists(p)) {
    fs::create_directories(kDossier);
    EXPECT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=1000:sample_rate=" + std::to_string(freq) +
                       ":duration=" + std::to_string(secondes) + "' -af volume=4 -ac 2 " + options + " '" +
                       p.string() + "'"),
              0);
  }
  return p.string();
}

using ulma::essais::Pilote;

void attendre_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Polls the driver's snapshot until `condition` holds, at most `s` seconds (generous: a
// sanitizer build on a loaded machine is slow). Returns the last snapshot.
template <class F>
Json attendre_que(Pilote& p, F condition, double s = 20) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
  Json e = p.etat();
  while (!condition(e) && std::chrono::steady_clock::now() < fin) {
    attendre_s(0.02);
    e = p.etat();
  }
  return e;
}

// Waits until the heard position moves (a fresh null sink starts late).
void attendre_depart(Pilote& p) {
  const double avant = p.etat()["position"];
  const Json e = attendre_que(p, [&](const Json& e) { return e["position"].get<double>() != avant; });
  EXPECT_NE(e["position"].get<double>(), avant) << "la lecture ne démarre pas";
}

using ulma::essais::Enregistrement;

// The left channel from the first sound on.
std::vector<float> apres_silence(const std::vector<float>& stereo, std::size_t& debut) {
  std::vector<float> g;
  debut = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    if (g.empty() && std::fabs(stereo[i]) < 2e-4) continue;
    if (g.empty()) debut = i / 2;
    g.push_back(stereo[i]);
  }
  return g;
}

}  // namespace

TEST(MoteurPilote, AttenteEtCretesSansServeur) {
  Pilote p;
  const std::uint64_t e = p.etat()["evenement"];
  auto r = p.appeler("moteur_attendre", {{"vu", e + 1}, {"ms", 60000}});
  EXPECT_EQ(r["ok"]["evenement"], e);
  r = p.appeler("moteur_attendre", {{"vu", e}, {"ms", 0}});
  EXPECT_EQ(r["ok"]["position"], 0.0);
  EXPECT_TRUE(r["ok"]["chemin"].is_null());
  const std::string f = sinus("court.flac", 44100, 1.0, "");
  r = p.appeler("moteur_cretes", {{"chemin", f}, {"n", 0}});
  ASSERT_TRUE(r.contains("binaire")) << r.dump();
  EXPECT_EQ(r["binaire"].get<std::string>().size(), 44u);  // 32 bytes in base64
  r = p.appeler("moteur_cretes", {{"chemin", f}, {"n", 100000}});
  EXPECT_EQ(r["binaire"].get<std::string>().size(), (16u + 16u * 65536u + 2) / 3 * 4);
  r = p.appeler("moteur_cretes", {{"chemin", (kDossier / "absent.flac").string()}, {"n", 10}});
  EXPECT_EQ(r["erreur"], "Impossible d'ouvrir « absent.flac » : No such file or directory");
  EXPECT_EQ(p.appeler("moteur_lire")["erreur"], "Aucun morceau chargé.");
  EXPECT_EQ(p.appeler("moteur_vitesse", {{"v", 0}})["erreur"], "Vitesse invalide.");
  EXPECT_EQ(p.appeler("moteur_mode", {{"mode", "Exclusif"}})["erreur"], "Mode de sortie inconnu : « Exclusif ».");
  EXPECT_EQ(p.appeler("moteur_charger", {{"chemin", "/etc/hostname.txt"}})["erreur"],
            "Ce fichier n'est pas un fichier audio.");
}

TEST(MoteurPilote, ChargementsEtRefus) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  fs::create_directories(kDossier / "x.flac");
  std::ofstream(kDossier / "vide.wav");
  {
    std::ofstream o(kDossier / "bruit.mp3", std::ios::binary);
    std::uint32_t g = 7;
    for (int i = 0; i < 50000; ++i) o.put(static_cast<char>((g = g * 1103515245u + 12345u) >> 24));
  }
  const struct {
    std::string chemin;
    Json attendu;  // InfoMorceau without the duration, or the error text
  } cas[] = {
      {sinus("a.flac", 44100, 5, ""), {{"freq", 44100}, {"canaux", 2}}},
      {sinus("a.mp3", 48000, 5, "-c:a libmp3lame -write_xing 0"), {{"freq", 48000}, {"canaux", 2}}},
      {sinus("a.ogg", 44100, 5, "-c:a libvorbis"), {{"freq", 44100}, {"canaux", 2}}},
      {sinus("a.m4a", 44100, 5, "-c:a aac"), {{"freq", 44100}, {"canaux", 2}}},
      {sinus("alac.m4a", 44100, 5, "-c:a alac"), {{"freq", 44100}, {"canaux", 2}}},
      {sinus("a.aiff", 22050, 5, ""), {{"freq", 22050}, {"canaux", 2}}},
      {(kDossier / "notes.txt").string(), "Ce fichier n'est pas un fichier audio."},
      {(kDossier / "vide.wav").string(), "Format non pris en charge : « vide.wav »"},
      {(kDossier / "bruit.mp3").string(), "Format non pris en charge : « bruit.mp3 »"},
      {(kDossier / "x.flac").string(), "Impossible d'ouvrir « x.flac » : Is a directory"},
  };
  Pilote p;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin);
    auto r = p.appeler("moteur_charger", {{"chemin", c.chemin}});
    if (c.attendu.is_string()) {
      EXPECT_EQ(r["erreur"], c.attendu);
      EXPECT_TRUE(p.etat()["chemin"].is_null());
      continue;
    }
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["freq"], c.attendu["freq"]);
    EXPECT_EQ(r["ok"]["canaux"], c.attendu["canaux"]);
    EXPECT_NEAR(r["ok"]["duree"].get<double>(), 5.0, 0.1);
    EXPECT_EQ(p.appeler("moteur_lire")["ok"], nullptr);
    EXPECT_EQ(p.appeler("moteur_aller", {{"secondes", 2.5}})["ok"], nullptr);
    EXPECT_NEAR(p.etat()["position"].get<double>(), 2.5, 0.05);
    EXPECT_EQ(p.appeler("moteur_pause")["ok"], nullptr);
    EXPECT_EQ(p.appeler("moteur_arreter")["ok"], nullptr);
    EXPECT_EQ(p.etat()["position"], 0.0);
    EXPECT_TRUE(p.etat()["erreur"].is_null());
  }
  EXPECT_EQ(p.appeler("moteur_aller", {{"secondes", 30}})["ok"], nullptr);
}

TEST(MoteurPilote, UnSautS_EntendAvecLaBonnePhase) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::string f = sinus("phase.flac", 44100, 20, "");
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f}}).contains("ok"));
  // A loaded machine may make the sound server drop a few frames of the stream's start,
  // which shifts the phase of everything after: such a take is played again, at most
  // three takes in all; a seek that lands on the wrong frame fails every take.
  double phase = 0;
  for (int prise = 0; prise < 3; ++prise) {
    Enregistrement e(kDossier / "phase.f32");
    p.appeler("moteur_aller", {{"secondes", 12.345}});
    p.appeler("moteur_lire");
    attendre_depart(p);
    attendre_s(1.0);
    const double position = p.etat()["position"];
    p.appeler("moteur_pause");
    e.attendre_silence();
    std::size_t debut = 0;
    const auto g = apres_silence(e.arreter(), debut);
    ASSERT_GT(g.size(), 8000u) << "rien d'enregistré";
    EXPECT_GT(position, 12.345 + 0.5);
    // sin(2π·1000·t) at t = 12.345 s has phase 0: fit the phase over 50 ms well after the
    // fade-in and carry it back to the first sound.
    const std::size_t a = 4410;
    double s = 0, c = 0;
    for (std::size_t i = a; i < a + 2205; ++i) {
      const double w = 2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
      s += g[i] * std::sin(w);
      c += g[i] * std::cos(w);
    }
    phase = std::atan2(c, s);  // of the recording at its first sound
    if (std::fabs(std::remainder(phase, 2 * M_PI)) < 2 * M_PI * 2.0 / 44.1) break;
    std::printf("prise %d rejouée : phase %.4f rad\n", prise + 1, phase);
  }
  EXPECT_LT(std::fabs(std::remainder(phase, 2 * M_PI)), 2 * M_PI * 2.0 / 44.1)
      << "phase " << phase << " rad (attendu 0, à deux images près)";
}

// The reported position against what the sink played: a file at amplitude 0.5 for 5 s,
// then 0.25. Played from 0 and sought into the quiet half while playing, the loud sound
// recorded is what was heard when the position was read (at most the time of the seek
// command later: the seek drops what the server still holds); after the pause the quiet
// sound recorded is the paused position's distance from the seek target.
TEST(MoteurPilote, LaPositionEstCeQueLePuitsAJoue) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const fs::path f = kDossier / "deux_niveaux.wav";
  if (!fs::exists(f)) {
    fs::create_directories(kDossier);
    ASSERT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=5 -f lavfi -i "
                       "sine=frequency=1000:sample_rate=44100:duration=5 -filter_complex "
                       "'[0]volume=4[a];[1]volume=2[b];[a][b]concat=n=2:v=0:a=1,aformat=channel_layouts=stereo' "
                       "-c:a pcm_f32le '" + f.string() + "'"),
              0);
  }
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
  // The server's buffer is dropped at the stream's next request after the seek, which a
  // loaded machine may delay past the margin: such a take is played again, at most three
  // takes in all; a seek that lets the buffer play out fails every take.
  double lue = 0, commande = 0, arret = 0, entendu_fort = 0, entendu_faible = 0;
  for (int prise = 0; prise < 3; ++prise) {
    if (prise > 0) {
      ASSERT_EQ(p.appeler("moteur_aller", {{"secondes", 0.0}})["ok"], nullptr);
    }
    Enregistrement e(kDossier / "deux_niveaux.f32");
    p.appeler("moteur_lire");
    attendre_que(p, [](const Json& e) { return e["position"].get<double>() >= 1.0; });
    const auto t0 = std::chrono::steady_clock::now();
    lue = p.etat()["position"];
    ASSERT_EQ(p.appeler("moteur_aller", {{"secondes", 6.0}})["ok"], nullptr);
    commande = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    attendre_que(p, [](const Json& e) { return e["position"].get<double>() >= 7.0; });
    p.appeler("moteur_pause");
    e.attendre_silence();
    arret = p.etat()["position"];
    std::size_t debut = 0;
    const auto g = apres_silence(e.arreter(), debut);
    // Peak of each 10 ms window against the loudest: loud (above 3/4), quiet (1/5 to 3/4)
    // or silent.
    std::vector<float> cretes;
    for (std::size_t i = 0; i + 441 <= g.size(); i += 441) {
      float crete = 0;
      for (std::size_t k = i; k < i + 441; ++k) crete = std::max(crete, std::fabs(g[k]));
      cretes.push_back(crete);
    }
    ASSERT_FALSE(cretes.empty()) << "rien d'enregistré";
    const float haut = *std::max_element(cretes.begin(), cretes.end());
    std::size_t fort = 0, faible = 0;
    for (std::size_t i = 0; i < cretes.size(); ++i) {
      if (cretes[i] > 0.75f * haut) fort = (i + 1) * 441;
      else if (cretes[i] > 0.2f * haut) faible += 441;
    }
    entendu_fort = static_cast<double>(fort) / 44100;
    entendu_faible = static_cast<double>(faible) / 44100;
    if (entendu_fort <= lue + commande + 0.1) break;
    std::printf("prise %d rejouée : %.3f s de son fort pour une position lue de %.3f s\n", prise + 1, entendu_fort, lue);
  }
  EXPECT_GE(entendu_fort, lue - 0.02) << "la position lue (" << lue << " s) devance le son";
  EXPECT_LE(entendu_fort, lue + commande + 0.1) << "le son d'avant le saut continue (commande en " << commande << " s)";
  EXPECT_NEAR(entendu_faible, arret - 6.0, 0.025) << "position en pause " << arret;
}

TEST(MoteurPilote, DemiVitesseUneOctavePlusBas) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::string f = sinus("vitesse.flac", 44100, 20, "");
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f}}).contains("ok"));
  ASSERT_EQ(p.appeler("moteur_vitesse", {{"v", 0.3}})["ok"], nullptr);  // clamped to 0.5
  Enregistrement e(kDossier / "vitesse.f32");
  p.appeler("moteur_lire");
  attendre_depart(p);
  // Each position is read between two clock readings: on a loaded machine a reply may
  // come late, so the time elapsed between the two reads lies between the inner and the
  // outer span of those readings.
  const auto avant0 = std::chrono::steady_clock::now();
  const double t0 = p.etat()["position"];
  const auto apres0 = std::chrono::steady_clock::now();
  attendre_s(2.0);
  const auto avant1 = std::chrono::steady_clock::now();
  const double t1 = p.etat()["position"];
  const auto apres1 = std::chrono::steady_clock::now();
  p.appeler("moteur_pause");
  const double court = std::chrono::duration<double>(avant1 - apres0).count();
  const double long_ = std::chrono::duration<double>(apres1 - avant0).count();
  EXPECT_GE((t1 - t0) / long_, 0.5 - 0.08) << "en " << court << " à " << long_ << " s";
  EXPECT_LE((t1 - t0) / court, 0.5 + 0.08) << "en " << court << " à " << long_ << " s";
  e.attendre_silence();
  std::size_t d = 0;
  const auto g = apres_silence(e.arreter(), d);
  ASSERT_GT(g.size(), 44100u);
  int passages = 0;
  for (std::size_t i = 4410 + 1; i < 4410 + 44100; ++i) passages += (g[i - 1] < 0) != (g[i] < 0);
  EXPECT_NEAR(passages / 2.0, 500.0, 5.0) << "hauteur entendue";
}

TEST(MoteurPilote, LaPerteDuPeripheriqueEstSignalee) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const auto charger_puits = [] {
    FILE* o = popen("pactl load-module module-null-sink sink_name=ulma_perte sink_properties=device.description=UlmaPerte", "r");
    char t[32] = {};
    if (fgets(t, sizeof t, o) == nullptr) t[0] = 0;
    pclose(o);
    return std::string(t, strnlen(t, sizeof t)).substr(0, std::string(t).find('\n'));
  };
  std::string module = charger_puits();
  ASSERT_FALSE(module.empty());
  const std::string f = sinus("perte.flac", 44100, 20, "");
  Pilote p;
  auto l = p.appeler("moteur_choisir_sortie", {{"nom", "UlmaPerte"}});
  EXPECT_EQ(l["ok"]["choix"], "UlmaPerte");
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f}}).contains("ok"));
  EXPECT_EQ(p.etat()["sortie"], "UlmaPerte");
  p.appeler("moteur_lire");
  attendre_s(0.5);
  const std::uint64_t vu = p.etat()["evenement"];
  executer("pactl unload-module " + module);
  p.appeler("moteur_attendre", {{"vu", vu}, {"ms", 5000}});
  auto e = attendre_que(p, [](const Json& e) { return e["sortie"].is_null(); });
  EXPECT_EQ(e["erreur"], "Sortie audio perdue : périphérique débranché ou désactivé");
  EXPECT_TRUE(e["sortie"].is_null());
  EXPECT_FALSE(e["lecture"]);
  // Played again while the chosen device is missing: the default one, as a fallback.
  EXPECT_EQ(p.appeler("moteur_lire")["ok"], nullptr);
  e = p.etat();
  EXPECT_NE(e["sortie"], "UlmaPerte");
  EXPECT_FALSE(e["sortie"].is_null());
  EXPECT_TRUE(e["repli"]);
  EXPECT_TRUE(e["erreur"].is_null());
  // Plugged back: the engine goes back to it by itself, still playing.
  module = charger_puits();
  ASSERT_FALSE(module.empty());
  e = attendre_que(p, [](const Json& e) { return e["sortie"] == "UlmaPerte"; });
  EXPECT_EQ(e["sortie"], "UlmaPerte");
  EXPECT_FALSE(e["repli"]);
  EXPECT_TRUE(e["lecture"]);
  p.appeler("moteur_pause");
  executer("pactl unload-module " + module);
}

// The recording tap against the sink: noise played through the engine, recorded both by
// the tap and from the monitor. Every frame the sink played is in the file, sample for
// sample once the two are aligned (the null sink mixes in 16 bits: a few steps of 1/32768
// apart at most). The file may hold a little more at either end: what the callback
// rendered and the server then dropped (the start, the pause's fade).
TEST(MoteurPilote, LaPriseEnregistreCeQueLePuitsJoue) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const fs::path f = kDossier / "bruit.wav";
  if (!fs::exists(f)) {
    fs::create_directories(kDossier);
    ASSERT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i anoisesrc=d=4:c=white:r=44100:a=0.4:seed=7 -af "
                       "'pan=stereo|c0=c0|c1=-0.5*c0' -c:a pcm_f32le '" + f.string() + "'"),
              0);
  }
  const fs::path d = kDossier / "prise";
  fs::remove_all(d);
  fs::create_directories(d);
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f.string()}}).contains("ok"));
  Enregistrement e(kDossier / "prise.f32");
  Json r = p.appeler("enregistrement_demarrer", {{"nom", "Prise"}, {"page", nullptr}, {"vers", d.string()}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  p.appeler("moteur_lire");
  attendre_que(p, [](const Json& e) { return e["position"].get<double>() >= 2.5; });
  p.appeler("moteur_pause");
  e.attendre_silence();
  r = p.appeler("enregistrement_arreter");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  ASSERT_EQ(r["ok"]["freq"], 44100) << "the sink's rate, which the monitor is recorded at";
  ASSERT_EQ(r["ok"]["canaux"], 2);
  std::ifstream in(r["ok"]["chemin"].get<std::string>(), std::ios::binary);
  const std::string o((std::istreambuf_iterator<char>(in)), {});
  const std::size_t donnees = o.find("data");
  ASSERT_NE(donnees, std::string::npos);
  std::vector<float> prise((o.size() - donnees - 8) / 4);
  std::memcpy(prise.data(), o.data() + donnees + 8, prise.size() * 4);
  const std::vector<float> moniteur = e.arreter();
  // What the sink played: from the monitor's first sound to its last.
  std::size_t premier = 0, dernier = 0;
  for (std::size_t i = 0; i + 1 < moniteur.size(); i += 2) {
    if (std::fabs(moniteur[i]) < 2e-4) continue;
    if (premier == 0) premier = i / 2;
    dernier = i / 2;
  }
  ASSERT_GT(dernier, premier + 2 * 44100) << "rien d'entendu";
  const std::size_t images = prise.size() / 2;
  ASSERT_GT(images, 2 * 44100u) << "rien d'enregistré";
  // The lag: monitor frame = file frame + decalage, found on 1024 frames heard in the middle.
  const std::size_t milieu = (premier + dernier) / 2;
  long decalage = 0;
  double ecart_min = INFINITY;
  for (std::size_t t = 0; t + 1024 <= images; ++t) {
    double ecart = 0;
    for (std::size_t i = 0; i < 1024 && ecart < ecart_min; ++i)
      ecart += std::fabs(prise[2 * (t + i)] - moniteur[2 * (milieu + i)]);
    if (ecart < ecart_min) ecart_min = ecart, decalage = static_cast<long>(milieu) - static_cast<long>(t);
  }
  ASSERT_LT(ecart_min, 1024 * 4.0 / 32768) << "le moniteur ne se retrouve pas dans le fichier";
  ASSERT_GE(static_cast<long>(premier), decalage) << "le son entendu commence avant le fichier";
  ASSERT_LT(static_cast<long>(dernier) - decalage, static_cast<long>(images)) << "le son entendu finit après le fichier";
  float pire = 0;
  std::size_t ou = 0;
  for (std::size_t m = premier; m <= dernier; ++m)
    for (std::size_t c = 0; c < 2; ++c) {
      const float x = std::fabs(moniteur[2 * m + c] - prise[2 * (m - static_cast<std::size_t>(decalage)) + c]);
      if (x > pire) pire = x, ou = m - premier;
    }
  EXPECT_LT(pire, 4.0f / 32768) << "à " << ou << " images du premier son entendu";
  EXPECT_EQ(r["ok"]["perdus"], 0.0);
}

// The file is made when the first sound comes: a folder gone by then is the answer of
// the stop, not the text of a recording that heard nothing.
TEST(MoteurPilote, UnePriseSansFichierPossibleDitPourquoi) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::string f = sinus("prise_sans_dossier.wav", 44100, 4, "-c:a pcm_s16le");
  const fs::path d = kDossier / "prise_sans_dossier";
  fs::remove_all(d);
  fs::create_directories(d);
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f}}).contains("ok"));
  Json r = p.appeler("enregistrement_demarrer", {{"nom", "Prise"}, {"page", nullptr}, {"vers", d.string()}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  ASSERT_EQ(r["ok"]["attente"], true);
  fs::remove_all(d);
  p.appeler("moteur_lire");
  attendre_depart(p);
  attendre_s(0.3);
  p.appeler("moteur_pause");
  r = p.appeler("enregistrement_arreter");
  ASSERT_TRUE(r.contains("erreur")) << r.dump();
  EXPECT_TRUE(r["erreur"].get<std::string>().starts_with("Impossible d'écrire « Prise.wav » : ")) << r.dump();
}

TEST(MoteurPilote, UnSautEnPauseDonneSaCible) {
  if (!serveur_present()) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::string f = sinus("pause.wav", 44100, 8, "-c:a pcm_s16le");
  Pilote p;
  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", f}}).contains("ok"));
  p.appeler("moteur_lire");
  attendre_depart(p);
  attendre_s(1.0);
  p.appeler("moteur_pause");
  // What the server still held (its 200 ms buffer and the fade) plays out after the pause;
  // a starved server takes longer than that to play it, and its timing, interpolated
  // while it stalled, is then corrected. The position then stays where it stopped.
  const double a_la_pause = p.etat()["position"];
  double arret = a_la_pause;
  int stable = 0;
  for (const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       stable < 4 && std::chrono::steady_clock::now() < fin;) {
    attendre_s(0.25);
    const double x = p.etat()["position"];
    stable = x == arret ? stable + 1 : 0;
    arret = x;
  }
  EXPECT_EQ(stable, 4) << "la position ne s'arrête pas en pause";
  EXPECT_LT(std::fabs(arret - a_la_pause), 0.3) << "la position avance en pause";
  attendre_s(0.3);
  EXPECT_EQ(p.etat()["position"].get<double>(), arret) << "la position avance en pause";
  // Forward, back past the start, forward again: each target is the position, at once and later.
  double cible = arret;
  for (double pas : {2.0, -4.0, 2.0, 0.5}) {
    cible = std::max(0.0, cible + pas);
    SCOPED_TRACE(cible);
    ASSERT_EQ(p.appeler("moteur_aller", {{"secondes", cible}})["ok"], nullptr);
    EXPECT_NEAR(p.etat()["position"].get<double>(), cible, 1e-3);
    attendre_s(0.3);
    EXPECT_NEAR(p.etat()["position"].get<double>(), cible, 1e-3);
  }
  // Played from there: it goes on from the target.
  p.appeler("moteur_lire");
  attendre_s(0.3);
  const double apres = p.etat()["position"];
  p.appeler("moteur_pause");
  EXPECT_GE(apres, cible);
  EXPECT_LT(apres, cible + 1.0);
}

namespace {

struct Signal {
  std::uint64_t compteur = 0;
  std::uint32_t freq = 0;
  std::vector<float> g, d;
  std::size_t octets = 0;
};

Signal signal(Pilote& p, std::uint64_t depuis) {
  const Json r = p.appeler("moteur_signal", {{"depuis", depuis}});
  Signal s;
  EXPECT_TRUE(r.contains("binaire")) << r.dump();
  if (!r.contains("binaire")) return s;
  const auto o = ulma::base64_decoder(r["binaire"].get<std::string>());
  EXPECT_TRUE(o && o->size() >= 16);
  if (!o || o->size() < 16) return s;
  s.octets = o->size();
  std::uint32_t n = 0;
  std::memcpy(&s.compteur, o->data(), 8);
  std::memcpy(&s.freq, o->data() + 8, 4);
  std::memcpy(&n, o->data() + 12, 4);
  EXPECT_EQ(s.octets, 16u + 8u * n);
  if (s.octets != 16u + 8u * n) return s;
  s.g.resize(n);
  s.d.resize(n);
  if (n > 0) {
    std::memcpy(s.g.data(), o->data() + 16, 4 * n);
    std::memcpy(s.d.data(), o->data() + 16 + 4 * n, 4 * n);
  }
  return s;
}

// Polls the feed from `depuis` until its counter reaches `cible`; every reply must carry
// exactly the frames since the previous one. Returns the frames received, in order.
Signal suivre_jusqua(Pilote& p, std::uint64_t depuis, std::uint64_t cible) {
  Signal tout;
  tout.compteur = depuis;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (tout.compteur < cible && std::chrono::steady_clock::now() < fin) {
    const Signal s = signal(p, tout.compteur);
    EXPECT_GE(s.compteur, tout.compteur);
    if (s.compteur - tout.compteur <= 16384) EXPECT_EQ(s.g.size(), s.compteur - tout.compteur);
    tout.g.insert(tout.g.end(), s.g.begin(), s.g.end());
    tout.d.insert(tout.d.end(), s.d.begin(), s.d.end());
    tout.compteur = s.compteur;
    tout.freq = s.freq;
    if (tout.compteur < cible) attendre_s(0.016);
  }
  EXPECT_GE(tout.compteur, cible) << "le compteur n'avance pas";
  return tout;
}

float crete(const std::vector<float>& v) {
  float m = 0;
  for (float x : v) m = std::max(m, std::fabs(x));
  return m;
}

}  // namespace

// Without any sound server the engine plays on the silent output, whose clock drives the
// feed: the feed is the decoded sound before the volume, and zeros once paused.
TEST(MoteurPilote, LeSignalSuitLaSortieSilencieuseSansServeur) {
  Pilote p({"PULSE_SERVER=unix:/nonexistent/ulma-aucun-serveur"});
  const Signal vide = signal(p, 0);
  EXPECT_EQ(vide.octets, 16u);
  EXPECT_EQ(vide.compteur, 0u);
  EXPECT_EQ(vide.freq, 0u);
  EXPECT_EQ(p.appeler("moteur_signal")["erreur"],
            "invalid args `depuis` for command `moteur_signal`: command moteur_signal missing required key depuis");

  ASSERT_TRUE(p.appeler("moteur_charger", {{"chemin", sinus("a.flac", 44100, 5, "")}}).contains("ok"));
  EXPECT_EQ(p.etat()["sortie"], "Silence (aucun serveur de son)");
  ASSERT_TRUE(p.appeler("moteur_volume", {{"v", 0}}).contains("ok"));
  ASSERT_TRUE(p.appeler("moteur_lire").contains("ok"));
  // Nothing can be heard, and the state says so.
  EXPECT_EQ(p.etat()["erreur"], "Aucun serveur de son : la lecture ne s'entend pas.");
  const std::uint64_t c0 = signal(p, 0).compteur;
  const Signal joue = suivre_jusqua(p, c0, c0 + 24000);
  EXPECT_EQ(joue.freq, 48000u);
  EXPECT_GT(crete(joue.g), 0.3f) << "le signal est pris avant le volume";
  for (std::size_t i = 0; i < joue.g.size(); ++i) ASSERT_EQ(joue.g[i], joue.d[i]) << i;

  const struct {
    const char* nom;
    std::uint64_t depuis;
    std::size_t images;  // at least; frames written meanwhile only add to the reply's newest end
  } cas[] = {
      {"depuis 0: the whole ring", 0, 16384},
      {"fell behind: the newest 16,384", 1, 16384},
      {"restarted engine: the newest 8,192", std::uint64_t{1} << 40, 8192},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const Signal s = signal(p, c.depuis);
    EXPECT_EQ(s.g.size(), c.images);
    EXPECT_GE(s.compteur, joue.compteur);
  }

  ASSERT_TRUE(p.appeler("moteur_pause").contains("ok"));
  attendre_que(p, [](const Json& e) { return !e["lecture"].get<bool>(); });
  const std::uint64_t c1 = signal(p, 0).compteur;
  const std::uint64_t c2 = suivre_jusqua(p, c1, c1 + 4800).compteur;  // the fade of the pause is behind
  const Signal pause = suivre_jusqua(p, c2, c2 + 9600);
  EXPECT_GE(pause.g.size(), 9600u);
  EXPECT_EQ(crete(pause.g), 0.0f);
  EXPECT_EQ(crete(pause.d), 0.0f);
}

}  // namespace moteur_pilote_test
}  // namespace
