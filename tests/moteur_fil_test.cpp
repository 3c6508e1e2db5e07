// The engine thread and the render step over a fake output device (no sound server):
// sample-exact seeks as rendered, speed, the end of a track, pause, loss and return, a
// dead engine thread replaced, and samples that are not numbers never reaching the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "moteur/anneau.h"
#include "moteur/moteur.h"

#include "outils_sortie_fausse.h"

namespace {
namespace moteur_fil_test {

namespace fs = std::filesystem;
using namespace ulma;
using namespace std::chrono_literals;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "moteur_fil";
constexpr std::uint32_t kFreq = 44100;
constexpr std::size_t kBloc = 1024;

using PiloteFaux = essais::SortieFausse;

// A WAV file: mono 16-bit whose sample value is its frame index modulo 65,536.
std::string rampe(double secondes) {
  const fs::path p = kDossier / ("rampe_" + std::to_string(static_cast<int>(secondes)) + ".wav");
  if (!fs::exists(p)) {
    essais::ecrire_wav_mono(p, 1, kFreq, static_cast<std::uint32_t>(secondes * kFreq),
                            [](std::uint32_t i, std::string& o) { essais::echantillon16(o, static_cast<std::uint16_t>(i & 0xFFFF)); });
  }
  return p.string();
}

// A float WAV whose samples include NaN, infinities and values beyond full scale.
std::string non_nombres() {
  const fs::path p = kDossier / "nan.wav";
  const float valeurs[] = {NAN, INFINITY, -INFINITY, 2.0f, -3.0f, 0.25f};
  essais::ecrire_wav_mono(p, 3, kFreq, kFreq, [&](std::uint32_t i, std::string& o) {
    o.append(reinterpret_cast<const char*>(&valeurs[i % 6]), 4);
  });
  return p.string();
}

struct Banc {
  std::shared_ptr<PiloteFaux> pilote = std::make_shared<PiloteFaux>();
  std::unique_ptr<Moteur> moteur = moteur_nouveau(pilote);
  EtatMoteur etat() { return moteur_etat(moteur->commun()); }
  // Waits for `n` more rendered frames.
  void rendre(std::size_t n) {
    const std::size_t cible = pilote->images_rendues() + n;
    while (pilote->images_rendues() < cible) std::this_thread::sleep_for(1ms);
  }
  // Waits until the capture holds `n` frames from its first sound on (the engine may be
  // slow to bring it on a loaded machine), at most 20 s.
  void entendre(std::size_t n) {
    const auto fin = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < fin) {
      const auto c = pilote->capture();
      std::size_t k0 = 0;
      while (k0 < c.size() && c[k0] == 0.0f) k0 += 2;
      if (k0 < c.size() && c.size() - k0 >= 2 * n) return;
      std::this_thread::sleep_for(2ms);
    }
  }
};

std::uint16_t valeur_rampe(float x) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32768.0f)));
}

}  // namespace

TEST(MoteurFil, UnSautRenduTombeSurLImageVisee) {
  Banc b;
  auto info = demande_charger(*b.moteur, rampe(10));
  ASSERT_TRUE(info.ok()) << info.erreur().message;
  EXPECT_EQ(info->freq, kFreq);
  EXPECT_EQ(info->canaux, 1);
  for (double cible : {3.3333, 0.7, 8.123456}) {
    SCOPED_TRACE(cible);
    ASSERT_TRUE(demande_aller(*b.moteur, cible).ok());
    const std::uint64_t image = static_cast<std::uint64_t>(std::llround(cible * kFreq));
    EXPECT_DOUBLE_EQ(b.etat().position, static_cast<double>(image) / kFreq);
    b.pilote->vider();
    ASSERT_TRUE(demande_lire(*b.moteur).ok());
    b.entendre(kBloc * 5);
    ASSERT_TRUE(demande_pause(*b.moteur).ok());
    const auto c = b.pilote->capture();
    std::size_t k0 = 0;
    while (k0 < c.size() && c[k0] == 0.0f) k0 += 2;
    ASSERT_LT(k0 + 2 * 4 * kBloc, c.size());
    // Past the fade-in, every frame is the ramp's own value, in order, on both channels.
    for (std::size_t j = 3 * kBloc; j < 4 * kBloc; ++j) {
      ASSERT_EQ(valeur_rampe(c[k0 + 2 * j]), static_cast<std::uint16_t>((image + j) & 0xFFFF)) << j;
      ASSERT_EQ(c[k0 + 2 * j], c[k0 + 2 * j + 1]);
    }
  }
}

