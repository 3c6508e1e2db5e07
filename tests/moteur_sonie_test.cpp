// The loudness meter against libebur128 on generated signals (997 Hz sines at several
// levels on one and two channels, pink noise, a sine under white noise, 5.1, 44.1 / 48 /
// 192 kHz), measured through the test driver's `sonie_mesure`; the album loudness; the
// cache file "sonie.tsv"; the service's queue, its failed files and files changed on disk.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "moteur/cache_sonie.h"
#include "moteur/gain.h"
#include "moteur/normalisation.h"
#include "moteur/sonie.h"
#include "outils_pilote.h"
#include "outils_signaux.h"

namespace fs = std::filesystem;

namespace ulma {
namespace {
namespace moteur_sonie_test {

using essais::ecrire_wav;
using essais::sinus;

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "sonie";

struct Signal {
  const char* nom;
  std::uint32_t freq;
  std::uint16_t canaux;
  std::uint32_t masque;
  std::vector<float> echantillons;
};

std::vector<float> bruit_rose(std::uint32_t freq, std::uint16_t canaux, double secondes, double gain) {
  std::mt19937 g(1234);
  std::normal_distribution<double> blanc(0, 1);
  const std::size_t n = static_cast<std::size_t>(secondes * freq);
  std::vector<float> v(n * canaux);
  for (std::uint16_t c = 0; c < canaux; ++c) {
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = blanc(g);
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856;
      b4 = 0.55000 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.0168980;
      const double rose = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
      b6 = w * 0.115926;
      v[i * canaux + c] = static_cast<float>(rose * gain);
    }
  }
  return v;
}

// A sine at -12 dBFS under uniform white noise: peaks between samples come from energy
// up to half the rate, where a short interpolator under-reads.
std::vector<float> sinus_et_bruit_blanc(std::uint32_t freq, double secondes) {
  std::vector<float> v = sinus(freq, 2, secondes, {-12, -12});
  std::mt19937 g(77);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  for (float& x : v) x += u(g);
  return v;
}

struct Reference {
  double lufs;
  double crete_db;
};

Reference libebur128(const Signal& s) {
  ebur128_state* st = ebur128_init(s.canaux, s.freq, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (s.canaux == 6) {
    const int carte[6] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND,
                          EBUR128_RIGHT_SURROUND};
    for (unsigned c = 0; c < 6; ++c) ebur128_set_channel(st, c, carte[c]);
  }
  ebur128_add_frames_float(st, s.echantillons.data(), s.echantillons.size() / s.canaux);
  Reference r{};
  ebur128_loudness_global(st, &r.lufs);
  double pic = 0;
  for (unsigned c = 0; c < s.canaux; ++c) {
    double p = 0;
    ebur128_true_peak(st, c, &p);
    pic = std::max(pic, p);
  }
  r.crete_db = 20 * std::log10(pic);
  ebur128_destroy(&st);
  return r;
}

TEST(Sonie, CommeLibebur128ParLeProgramme) {
  fs::create_directories(kDossier);
  std::vector<Signal> signaux;
  signaux.push_back({"sinus_mono_0", 48000, 1, 0x4, sinus(48000, 1, 5, {0})});
  signaux.push_back({"sinus_stereo_m20", 48000, 2, 0x3, sinus(48000, 2, 5, {-20, -20})});
  signaux.push_back({"sinus_gauche_seule", 48000, 2, 0x3, sinus(48000, 2, 5, {0, -INFINITY})});
  signaux.push_back({"sinus_stereo_m40_441", 44100, 2, 0x3, sinus(44100, 2, 5, {-40, -40})});
  signaux.push_back({"sinus_stereo_m6_192", 192000, 2, 0x3, sinus(192000, 2, 4, {-6, -9})});
  signaux.push_back({"bruit_rose", 48000, 2, 0x3, bruit_rose(48000, 2, 8, 0.1)});
  signaux.push_back({"bruit_rose_441", 44100, 2, 0x3, bruit_rose(44100, 2, 8, 0.3)});
  signaux.push_back({"sinus_bruit_blanc_441", 44100, 2, 0x3, sinus_et_bruit_blanc(44100, 6)});
  signaux.push_back({"sinus_bruit_blanc_48", 48000, 2, 0x3, sinus_et_bruit_blanc(48000, 6)});
  signaux.push_back({"sinus_51", 48000, 6, 0x60F, sinus(48000, 6, 5, {-20, -20, -23, -10, -26, -26})});
  signaux.push_back({"court_300ms", 48000, 2, 0x3, sinus(48000, 2, 0.3, {-12, -12})});
  essais::Pilote pilote;
  for (const Signal& s : signaux) {
    const fs::path p = kDossier / (std::string(s.nom) + ".wav");
    ecrire_wav(p, s.freq, s.canaux, s.masque, s.echantillons);
    // The command waits 2 s for the measurement, which goes on without it: a file that
    // takes longer (a loaded machine, the sanitizers) is answered when asked again.
    auto r = pilote.appeler("sonie_mesure", {{"chemin", p.string()}});
    for (int essai = 0; essai < 60 && r.contains("ok") && r["ok"].is_null(); ++essai) {
      r = pilote.appeler("sonie_mesure", {{"chemin", p.string()}});
    }
    ASSERT_TRUE(r.contains("ok") && r["ok"].is_object()) << s.nom << " " << r.dump();
    Reference ref = libebur128(s);
    // Shorter than one block, libebur128 gives nothing; the meter gives the mean square
    // of the whole signal, which for a steady sine is that of a longer one.
    if (std::string(s.nom) == "court_300ms") ref.lufs = libebur128({"", 48000, 2, 0x3, sinus(48000, 2, 3, {-12, -12})}).lufs;
    std::printf("%-22s %8.3f LUFS %8.3f dBTP; libebur128 %8.3f LUFS %8.3f dBTP\n", s.nom, r["ok"]["lufs"].get<double>(),
                r["ok"]["crete"].get<double>(), ref.lufs, ref.crete_db);
    EXPECT_NEAR(r["ok"]["lufs"].get<double>(), ref.lufs, 0.1) << s.nom;
    if (std::string(s.nom).starts_with("sinus_bruit_blanc")) {
      // Energy up to half the rate: every 4x interpolator reads below the band-limited
      // peak (a long 16x interpolation of such a signal reads about 1.4 dB more); the
      // standard's reads up to 0.2 dB above libebur128's, a shorter-transition windowed
      // sinc half a decibel below it.
      EXPECT_GE(r["ok"]["crete"].get<double>(), ref.crete_db - 0.05) << s.nom;
      EXPECT_LE(r["ok"]["crete"].get<double>(), ref.crete_db + 0.25) << s.nom;
    } else {
      EXPECT_NEAR(r["ok"]["crete"].get<double>(), ref.crete_db, 0.1) << s.nom;
    }
    EXPECT_NEAR(r["ok"]["duree"].get<double>(), static_cast<double>(s.echantillons.size()) / s.canaux / s.freq, 1e-3)
        << s.nom;
  }
  // Silence: no gated block, peak minus infinity, no gain.
  const fs::path silence = kDossier / "silence.wav";
  ecrire_wav(silence, 48000, 2, 0x3, std::vector<float>(48000 * 2 * 2, 0.0f));
  const auto r = pilote.appeler("sonie_mesure", {{"chemin", silence.string()}});
  EXPECT_TRUE(r["ok"]["lufs"].is_null()) << r.dump();
  EXPECT_TRUE(r["ok"]["crete"].is_null()) << r.dump();
  EXPECT_EQ(r["ok"]["gain"].get<double>(), 0);
}

TEST(Sonie, CasLimitesDuMesureur) {
  {
    MesureurSonie m(48000, 2);
    const MesureSonie r = m.finir();
    EXPECT_FALSE(r.valide);
    EXPECT_TRUE(r.histogramme.empty());
    EXPECT_EQ(r.duree, 0);
    EXPECT_TRUE(std::isinf(r.crete) && r.crete < 0);
  }
  {
    // At 48 kHz an inter-sample peak exceeds the largest sample: a sine at fs/4 with a
    // 45° phase has samples at 0.707 and a true peak at 1.
    std::vector<float> v(48000 * 2);
    for (std::size_t i = 0; i < 48000; ++i) v[2 * i] = v[2 * i + 1] = static_cast<float>(std::sin(M_PI / 2 * i + M_PI / 4));
    MesureurSonie m(48000, 2);
    m.ajouter(v);
    EXPECT_GT(m.finir().crete, -1.0);
    MesureurSonie h(192000, 2);
    h.ajouter(v);
    EXPECT_NEAR(h.finir().crete, 20 * std::log10(0.70710678), 0.01) << "192 kHz: the sample peak";
  }
  {
    // Below 8 kHz: the 8 kHz design, but the duration of the real rate.
    MesureurSonie m(4000, 1);
    std::vector<float> v(4000, 0.25f);
    m.ajouter(v);
    EXPECT_DOUBLE_EQ(m.finir().duree, 1.0);
  }
  {
    // The album loudness of one file's histogram is within a bin of its own loudness.
    MesureurSonie m(48000, 2);
    m.ajouter(bruit_rose(48000, 2, 6, 0.2));
    const MesureSonie r = m.finir();
    const HistogrammeSonie* h[] = {&r.histogramme};
    const auto [valide, l] = sonie_integree_histogrammes(h);
    ASSERT_TRUE(valide);
    EXPECT_NEAR(l, r.lufs, 0.1);
    // Two files at -20 and -30 LUFS of equal length merge to a loudness between them
    // that the louder one dominates.
    MesureurSonie a(48000, 2), b(48000, 2);
    a.ajouter(sinus(48000, 2, 4, {-20, -20}));
    b.ajouter(sinus(48000, 2, 4, {-30, -30}));
    const MesureSonie ma = a.finir(), mb = b.finir();
    const HistogrammeSonie* deux[] = {&ma.histogramme, &mb.histogramme};
    const auto [v2, l2] = sonie_integree_histogrammes(deux);
    ASSERT_TRUE(v2);
    EXPECT_NEAR(l2, 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -3.0)) / 2), 0.15);
  }
}

