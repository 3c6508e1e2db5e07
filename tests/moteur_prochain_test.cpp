// Following files: the switch inside the ring over a fake output device (sample-exact
// joins, the pause between files, announcements kept or rebuilt, a seek back into the
// heard file), and gapless chains of FLAC and MP3 pieces of one sine recorded from the
// null sink's monitor through the test driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "moteur/anneau.h"
#include "moteur/moteur.h"

#include "outils_pilote.h"
#include "outils_sortie_fausse.h"

namespace {
namespace moteur_prochain_test {

extern char** environ;

namespace fs = std::filesystem;
using namespace ulma;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "moteur_prochain";
constexpr std::uint32_t kFreq = 44100;
constexpr std::size_t kBloc = 1024;

using PiloteFaux = essais::SortieFausse;

// A mono 16-bit WAV of `n` frames whose sample values count on from `depart`, so that a
// chain of them played without a gap is one unbroken count.
std::string rampe(const std::string& nom, std::uint32_t depart, std::uint32_t n) {
  const fs::path p = kDossier / nom;
  essais::ecrire_wav_mono(p, 1, kFreq, n, [&](std::uint32_t i, std::string& o) {
    essais::echantillon16(o, static_cast<std::uint16_t>((depart + i) & 0x7FFF));
  });
  return p.string();
}

int valeur(float x) { return static_cast<int>(std::lround(x * 32768.0f)); }

// The threads of this process: id and kernel name (at most 15 bytes).
std::vector<std::pair<std::string, std::string>> fils_du_processus() {
  std::vector<std::pair<std::string, std::string>> r;
  std::error_code e;
  for (const fs::directory_entry& t : fs::directory_iterator("/proc/self/task", e)) {
    std::string nom;
    std::getline(std::ifstream(t.path() / "comm"), nom);
    r.emplace_back(t.path().filename().string(), nom);
  }
  return r;
}

struct Banc {
  std::shared_ptr<PiloteFaux> pilote = std::make_shared<PiloteFaux>();
  std::unique_ptr<Moteur> moteur = moteur_nouveau(pilote);
  std::vector<std::pair<std::string, std::string>> fils_avant_annonce;
  EtatMoteur etat() { return moteur_etat(moteur->commun()); }
  // Announces the following files. The engine thread starts their preparations in the
  // turn that answers, before it takes the next command.
  bool annoncer(std::vector<std::string> chemins) {
    fils_avant_annonce = fils_du_processus();
    return demande_prochain(*moteur, std::move(chemins)).ok();
  }
  // Starts playback with the device's clock held until the files announced last are
  // prepared and the engine thread holds them ready. A second of ring is heard out in a
  // fifth of a second at the fake clock, sooner than a loaded machine may open a file,
  // and a follower ready too late is not followed (the page then starts it itself).
  // With `images` the clock then stops after about that many frames of playback (whole
  // blocks, at most one more), so that a check in between does not depend on how soon
  // this thread runs again.
  bool lire_apres_preparation(std::int64_t images = -1) {
    pilote->immobile = true;
    bool ok = demande_lire(*moteur).ok();
    ok = ok && preparations_finies();
    pilote->reserve = images;
    pilote->immobile = false;
    return ok;
  }
  // Each preparation runs on a thread "ulma-prochain" started by the engine thread, whose
  // name it bears until it names itself: once no thread started since the announcement
  // bears either name, every preparation has answered. The engine thread takes answers
  // in at the end of a turn: one that answers a second command has passed that point.
  bool preparations_finies(double s = 60) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
    for (;;) {
      bool en_cours = false;
      for (const auto& f : fils_du_processus()) {
        const bool nouveau = std::find(fils_avant_annonce.begin(), fils_avant_annonce.end(), f) == fils_avant_annonce.end();
        en_cours = en_cours || (nouveau && (f.second == "ulma-prochain" || f.second == "ulma-moteur"));
      }
      if (!en_cours) break;
      if (std::chrono::steady_clock::now() >= fin) return false;
      std::this_thread::sleep_for(1ms);
    }
    return demande_sorties(*moteur).ok() && demande_sorties(*moteur).ok();
  }
  // The paths of the switches to following files written in the ring and not heard yet.
  std::vector<std::optional<std::string>> bascules() {
    MoteurCommun& c = moteur->commun();
    std::lock_guard v(c.verrou_chronologie);
    std::vector<std::optional<std::string>> r;
    for (const EtapeChronologie& e : c.chronologie.en_attente) r.push_back(e.chemin);
    return r;
  }
  bool bascule_ecrite() { return !bascules().empty(); }
  std::optional<std::string> prochain() {
    MoteurCommun& c = moteur->commun();
    std::lock_guard v(c.verrou_prochain);
    return c.prochain;
  }
  // Polls the snapshot (as the page does) until `condition` or `s` seconds.
  template <class F>
  bool attendre(F condition, double s = 10) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
    while (std::chrono::steady_clock::now() < fin) {
      if (condition(etat())) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

// The left channel of the capture, from the first frame holding `premier` on; checks
// that the count runs on unbroken for `n` frames. Returns the index of the first break.
std::size_t suite_ininterrompue(const std::vector<float>& capture, int premier, std::size_t n) {
  std::size_t debut = 0;
  while (debut * 2 < capture.size() && valeur(capture[debut * 2]) != premier) ++debut;
  if (debut * 2 >= capture.size()) return 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (debut + k) * 2;
    if (i >= capture.size() || valeur(capture[i]) != ((premier + static_cast<int>(k)) & 0x7FFF)) return k;
  }
  return n;
}

}  // namespace

TEST(MoteurProchain, LaSuiteCommenceALImageQuiSuitLaDerniere) {
  // Lengths that fall on no packet boundary.
  const std::uint32_t na = 22051, nb = 13007, nc = 17389;
  const std::string a = rampe("a.wav", 100, na), b = rampe("b.wav", 100 + na, nb), c = rampe("c.wav", 100 + na + nb, nc);
  Banc banc;
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(banc.annoncer({"/tmp/notes.txt", b, c}));
  EXPECT_EQ(banc.etat().prochain, b);  // the text file is dropped without a message
  // The clock stops a third of the way into B.
  ASSERT_TRUE(banc.lire_apres_preparation(na + nb / 3));
  // The switch to B is written before A is heard out: `chemin` stays A meanwhile.
  ASSERT_TRUE(banc.attendre([&](const EtatMoteur& e) { return e.enchaine == 1 || e.chemin == b; }));
  EtatMoteur e = banc.etat();
  EXPECT_EQ(e.chemin, b);
  EXPECT_EQ(e.enchaine, 1u);
  EXPECT_LT(e.position, 0.2);
  banc.pilote->reserve = -1;
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }));
  e = banc.etat();
  EXPECT_EQ(e.chemin, c);
  EXPECT_EQ(e.enchaine, 2u);
  EXPECT_TRUE(e.prochain.has_value() == false);
  EXPECT_NEAR(e.position, static_cast<double>(nc) / kFreq, 1e-9);
  EXPECT_FALSE(e.lecture);
  const auto cap = banc.pilote->capture();
  // From well after the fade-in to C's last frame, one unbroken count.
  const std::size_t n = na + nb + nc - 5000;
  EXPECT_EQ(suite_ininterrompue(cap, 5100, n), n);
}