TEST(MoteurFil, VitesseEtFinDuMorceau) {
  Banc b;
  ASSERT_TRUE(demande_charger(*b.moteur, rampe(10)).ok());
  EXPECT_EQ(demande_vitesse(*b.moteur, 0).erreur().message, "Vitesse invalide.");
  EXPECT_EQ(demande_vitesse(*b.moteur, -1).erreur().message, "Vitesse invalide.");
  EXPECT_EQ(demande_aller(*b.moteur, NAN).erreur().message, "Position invalide.");
  ASSERT_TRUE(demande_vitesse(*b.moteur, 3).ok());  // clamped to 2
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  b.rendre(kFreq / 4);
  const double p0 = b.etat().position;
  const std::size_t r0 = b.pilote->images_rendues();
  b.rendre(kFreq / 2);
  const double p1 = b.etat().position;
  const std::size_t r1 = b.pilote->images_rendues();
  // Two seconds of the track per second of output, within a device buffer either way.
  EXPECT_NEAR(p1 - p0, 2.0 * static_cast<double>(r1 - r0) / kFreq, 4.0 * kBloc / kFreq);
  ASSERT_TRUE(demande_vitesse(*b.moteur, 1.0).ok());

  ASSERT_TRUE(demande_aller(*b.moteur, 30).ok());
  for (int i = 0; i < 200 && !b.etat().fini; ++i) b.rendre(kBloc);
  EtatMoteur e = b.etat();
  EXPECT_TRUE(e.fini);
  EXPECT_FALSE(e.lecture);
  EXPECT_DOUBLE_EQ(e.position, 10.0);
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  EXPECT_LT(b.etat().position, 0.5);
  EXPECT_TRUE(b.etat().lecture);
}

TEST(MoteurFil, LaPauseSeFondEtNeConsommePlus) {
  Banc b;
  ASSERT_TRUE(demande_charger(*b.moteur, rampe(10)).ok());
  ASSERT_TRUE(demande_aller(*b.moteur, 1.0).ok());
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  b.rendre(kBloc * 8);
  ASSERT_TRUE(demande_pause(*b.moteur).ok());
  b.rendre(kBloc * 2);
  const double p = b.etat().position;
  b.pilote->vider();
  b.rendre(kBloc * 8);
  EXPECT_EQ(b.etat().position, p);
  for (float x : b.pilote->capture()) ASSERT_EQ(x, 0.0f);
}

TEST(MoteurFil, CeQuiNEstPasUnNombreNAtteintPasLaSortie) {
  Banc b;
  ASSERT_TRUE(demande_charger(*b.moteur, non_nombres()).ok());
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  b.rendre(kBloc * 16);
  ASSERT_TRUE(demande_pause(*b.moteur).ok());
  bool du_son = false;
  for (float x : b.pilote->capture()) {
    ASSERT_TRUE(std::isfinite(x));
    ASSERT_LE(std::fabs(x), 1.0f);
    du_son = du_son || x != 0.0f;
  }
  EXPECT_TRUE(du_son);
  for (const auto& s : b.moteur->commun().anneau_signal) ASSERT_TRUE(std::isfinite(s.load()));
}