TEST(CacheSonie, LignesCasseesSauteesLesAutresGardees) {
  const std::string bonne7 = "/m/a.flac\t100\t200\t-14.500\t-1.250\t3.000\t520:3,521:4";
  const std::string bonne10 = "/m/b.wav\t+5\t6\t-\t-\t0.100\t\t-20.000\t-3.000\t499:2";
  const std::string texte = std::string(kEnteteSonie) + "\n" + bonne7 + "\n" +
                            "/m/huit\t1\t2\t-1.000\t-1.000\t1.000\t1:1\textra\n" +  // 8 fields
                            "/m/c\tabc\t2\t-1.000\t-1.000\t1.000\t\n" +             // taille "abc"
                            "/m/d\t+\t2\t-1.000\t-1.000\t1.000\t\n" +               // a sign alone
                            "/m/e\t1\t2\tnan\t-1.000\t1.000\t\n" +                  // not a decimal number
                            "/m/f\t1\t2\t-1.000\t-1.000\t1.000\t70000:1\n" +        // bin beyond 16 bits
                            "/m/g\t1\t2\t-1.000\t-1.000\t1.000\t3:1,\n" +           // empty item
                            bonne10 + "\n";
  CacheSonie c;
  lire_texte_sonie(texte, c);
  ASSERT_EQ(c.entrees.size(), 2u);
  const EntreeSonie& a = c.entrees.at("/m/a.flac");
  EXPECT_EQ(a.taille, 100u);
  EXPECT_EQ(a.modifie, 200u);
  EXPECT_TRUE(a.mesure.valide);
  EXPECT_EQ(a.mesure.lufs, -14.5);
  EXPECT_EQ(a.mesure.histogramme, (HistogrammeSonie{{520, 3}, {521, 4}}));
  EXPECT_EQ(ligne_sonie(a), bonne7);
  const EntreeSonie& b = c.entrees.at("/m/b.wav");
  EXPECT_FALSE(b.mesure.valide);
  EXPECT_TRUE(std::isinf(b.mesure.crete));
  ASSERT_TRUE(b.mesure.stereo);
  EXPECT_EQ(b.mesure.stereo->lufs, -20);
  EXPECT_EQ(ligne_sonie(b), "/m/b.wav\t5\t6\t-\t-\t0.100\t\t-20.000\t-3.000\t499:2");
  CacheSonie etranger;
  lire_texte_sonie("ULMA-SONIE 2\n" + bonne7 + "\n", etranger);
  EXPECT_TRUE(etranger.entrees.empty());
}