TEST(MoteurProchain, LaPauseEntreFichiersEcritDuSilence) {
  const std::uint32_t na = 20000, nb = 10000;
  const std::string a = rampe("pa.wav", 100, na), b = rampe("pb.wav", 100 + na, nb);
  Banc banc;
  // Zeros of an underrun would lengthen the pause: the clock runs at real time.
  banc.pilote->periode_us = 23220;
  banc.moteur->commun().ecoute.pause = 2000;
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(banc.annoncer({b}));
  ASSERT_TRUE(banc.lire_apres_preparation());
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }, 20));
  EXPECT_EQ(banc.etat().enchaine, 1u);
  const auto cap = banc.pilote->capture();
  // A's last frame, then two seconds of zeros (2 × 44,100 stereo frames), then B.
  std::size_t fin_a = 0;
  while (fin_a * 2 < cap.size() && valeur(cap[fin_a * 2]) != 100 + static_cast<int>(na) - 1) ++fin_a;
  ASSERT_LT(fin_a * 2, cap.size());
  std::size_t zeros = 0;
  while ((fin_a + 1 + zeros) * 2 < cap.size() && cap[(fin_a + 1 + zeros) * 2] == 0.0f) ++zeros;
  EXPECT_EQ(zeros, 2u * kFreq);
  ASSERT_LT((fin_a + 1 + zeros) * 2, cap.size()) << "the capture ends in the pause: B is missing";
  EXPECT_EQ(valeur(cap[(fin_a + 1 + zeros) * 2]), 100 + static_cast<int>(na));
}