TEST(MoteurFil, PerteEtRetourDeLaSortie) {
  Banc b;
  ASSERT_TRUE(demande_charger(*b.moteur, rampe(10)).ok());
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  b.entendre(kBloc * 4);
  EXPECT_EQ(b.etat().sortie, "Faux");
  std::uint64_t vu = b.etat().evenement;
  b.pilote->debrancher();
  // Other events (the sound heard, the state of the track) may come before the loss's.
  EtatMoteur e = b.etat();
  const auto fin = std::chrono::steady_clock::now() + 20s;
  while ((e.sortie || !e.erreur) && std::chrono::steady_clock::now() < fin) {
    e = moteur_attendre(b.moteur->commun(), vu, 1000);
    vu = e.evenement;
  }
  EXPECT_EQ(e.erreur, "Sortie audio perdue : périphérique débranché ou désactivé");
  EXPECT_FALSE(e.sortie);
  EXPECT_FALSE(e.lecture);
  const double gele = e.position;
  EXPECT_GT(gele, 0.0);
  EXPECT_EQ(demande_lire(*b.moteur).erreur().message,
            "Aucune sortie audio disponible (périphérique absent, débranché ou désactivé).");
  b.pilote->present = true;
  // The new stream's clock stands still until the position is read: played on, it would
  // move on at once.
  b.pilote->immobile = true;
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  e = b.etat();
  b.pilote->immobile = false;
  EXPECT_EQ(e.sortie, "Faux");
  EXPECT_FALSE(e.erreur);
  EXPECT_NEAR(e.position, gele, 1.0 / kFreq);
}

TEST(MoteurFil, LeChoixAbsentSeReplieEtRevientQuandIlEstBranche) {
  Banc b;
  auto l = moteur_choisir_sortie(*b.moteur, std::string("  Casque "));
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->choix, "Casque");
  ASSERT_TRUE(demande_charger(*b.moteur, rampe(120)).ok());
  EtatMoteur e = b.etat();
  EXPECT_EQ(e.sortie, "Faux");
  EXPECT_TRUE(e.repli);
  ASSERT_TRUE(demande_lire(*b.moteur).ok());
  b.rendre(kBloc * 4);
  b.pilote->casque = true;
  std::uint64_t vu = b.etat().evenement;
  for (int i = 0; i < 20 && b.etat().sortie != "Casque"; ++i) vu = moteur_attendre(b.moteur->commun(), vu, 1000).evenement;
  e = b.etat();
  EXPECT_EQ(e.sortie, "Casque");
  EXPECT_FALSE(e.repli);
  EXPECT_TRUE(e.lecture);
  // A name of blanks only clears the choice: back to the default device.
  l = moteur_choisir_sortie(*b.moteur, std::string("   "));
  ASSERT_TRUE(l.ok());
  EXPECT_FALSE(l->choix);
  EXPECT_EQ(l->actuelle, "Faux");
}

TEST(MoteurFil, UnFilMoteurMortEstRemplace) {
  Banc b;
  ASSERT_TRUE(demande_pause(*b.moteur).ok());  // the first request starts the thread
  b.pilote->exceptions = 1;
  const std::uint64_t vu = b.etat().evenement;
  EXPECT_EQ(demande_charger(*b.moteur, rampe(10)).erreur().message, "Le moteur audio ne répond pas.");
  // Two events: the old track dropped by the load, then the dying thread letting go of
  // its channel.
  std::uint64_t v = vu;
  for (int i = 0; i < 10 && v < vu + 2; ++i) v = moteur_attendre(b.moteur->commun(), v, 2000).evenement;
  ASSERT_GE(v, vu + 2);
  EXPECT_EQ(demande_pause(*b.moteur).erreur().message, "Le moteur audio s'est arrêté, réessayez.");
  auto info = demande_charger(*b.moteur, rampe(10));
  ASSERT_TRUE(info.ok()) << info.erreur().message;
  EXPECT_EQ(b.etat().sortie, "Faux");
}