TEST(CacheSonie, EcritParUnNomTemporaireQuiLuiEstPropre) {
  const fs::path d = fs::temp_directory_path() / ("ulma-sonie-" + std::to_string(getpid()));
  fs::remove_all(d);
  CacheSonie c;
  c.chemin = (d / "sous" / "sonie.tsv").string();
  EntreeSonie e{"/x/y.flac", 1, 2, {}};
  e.mesure.valide = true;
  e.mesure.lufs = -9;
  c.entrees[e.chemin] = e;
  EntreeSonie tab{"/x/a\tb.flac", 1, 2, {}};
  c.entrees[tab.chemin] = tab;
  // A temporary file of the old fixed name left by another instance is not touched.
  fs::create_directories(d / "sous");
  std::ofstream(d / "sous" / "sonie.tmp") << "autre";
  c.sale = true;
  ecrire_cache_sonie(c);
  EXPECT_FALSE(c.sale);
  CacheSonie relu;
  relu.chemin = c.chemin;
  lire_cache_sonie(relu);
  ASSERT_EQ(relu.entrees.size(), 1u) << "a path holding a TAB is never written";
  EXPECT_EQ(relu.entrees.at("/x/y.flac").mesure.lufs, -9);
  std::ifstream autre(d / "sous" / "sonie.tmp");
  std::string t;
  autre >> t;
  EXPECT_EQ(t, "autre");
  std::size_t fichiers = 0;
  for ([[maybe_unused]] const auto& x : fs::directory_iterator(d / "sous")) ++fichiers;
  EXPECT_EQ(fichiers, 2u) << "no temporary file left behind";
  fs::remove_all(d);
}