TEST(MoteurProchain, AnnoncesGardeesRefaitesEtRetourArriere) {
  const std::uint32_t na = 30011, nb = 20011, nc = 20011;
  const std::string a = rampe("ra.wav", 100, na), b = rampe("rb.wav", 100 + na, nb), c = rampe("rc.wav", 100 + na + nb, nc);
  const std::string x = rampe("rx.wav", 3, 20011);
  Banc banc;
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(banc.annoncer({b}));
  // Paused once B is switched to but A still heard (the clock stops 0.3 s into A): the
  // ring holds both.
  ASSERT_TRUE(banc.lire_apres_preparation(13 * kBloc));
  ASSERT_TRUE(banc.attendre([&](const EtatMoteur& e) { return e.position > 0.25; }));
  // The device stands still while the engine decodes on into B, however slow it is.
  banc.pilote->immobile = true;
  banc.pilote->reserve = -1;
  ASSERT_TRUE(banc.attendre([&](const EtatMoteur&) { return banc.bascule_ecrite(); }));
  ASSERT_TRUE(demande_pause(*banc.moteur).ok());
  banc.pilote->immobile = false;
  EtatMoteur e = banc.etat();
  ASSERT_EQ(e.chemin, a);
  ASSERT_EQ(e.prochain, b) << "the switch to B is pending";
  // Announcing [B, C] again keeps B as switched to: the queue becomes [C]. B's end is
  // already in the ring, so C, ready a moment later, is switched to at once behind B:
  // the queue is then empty and the switches written are B then C.
  ASSERT_TRUE(demande_prochain(*banc.moteur, {b, c}).ok());
  {
    // `prochain` first: a switch is written before the queue is published.
    const std::optional<std::string> suivant = banc.prochain();
    const std::vector<std::optional<std::string>> ecrites = banc.bascules();
    using Chemins = std::vector<std::optional<std::string>>;
    EXPECT_TRUE((suivant == c && (ecrites == Chemins{b} || ecrites == Chemins{b, c})) ||
                (!suivant && ecrites == Chemins{b, c}))
        << "prochain " << suivant.value_or("(none)") << ", " << ecrites.size() << " switches written";
  }
  // A seek inside A brings decoding back to A; B is announced again in front. The device
  // stands still until [X] is announced: A's end is written only once the device has
  // dropped the ring's old samples, so B, ready at once, cannot be switched to meanwhile
  // (a switch written is never undone: B would then play between A and X).
  banc.pilote->immobile = true;
  ASSERT_TRUE(demande_aller(*banc.moteur, 0.5).ok());
  e = banc.etat();
  EXPECT_EQ(e.chemin, a);
  EXPECT_EQ(e.prochain, b);
  EXPECT_DOUBLE_EQ(e.position, 0.5);
  // Announcing [X] replaces the queue; X follows A without a gap. Only 0.18 s of A is
  // left, under 50 ms at the fake clock: X is opened on a thread of its own, and one
  // ready after A is heard out is not followed (the page then starts it itself). Still
  // paused, the engine writes the switch to X behind A's end as soon as X is ready, so
  // playback resumes once that switch is in the ring.
  ASSERT_TRUE(demande_prochain(*banc.moteur, {x}).ok());
  EXPECT_EQ(banc.etat().prochain, x);
  banc.pilote->immobile = false;
  ASSERT_TRUE(banc.attendre([&](const EtatMoteur&) { return banc.bascule_ecrite(); }))
      << "the switch to X is not written while paused";
  ASSERT_TRUE(demande_lire(*banc.moteur).ok());
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }));
  e = banc.etat();
  EXPECT_EQ(e.chemin, x);
  const auto cap = banc.pilote->capture();
  std::size_t i = cap.size() / 2;
  while (i > 0 && valeur(cap[(i - 1) * 2]) != 100 + static_cast<int>(na) - 1) --i;
  ASSERT_GT(i, 0u);
  ASSERT_LT((i + 1) * 2, cap.size()) << "the capture ends at A's last frame: X is missing";
  EXPECT_EQ(valeur(cap[i * 2]), 3) << "X's first frame right after A's last";
  EXPECT_EQ(valeur(cap[(i + 1) * 2]), 4);
}