TEST(MoteurFil, RenduVolumeSignalEtSousAlimentation) {
  MoteurCommun c;
  AnneauSortie a(kFreq, 2);
  for (std::uint64_t i = 0; i < 4096; ++i) a.echantillons()[i] = 0.8f;
  a.ecriture.store(4096);
  c.volume.store(0.5f);
  c.lecture.store(true);
  EtatRendu e;
  e.niveau = 0.5f;  // already at the target: no ramp
  std::vector<float> t(4096);
  rendre_tampon(a, c, t.data(), 2048, e);
  for (std::size_t i = 0; i < 2048; ++i) EXPECT_FLOAT_EQ(t[i], 0.4f);
  EXPECT_FLOAT_EQ(c.anneau_signal[0].load(), 0.8f);  // before the volume
  EXPECT_EQ(a.lecture.load(), 2048u);
  // Half a buffer left: it plays, the rest is silence, and the next sound fades in.
  rendre_tampon(a, c, t.data(), 4096 - 1024, e);
  EXPECT_FLOAT_EQ(t[2047], 0.4f);
  EXPECT_EQ(t[2048], 0.0f);
  EXPECT_EQ(e.niveau, 0.0f);
  for (std::uint64_t i = 4096; i < 8192; ++i) a.echantillons()[i] = 0.8f;
  a.ecriture.store(8192);
  rendre_tampon(a, c, t.data(), 2048, e);
  EXPECT_LT(t[0], 0.01f);
  EXPECT_FLOAT_EQ(t[2047], 0.4f);
}

// A start from silence with less than a buffer in the ring: nothing is spent until the
// buffer is there, then it fades in from the sound's first frame to full level over that
// buffer; a sound shorter than a buffer whose end is written plays at once, heard.
TEST(MoteurFil, UnDemarrageAttendUnTamponEntierEtSeFondSurLui) {
  struct Cas {
    const char* nom;
    std::uint64_t avant;  // samples in the ring at the first buffer
    bool fin;             // the sound ends there
  };
  for (const Cas& k : {Cas{"more to come", 600, false}, Cas{"a short sound, all written", 600, true}}) {
    SCOPED_TRACE(k.nom);
    MoteurCommun c;
    AnneauSortie a(kFreq, 2);
    for (std::uint64_t i = 0; i < 4096; ++i) a.echantillons()[i] = 0.8f;
    a.ecriture.store(k.avant);
    if (k.fin) a.fin_ecrite.store(k.avant);
    c.volume.store(1.0f);
    c.lecture.store(true);
    EtatRendu e;  // from silence
    std::vector<float> t(2048);
    rendre_tampon(a, c, t.data(), 2048, e);
    if (k.fin) {
      EXPECT_EQ(a.lecture.load(), k.avant);
      EXPECT_LT(t[0], 0.01f);
      EXPECT_GT(t[k.avant - 1], 0.2f) << "the short sound is heard";
      continue;
    }
    EXPECT_EQ(a.lecture.load(), 0u) << "a first frame was spent before the buffer was there";
    for (float x : t) ASSERT_EQ(x, 0.0f);
    a.ecriture.store(4096);
    rendre_tampon(a, c, t.data(), 2048, e);
    EXPECT_EQ(a.lecture.load(), 2048u);
    EXPECT_LT(t[0], 0.01f);
    EXPECT_GT(t[2], 0.0f) << "the first frame is the sound's, faded in";
    EXPECT_FLOAT_EQ(t[2047], 0.8f);
  }
}