// Two processes measuring into one data folder, each saving after every measurement:
// the file ends with the entries of both, and the temporary file of a save that never
// ended is gone.
TEST(CacheSonie, DeuxProgrammesGardentLesEntreesDeChacun) {
  const fs::path d = fs::temp_directory_path() / ("ulma-sonie-deux-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  std::ofstream(d / "sonie-Ab12Cd.tmp") << "reste d'une sauvegarde interrompue";
  const std::string chemin = (d / "sonie.tsv").string();
  std::vector<pid_t> enfants;
  for (const char* nom : {"a", "b"}) {
    const pid_t p = ::fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      CacheSonie c;
      c.chemin = chemin;
      lire_cache_sonie(c);
      for (int i = 0; i < 20; ++i) {
        EntreeSonie e{"/m/" + std::string(nom) + std::to_string(i) + ".flac", 1, 2, {}};
        e.mesure.valide = true;
        e.mesure.lufs = -i;
        c.entrees[e.chemin] = e;
        c.sale = true;
        ecrire_cache_sonie(c);
      }
      ::_exit(c.sale ? 1 : 0);
    }
    enfants.push_back(p);
  }
  for (const pid_t p : enfants) {
    int statut = -1;
    ::waitpid(p, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
  }
  CacheSonie relu;
  relu.chemin = chemin;
  lire_cache_sonie(relu);
  EXPECT_EQ(relu.entrees.size(), 40u);
  EXPECT_EQ(relu.entrees.at("/m/b7.flac").mesure.lufs, -7);
  std::vector<std::string> noms;
  for (const auto& x : fs::directory_iterator(d)) noms.push_back(x.path().filename().string());
  EXPECT_EQ(noms, std::vector<std::string>{"sonie.tsv"});
  fs::remove_all(d);
}

TEST(ServiceSonie, UnEchecEstMarqueUneFoisUnFichierChangeEstMesureDeNouveau) {
  const fs::path d = fs::temp_directory_path() / ("ulma-service-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  const fs::path mauvais = d / "hasard.flac";
  {
    std::mt19937 g(99);
    std::ofstream f(mauvais, std::ios::binary);
    for (int i = 0; i < 65536; ++i) f.put(static_cast<char>(g()));
  }
  const fs::path bon = d / "bon.wav";
  ecrire_wav(bon, 48000, 2, 0x3, sinus(48000, 2, 1, {-20, -20}));
  {
    Normalisation s((d / "sonie.tsv").string());
    std::atomic<int> reponses{0};
    s.surveiller([&] { ++reponses; });
    s.demarrer();
    EXPECT_FALSE(s.mesurer_attendre(mauvais.string(), 20));
    EXPECT_EQ(s.resultat_sonie(mauvais.string()).etat, ReponseSonie::Etat::Echec);
    const int apres_echec = reponses.load();
    for (int i = 0; i < 3; ++i) {
      s.demander_mesure(mauvais.string(), i % 2 == 0);
      EXPECT_TRUE(s.file_attente().empty()) << "a failed file is not queued again while unchanged";
    }
    EXPECT_FALSE(s.mesurer_attendre(mauvais.string(), 20));
    EXPECT_EQ(reponses.load(), apres_echec);
    // The gain rule: a final 0 dB, nothing left to wait for, no retry.
    ReglagesNormalisation r;
    r.actif.store(true);
    const ResultatGain g = gain_normalisation(r, &s, mauvais.string(), 2);
    EXPECT_TRUE(g.avec_gain);
    EXPECT_EQ(g.gain_db, 0);
    EXPECT_FALSE(g.reessayer);
    // The user asks: measured again.
    EXPECT_FALSE(s.mesurer_attendre(mauvais.string(), 20, true));
    EXPECT_EQ(reponses.load(), apres_echec + 1);

    const auto premiere = s.mesurer_attendre(bon.string(), 20);
    ASSERT_TRUE(premiere && *premiere);
    EXPECT_NEAR((*premiere)->lufs, -20, 0.05);
    // Changed on disk during the run: the next request measures the new content.
    ecrire_wav(bon, 48000, 2, 0x3, sinus(48000, 2, 2, {-30, -30}));
    fs::last_write_time(bon, fs::last_write_time(bon) + std::chrono::seconds(2));
    const auto seconde = s.mesurer_attendre(bon.string(), 20);
    ASSERT_TRUE(seconde && *seconde);
    EXPECT_NEAR((*seconde)->lufs, -30, 0.05);
  }  // the worker ends here, before its folder goes
  fs::remove_all(d);
}

TEST(ServiceSonie, LaFileGardeTrenteDeuxChemins) {
  Normalisation s(std::nullopt);  // worker not started: the queue only fills
  for (int i = 0; i < 33; ++i) s.demander_mesure("/nulle/part/" + std::to_string(i) + ".flac", false);
  auto f = s.file_attente();
  ASSERT_EQ(f.size(), 32u);
  EXPECT_EQ(f.back(), "/nulle/part/31.flac");
  s.demander_mesure("/nulle/part/prioritaire.flac", true);
  f = s.file_attente();
  ASSERT_EQ(f.size(), 32u);
  EXPECT_EQ(f.front(), "/nulle/part/prioritaire.flac");
  EXPECT_EQ(f.back(), "/nulle/part/30.flac");
  s.demander_mesure("/nulle/part/5.flac", true);
  f = s.file_attente();
  EXPECT_EQ(f.front(), "/nulle/part/5.flac");
  EXPECT_EQ(std::count(f.begin(), f.end(), "/nulle/part/5.flac"), 1);
}

// After a change of SoundFont the MIDI files' measurements are forgotten, in memory and
// in the cache file (written at once); the others stay.
TEST(ServiceSonie, UnChangementDeSoundFontOublieLesMidi) {
  const fs::path d = fs::temp_directory_path() / ("ulma-service-midi-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  const fs::path wav = d / "bon.wav";
  const fs::path midi = d / "air.MID";  // measured as any file: the name decides what is forgotten
  ecrire_wav(wav, 48000, 2, 0x3, sinus(48000, 2, 1, {-20, -20}));
  ecrire_wav(midi, 48000, 2, 0x3, sinus(48000, 2, 1, {-25, -25}));
  {
    Normalisation s((d / "sonie.tsv").string());
    s.demarrer();
    ASSERT_TRUE(s.mesurer_attendre(wav.string(), 20));
    ASSERT_TRUE(s.mesurer_attendre(midi.string(), 20));
    EXPECT_EQ(s.entrees_cache(), 2u);
    s.oublier_midi();
    EXPECT_EQ(s.entrees_cache(), 1u);
    EXPECT_EQ(s.resultat_sonie(midi.string()).etat, ReponseSonie::Etat::Inconnu);
    EXPECT_EQ(s.resultat_sonie(wav.string()).etat, ReponseSonie::Etat::Mesure);
  }
  {
    Normalisation relu((d / "sonie.tsv").string());
    EXPECT_EQ(relu.entrees_cache(), 1u);
  }
  fs::remove_all(d);
}

// Album mode finds a track among the album's paths by their exact bytes: "\\" is a
// character of a file name like any other, and case counts.
TEST(GainAlbum, LesCheminsSeComparentOctetPourOctet) {
  const fs::path d = fs::temp_directory_path() / ("ulma-album-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d / "a");
  const fs::path oblique = d / "a\\b.wav", dossier = d / "a" / "b.wav", autre = d / "c.wav";
  ecrire_wav(oblique, 48000, 2, 0x3, sinus(48000, 2, 2, {-30, -30}));
  ecrire_wav(dossier, 48000, 2, 0x3, sinus(48000, 2, 2, {-20, -20}));
  ecrire_wav(autre, 48000, 2, 0x3, sinus(48000, 2, 2, {-20, -20}));
  {
    Normalisation s((d / "sonie.tsv").string());
    s.demarrer();
    for (const fs::path& p : {oblique, dossier, autre}) ASSERT_TRUE(s.mesurer_attendre(p.string(), 20)) << p;
    ReglagesNormalisation r;
    moteur_normalisation(r, std::nullopt, true, -18, true);
    moteur_album(r, {oblique.string(), autre.string()});
    // The album, -30 and -20 LUFS merged (about -22.6 LUFS): +4.6 dB for each of its tracks.
    const double album = -18 - 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -3.0)) / 2);
    EXPECT_NEAR(gain_normalisation(r, &s, oblique.string(), 2).gain_db, album, 0.15);
    EXPECT_NEAR(gain_normalisation(r, &s, autre.string(), 2).gain_db, album, 0.15);
    // "a/b.wav" is not "a\\b.wav": its own gain toward -18 from -20.
    const ResultatGain g = gain_normalisation(r, &s, dossier.string(), 2);
    EXPECT_TRUE(g.avec_gain);
    EXPECT_NEAR(g.gain_db, 2, 0.05);
    // Nor is "C.wav" "c.wav": a path never measured waits for its measurement.
    EXPECT_FALSE(gain_normalisation(r, &s, (d / "C.wav").string(), 2).avec_gain);
  }
  fs::remove_all(d);
}

}  // namespace moteur_sonie_test
}  // namespace
}  // namespace ulma