TEST(MoteurProchain, UnFichierIllisibleEstSauteSansMessage) {
  const std::string a = rampe("ia.wav", 100, 15000);
  const std::string c = rampe("ic.wav", 100 + 15000, 15000);
  std::ofstream(kDossier / "vide.flac");
  Banc banc;
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(banc.annoncer({(kDossier / "vide.flac").string(), c}));
  // The empty file goes through every decoder, the system one last, whose first use
  // loads its plug-ins: slow on a loaded machine.
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.prochain && e.prochain->find("ic.wav") != std::string::npos; },
                            60));
  ASSERT_TRUE(banc.lire_apres_preparation());
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }));
  EXPECT_EQ(banc.etat().chemin, c);
  EXPECT_FALSE(banc.etat().erreur.has_value());
  EXPECT_EQ(suite_ininterrompue(banc.pilote->capture(), 5100, 20000), 20000u);
}

namespace {

// A mono 16-bit WAV: frames [debut, debut + n) of a 1 kHz sine of amplitude 0.5.
std::string sinus_wav(const std::string& nom, std::uint32_t debut, std::uint32_t n) {
  const fs::path p = kDossier / nom;
  essais::ecrire_wav_mono(p, 1, kFreq, n, [&](std::uint32_t i, std::string& o) {
    const std::uint32_t k = debut + i;
    essais::echantillon16(o, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * k / kFreq)))));
  });
  return p.string();
}

}  // namespace

TEST(MoteurProchain, AVitesseUnEtDemiLaSuitePasseParLeMemeReechantillonneur) {
  // A outlasts the ring: its decoder ends only once the device plays, and B is ready
  // by then.
  const std::uint32_t na = 132311, nb = 30011;
  const std::string a = sinus_wav("va.wav", 0, na), b = sinus_wav("vb.wav", na, nb);
  Banc banc;
  // A gap of an underrun would be a residual too: the clock runs at real time.
  banc.pilote->periode_us = 23220;
  ASSERT_TRUE(demande_vitesse(*banc.moteur, 1.5).ok());
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(banc.annoncer({b}));
  ASSERT_TRUE(banc.lire_apres_preparation());
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }));
  EXPECT_EQ(banc.etat().enchaine, 1u);
  const auto cap = banc.pilote->capture();
  // The output is a 1.5 kHz sine (the file resampled to 29,400 Hz played at 44,100 Hz).
  std::vector<double> g;
  for (std::size_t i = 0; i + 1 < cap.size(); i += 2) {
    if (g.empty() && cap[i] == 0.0f) continue;
    g.push_back(cap[i]);
  }
  const std::size_t sortie = static_cast<std::size_t>(std::llround((na + nb) / 1.5));
  ASSERT_GT(g.size(), sortie);
  const std::size_t marge = 4096, joint = static_cast<std::size_t>(std::llround(na / 1.5));
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (std::size_t i = marge; i < joint - marge; ++i) {
    const double w = 2 * M_PI * 1500.0 * static_cast<double>(i) / kFreq;
    ss += std::sin(w) * std::sin(w), sc += std::sin(w) * std::cos(w), cc += std::cos(w) * std::cos(w);
    ys += g[i] * std::sin(w), yc += g[i] * std::cos(w);
  }
  const double det = ss * cc - sc * sc, sa = (ys * cc - yc * sc) / det, ca = (yc * ss - ys * sc) / det;
  double pire = 0;
  for (std::size_t i = marge; i < sortie - marge; ++i) {
    const double w = 2 * M_PI * 1500.0 * static_cast<double>(i) / kFreq;
    pire = std::max(pire, std::fabs(g[i] - sa * std::sin(w) - ca * std::cos(w)));
  }
  // A resampler restarted at the join would leave its edge transient there.
  EXPECT_LT(pire, 2e-3) << "résidu le plus grand autour du joint";
}

// --- Through the test driver, heard on the null sink ---

