// The command layer's hot paths: matching a name (hit and miss), encoding a small reply
// record, and writing a long path as a JSON string literal.
#include <benchmark/benchmark.h>

#include <string>

#include "commandes/aiguillage.h"
#include "commun/identite.h"
#include "commun/json_sortie.h"

namespace {

using namespace ulma;

void chercher_present(benchmark::State& etat) {
  const std::string nom = "moteur_etat";  // polled every 50 ms by the page
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nom.data());
    auto i = chercher_commande(nom);
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(chercher_present);

void chercher_absent(benchmark::State& etat) {
  const std::string nom = "moteur_etats";  // a length with several names, none equal
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nom.data());
    auto i = chercher_commande(nom);
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(chercher_absent);

void chercher_longueur_impossible(benchmark::State& etat) {
  const std::string nom(30, 'a');
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nom.data());
    auto i = chercher_commande(nom);
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(chercher_longueur_impossible);

void encoder_identite(benchmark::State& etat) {
  const Identite identite{"com.brisvanestudios.ulma", "Ulma", true};
  for (auto _ : etat) {
    std::string t = en_json(identite);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(encoder_identite);

// A 1 KiB path of folder names with accented letters and one quotation mark.
std::string chemin_1kio() {
  const std::string dossier = "/Musique/Électro/Été \"live\"";
  std::string c;
  while (c.size() + dossier.size() <= 1024) c += dossier;
  c.resize(1024, 'a');  // whole characters only, so the text stays valid UTF-8
  return c;
}

void chaine_1kio(benchmark::State& etat) {
  const std::string chemin = chemin_1kio();
  std::string sortie;
  for (auto _ : etat) {
    sortie.clear();
    ajouter_chaine_json(sortie, chemin, true);
    benchmark::DoNotOptimize(sortie.data());
  }
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations()) * static_cast<std::int64_t>(chemin.size()));
}
BENCHMARK(chaine_1kio);

}  // namespace

BENCHMARK_MAIN();
