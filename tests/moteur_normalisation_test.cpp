// Loudness normalisation in the engine with the fake device: a track loaded while the
// service is busy plays with a provisional gain, which becomes final as soon as its
// measurement arrives (the service tells the engine thread, which publishes at once),
// and the change is an engine event, so a long poll hears it at once too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <thread>

#include "moteur/gain.h"
#include "moteur/moteur.h"
#include "moteur/normalisation.h"
#include "outils_signaux.h"
#include "outils_sortie_fausse.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ulma {
namespace {
namespace moteur_normalisation_test {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "normalisation";

TEST(NormalisationMoteur, LeGainProvisoireDevientDefinitifDesLaMesure) {
  fs::create_directories(kDossier);
  const fs::path donnees = kDossier / ("donnees-" + std::to_string(getpid()));
  fs::remove_all(donnees);
  setenv("XDG_DATA_HOME", donnees.c_str(), 1);
  // A long file keeps the service's one worker busy while the short one is loaded.
  // Ten minutes: about 5 s of the worker's time in an optimised build, 22 s under the
  // sanitizers, well over the second the load waits for the measurement.
  const fs::path longue = kDossier / "dix_minutes.flac";
  if (!fs::exists(longue)) {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=600' "
                           "-ac 2 -y '" + longue.string() + "'").c_str()),
              0);
  }
  const fs::path courte = kDossier / "moins30.wav";
  essais::ecrire_wav(courte, 44100, 2, 0x3, essais::sinus(44100, 2, 30, {-30, -30}));

  auto pilote = std::make_shared<essais::SortieFausse>();
  auto moteur = moteur_nouveau(pilote);
  MoteurCommun& c = moteur->commun();
  moteur_normalisation(c.normalisation, std::nullopt, true, -18, false);
  Normalisation* s = service_sonie();
  ASSERT_NE(s, nullptr);
  s->demander_mesure(longue.string(), true);
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while (!s->file_attente().empty() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(demande_charger(*moteur, courte.string()).ok());
  ASSERT_TRUE(demande_lire(*moteur).ok());

  // The long poll, as the page holds it: a state counts only when an engine event woke it,
  // not its own time-out. `entendue`: when it first showed the final gain (ns of the
  // steady clock, 0 before).
  std::atomic<bool> fin_attente{false};
  std::atomic<std::int64_t> entendue{0};
  std::thread attente([&] {
    std::uint64_t vu = moteur_etat(c).evenement;
    while (!fin_attente.load()) {
      const EtatMoteur e = moteur_attendre(c, vu, 1000);
      const bool evenement = e.evenement != vu;
      vu = e.evenement;
      if (evenement && !e.norm_attente && e.normalisation) {
        entendue.store(std::chrono::steady_clock::now().time_since_epoch().count());
        return;
      }
    }
  });
  bool attente_vue = false;
  std::optional<std::chrono::steady_clock::time_point> mesuree, definitive;
  EtatMoteur e;
  // The short file is measured after the long one, which takes longer on a loaded
  // machine: the wait runs on while the long one is measured (up to three minutes after
  // the start), then for a minute, inside the test's time-out of five minutes.
  const auto limite_longue = limite + 150s;
  auto echeance = limite + 60s;
  while (std::chrono::steady_clock::now() < echeance) {
    const bool arrivee = s->resultat_sonie(courte.string()).etat == ReponseSonie::Etat::Mesure;
    e = moteur_etat(c);
    const auto t = std::chrono::steady_clock::now();
    if (s->resultat_sonie(longue.string()).etat == ReponseSonie::Etat::Inconnu && t < limite_longue) {
      echeance = std::max(echeance, t + 60s);
    }
    if (arrivee && !mesuree) mesuree = t;
    attente_vue = attente_vue || e.norm_attente;
    if (!e.norm_attente && e.normalisation) {
      definitive = t;
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  const auto fin_ecoute = std::chrono::steady_clock::now() + 5s;
  while (entendue.load() == 0 && std::chrono::steady_clock::now() < fin_ecoute) std::this_thread::sleep_for(1ms);
  fin_attente.store(true);
  attente.join();
  if (!attente_vue) GTEST_SKIP() << "the long file was measured before the short one was loaded";
  ASSERT_TRUE(mesuree && definitive) << "no final gain";
  EXPECT_EQ(*e.normalisation, 12.0);
  const auto delai = std::chrono::duration_cast<std::chrono::milliseconds>(*definitive - *mesuree);
  std::printf("provisional → final: %lld ms after the measurement\n", static_cast<long long>(delai.count()));
  // About one render block; loosely bounded for a loaded machine and the sanitizers.
  EXPECT_LT(delai, 500ms);
  // The long poll: woken by the change itself.
  ASSERT_NE(entendue.load(), 0) << "no engine event told the final gain";
  const auto delai_attente = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(entendue.load())) - *mesuree);
  std::printf("provisional → final through the long poll: %lld ms after the measurement\n",
              static_cast<long long>(delai_attente.count()));
  EXPECT_LT(delai_attente, 1000ms);
  // The engine's loudness service lives until the process ends and may be writing its
  // cache there still: a folder it refills is left behind.
  std::error_code ec;
  fs::remove_all(donnees, ec);
}

}  // namespace moteur_normalisation_test
}  // namespace
}  // namespace ulma