namespace {

int executer(const std::string& commande) { return std::system((commande + " >/dev/null 2>&1").c_str()); }

std::string sortie_de(const std::string& commande) {
  std::string r;
  if (FILE* f = popen(commande.c_str(), "r")) {
    char t[4096];
    for (std::size_t n; (n = fread(t, 1, sizeof t, f)) > 0;) r.append(t, n);
    pclose(f);
  }
  return r;
}

// The null sink's rate, read from the server ("... float32le 2ch 44100Hz ...").
std::uint32_t freq_puits() {
  const char* nom = std::getenv("ULMA_PULSE_SINK");
  const std::string l = sortie_de("pactl list sinks short 2>/dev/null");
  std::size_t debut = nom ? l.find(nom) : 0;
  if (debut == std::string::npos) debut = 0;
  const std::size_t hz = l.find("Hz", debut);
  if (hz == std::string::npos) return 0;
  std::size_t d = hz;
  while (d > 0 && std::isdigit(static_cast<unsigned char>(l[d - 1]))) --d;
  return static_cast<std::uint32_t>(std::stoul(l.substr(d, hz - d)));
}

using essais::Pilote;

using essais::Enregistrement;

constexpr double kAmplitude = 0.5;
constexpr double kHz = 1000;

// The uncut sine cut into three pieces at frames `coupe1` and `coupe2` (no packet
// boundary), each encoded with `options` into `extension`.
std::vector<std::string> pieces(const std::string& nom, std::uint32_t freq, double secondes, std::uint64_t coupe1,
                                std::uint64_t coupe2, const std::string& options, const std::string& extension) {
  fs::create_directories(kDossier);
  const fs::path entier = kDossier / (nom + "_entier.wav");
  EXPECT_EQ(executer("sox -n -r " + std::to_string(freq) + " -c 2 -b 24 '" + entier.string() + "' synth " +
                     std::to_string(secondes) + " sine " + std::to_string(kHz) + " vol " + std::to_string(kAmplitude)),
            0);
  const std::uint64_t total = static_cast<std::uint64_t>(secondes * freq);
  const std::uint64_t bornes[] = {0, coupe1, coupe2, total};
  std::vector<std::string> r;
  for (int i = 0; i < 3; ++i) {
    const fs::path p = kDossier / (nom + "_" + std::to_string(i) + "." + extension);
    EXPECT_EQ(executer("ffmpeg -nostdin -y -i '" + entier.string() + "' -af atrim=start_sample=" +
                       std::to_string(bornes[i]) + ":end_sample=" + std::to_string(bornes[i + 1]) + " " + options +
                       " '" + p.string() + "'"),
              0);
    r.push_back(p.string());
  }
  return r;
}

struct Ajustement {
  double phase = 0;  // of the sine at the recording's frame 0
  double amplitude = 0;
};

// Least-squares fit of a 1 kHz sine over frames [debut, debut + n) of `g`.
Ajustement ajuster(const std::vector<double>& g, std::size_t debut, std::size_t n, std::uint32_t freq) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (std::size_t i = debut; i < debut + n; ++i) {
    const double w = 2 * M_PI * kHz * static_cast<double>(i) / freq;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s, sc += s * c, cc += c * c, ys += g[i] * s, yc += g[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;  // g ≈ a sin + b cos
  return {std::atan2(b, a), std::hypot(a, b)};
}

struct Mesure {
  double residu_max_joint = 0;  // largest |recording - fitted sine| within 20 ms of a join
  double residu_max_loin = 0;   // the same, away from the joins
  double decalage_phase = 0;    // largest phase shift of a later piece against the first, in frames
};

// Fits the sine on the middle of the first piece, then compares the whole recording,
// from 50 ms after the start (the fade-in) to 50 ms before the end, with that one sine.
Mesure mesurer(const std::vector<float>& stereo, std::uint32_t freq, const std::vector<std::uint64_t>& coupes,
               std::uint64_t total) {
  std::vector<double> g;
  std::size_t debut = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    if (g.empty() && std::fabs(stereo[i]) < 1e-3) continue;
    if (g.empty()) debut = i / 2;
    g.push_back(stereo[i]);
  }
  (void)debut;
  Mesure m;
  if (g.size() < total) return {1e9, 1e9, 1e9};
  const std::size_t marge = freq / 20;
  const Ajustement a = ajuster(g, marge, coupes[0] - 2 * marge, freq);
  // Each later piece fitted alone: a frame lost or added at a join shifts it by one frame.
  for (std::size_t k = 0; k < coupes.size(); ++k) {
    const std::uint64_t d = coupes[k], f = k + 1 < coupes.size() ? coupes[k + 1] : total;
    const Ajustement p = ajuster(g, d + marge, f - d - 2 * marge, freq);
    const double decalage = std::remainder(p.phase - a.phase, 2 * M_PI) / (2 * M_PI) * freq / kHz;
    if (std::fabs(decalage) > std::fabs(m.decalage_phase)) m.decalage_phase = decalage;
  }
  for (std::size_t i = marge; i + marge < total; ++i) {
    const double w = 2 * M_PI * kHz * static_cast<double>(i) / freq + a.phase;
    const double r = std::fabs(g[i] - a.amplitude * std::sin(w));
    bool pres = false;
    for (std::uint64_t c : coupes) pres = pres || (i + freq / 50 > c && i < c + freq / 50);
    (pres ? m.residu_max_joint : m.residu_max_loin) = std::max(pres ? m.residu_max_joint : m.residu_max_loin, r);
  }
  return m;
}

// Plays the three pieces as a chain and records them; the recording from the first
// sound on is the uncut sine.
Mesure jouer_chaine(const std::vector<std::string>& p, std::uint32_t freq, const std::vector<std::uint64_t>& coupes,
                    std::uint64_t total, const std::string& nom) {
  Pilote pilote;
  auto r = pilote.appeler("moteur_charger", {{"chemin", p[0]}});
  EXPECT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(pilote.appeler("moteur_prochain", {{"chemins", {p[1], p[2]}}})["ok"], nullptr);
  Enregistrement e(kDossier / (nom + ".f32"), freq);
  EXPECT_EQ(pilote.appeler("moteur_lire")["ok"], nullptr);
  Json etat;
  const auto fin = std::chrono::steady_clock::now() + 30s;  // 2.5 s of sound, on a slow build
  do {
    etat = pilote.appeler("moteur_etat")["ok"];
    if (etat["fini"] == true) break;
    std::this_thread::sleep_for(25ms);
  } while (std::chrono::steady_clock::now() < fin);
  // The recorder may run well behind the sink on a loaded machine: the recording is
  // whole once it spans the three pieces and the silence after the last has reached it.
  e.attendre_silence(0.3, static_cast<double>(total) / freq - 0.05);
  EXPECT_EQ(etat["fini"], true);
  EXPECT_EQ(etat["chemin"], p[2]);
  EXPECT_EQ(etat["enchaine"].get<std::uint64_t>() >= 2, true) << etat.dump();
  const Mesure m = mesurer(e.arreter(), freq, coupes, total);
  std::printf("%s à %u Hz : décalage de phase %.4f image, résidu %.2e aux joints, %.2e ailleurs\n", nom.c_str(), freq,
              m.decalage_phase, m.residu_max_joint, m.residu_max_loin);
  return m;
}

// A loaded machine may make the sound server itself drop a few milliseconds of the
// stream (a server underrun, away from any join, which the joins are not tested for):
// such a take is played again, at most three takes in all.
Mesure jouer_chaine_sans_decrochage(const std::vector<std::string>& p, std::uint32_t freq,
                                    const std::vector<std::uint64_t>& coupes, std::uint64_t total,
                                    const std::string& nom, double seuil_loin) {
  Mesure m;
  for (int essai = 0; essai < 3; ++essai) {
    m = jouer_chaine(p, freq, coupes, total, nom);
    if (m.residu_max_loin < seuil_loin) break;
  }
  return m;
}

}  // namespace