TEST(MoteurFil, LeSignalEnvoieLesImagesDepuisLeCompteurDeLAppelant) {
  const struct {
    std::uint64_t depuis, compteur, premiere;
  } cas[] = {
      {0, 0, 0},           {7, 7, 7},                {0, 10000, 0},       {0, 100000, 83616},
      {99000, 100000, 99000}, {50000, 3000, 0},     {50000, 20000, 11808}, {20001, 20000, 11808},
      {0, 16384, 0},       {0, 16385, 1},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(premiere_image_signal(c.depuis, c.compteur), c.premiere) << c.depuis << " / " << c.compteur;
  }
  // Frame k at ring index 2k mod 32,768 (left) and the next (right), across the wrap.
  auto commun = std::make_unique<MoteurCommun>();
  const std::uint64_t compteur = (std::uint64_t{1} << 32) + 5;  // the counter's high word is sent too
  for (std::uint64_t k = compteur - 16384; k < compteur; ++k) {
    const std::size_t i = (2 * k) % kTailleAnneauSignal;
    commun->anneau_signal[i].store(static_cast<float>(k % 100000));
    commun->anneau_signal[i + 1].store(-static_cast<float>(k % 100000));
  }
  commun->compteur_images.store(compteur);
  commun->freq_signal.store(48000);
  const auto lire_u32 = [](const std::vector<std::uint8_t>& o, std::size_t p) {
    return std::uint32_t(o[p]) | std::uint32_t(o[p + 1]) << 8 | std::uint32_t(o[p + 2]) << 16 | std::uint32_t(o[p + 3]) << 24;
  };
  const auto lire_f32 = [&](const std::vector<std::uint8_t>& o, std::size_t p) {
    const std::uint32_t v = lire_u32(o, p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  };
  for (const std::uint64_t depuis : {compteur, compteur - 3, std::uint64_t{0}}) {
    const auto o = moteur_signal(*commun, depuis);
    const std::uint32_t n = lire_u32(o, 12);
    const std::uint64_t premiere = premiere_image_signal(depuis, compteur);
    ASSERT_EQ(n, compteur - premiere);
    ASSERT_EQ(o.size(), 16u + 8u * n);
    EXPECT_EQ(lire_u32(o, 0) | std::uint64_t{lire_u32(o, 4)} << 32, compteur);
    EXPECT_EQ(lire_u32(o, 8), 48000u);
    for (std::uint32_t k = 0; k < n; ++k) {
      const float attendu = static_cast<float>((premiere + k) % 100000);
      ASSERT_EQ(lire_f32(o, 16 + 4 * k), attendu) << k;
      ASSERT_EQ(lire_f32(o, 16 + 4 * n + 4 * k), -attendu) << k;
    }
  }
}


// Files of more channels than a converter call is commonly given, at a rate the device
// does not run at: every channel goes through the converter and the sound reaches the
// device.
TEST(MoteurFil, BeaucoupDeCanauxAReechantillonner) {
  struct Cas {
    const char* nom;
    int canaux;
  };
  for (const Cas& c : {Cas{"canaux65.wav", 65}, Cas{"canaux128.aifc", 128}, Cas{"canaux256.caf", 256}}) {
    SCOPED_TRACE(c.nom);
    const fs::path p = kDossier / c.nom;
    if (!fs::exists(p)) {
      fs::create_directories(kDossier);
      const std::string commande = "sox -n -r 48000 -b 16 -c " + std::to_string(c.canaux) + " '" + p.string() +
                                   "' synth 0.1 sine 440 vol 0.5 >/dev/null 2>&1";
      ASSERT_EQ(std::system(commande.c_str()), 0);
    }
    Banc b;
    auto info = demande_charger(*b.moteur, p.string());
    ASSERT_TRUE(info.ok()) << info.erreur().message;
    EXPECT_EQ(info->canaux, c.canaux);
    ASSERT_TRUE(demande_lire(*b.moteur).ok());
    b.entendre(kBloc);
    ASSERT_TRUE(demande_pause(*b.moteur).ok());
    float crete = 0;
    for (float x : b.pilote->capture()) crete = std::max(crete, std::fabs(x));
    EXPECT_GT(crete, 0.01f);
  }
}

}  // namespace moteur_fil_test
}  // namespace