TEST(MoteurProchain, SeizeCheminsAudioAuPlus) {
  const std::string a = rampe("sa.wav", 100, 15000);
  const std::string dix_septieme = rampe("s17.wav", 100 + 15000, 15000);
  std::vector<std::string> chemins;
  for (int i = 0; i < 16; ++i) chemins.push_back((kDossier / ("absent" + std::to_string(i) + ".wav")).string());
  chemins.push_back(dix_septieme);
  Banc banc;
  ASSERT_TRUE(demande_charger(*banc.moteur, a).ok());
  ASSERT_TRUE(demande_prochain(*banc.moteur, chemins).ok());
  // The engine may already have skipped some of them: whichever it holds is one of the
  // sixteen kept, never the seventeenth.
  const auto tenu = banc.etat().prochain;
  if (tenu) EXPECT_NE(std::find(chemins.begin(), chemins.begin() + 16, *tenu), chemins.begin() + 16) << *tenu;
  // The sixteen kept fail to open one after the other and are skipped; the seventeenth
  // was never kept.
  EXPECT_TRUE(banc.attendre([](const EtatMoteur& e) { return !e.prochain.has_value(); }));
  ASSERT_TRUE(demande_lire(*banc.moteur).ok());
  ASSERT_TRUE(banc.attendre([](const EtatMoteur& e) { return e.fini; }));
  EXPECT_EQ(banc.etat().chemin, a);
  EXPECT_EQ(banc.etat().enchaine, 0u);
}

TEST(MoteurProchain, LaCommandeLaisseLesCheminsBlancs) {
  Pilote p;
  EXPECT_EQ(p.appeler("moteur_prochain", Json::object())["erreur"],
            "invalid args `chemins` for command `moteur_prochain`: command moteur_prochain missing required key chemins");
  const std::string b = rampe("cb.wav", 0, 1000);
  // Blank (also in Unicode spaces) paths are dropped; others are sent as given, and the
  // engine keeps only audio paths (" b.wav " ends with a space: not one).
  EXPECT_EQ(p.appeler("moteur_prochain", {{"chemins", {"", "   ", "\u00a0\u2003", " " + b + " ", b}}})["ok"], nullptr);
  EXPECT_EQ(p.appeler("moteur_etat")["ok"]["prochain"], b);
  EXPECT_EQ(p.appeler("moteur_prochain", {{"chemins", Json::array()}})["ok"], nullptr);
  EXPECT_TRUE(p.appeler("moteur_etat")["ok"]["prochain"].is_null());
}

TEST(MoteurProchainEntendu, TroisFlacSansCouture) {
  if (executer("pactl info") != 0) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::uint32_t freq = freq_puits();
  ASSERT_GT(freq, 0u);
  // FLAC blocks are 4,608 frames at these rates: 33,333 and 70,001 fall inside blocks.
  const std::uint64_t c1 = 33333, c2 = 70001, total = static_cast<std::uint64_t>(2.5 * freq);
  const auto p = pieces("flac", freq, 2.5, c1, c2, "-c:a flac", "flac");
  const Mesure m = jouer_chaine_sans_decrochage(p, freq, {c1, c2}, total, "flac", 1e-3);
  // A lost, doubled or inserted frame shifts the phase by a whole frame and leaves a
  // residual of the order of the sine's slope (2π × 1000 / rate × 0.5 ≈ 0.07).
  EXPECT_LT(std::fabs(m.decalage_phase), 0.01) << "frames";
  EXPECT_LT(m.residu_max_joint, 1e-3);
  EXPECT_LT(m.residu_max_loin, 1e-3);
}

TEST(MoteurProchainEntendu, TroisMp3DansLaLimiteDuGapless) {
  if (executer("pactl info") != 0) GTEST_SKIP() << "aucun serveur PulseAudio (lancer sous scripts/environnement-test)";
  const std::uint32_t freq = freq_puits();
  ASSERT_GT(freq, 0u);
  // MP3 frames are 1,152 frames long; the cuts fall inside frames, and each piece has
  // the encoder's delay and padding, told by the LAME header.
  const std::uint64_t c1 = 40000, c2 = 77777, total = static_cast<std::uint64_t>(2.5 * freq);
  const auto p = pieces("mp3", freq, 2.5, c1, c2, "-c:a libmp3lame -b:a 320k", "mp3");
  const Mesure m = jouer_chaine_sans_decrochage(p, freq, {c1, c2}, total, "mp3", 1e-3);
  // No frame lost or added at the joins: the phase runs on; the lossy codec leaves a
  // small error of its own, larger right at the cuts (each piece is coded alone).
  EXPECT_LT(std::fabs(m.decalage_phase), 0.05) << "frames";
  EXPECT_LT(m.residu_max_loin, 1e-3);
  EXPECT_LT(m.residu_max_joint, 0.05);
}

}  // namespace moteur_prochain_test
}  // namespace
