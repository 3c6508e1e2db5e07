// The engine's hot paths: the render step per 1,024-frame block (reported against the
// block's duration), and decoding plus resampling a file to 48 kHz (the file named by
// ULMA_BENCH_FLAC; bench/moteur_comparer.sh makes a 10-minute one and compares with ffmpeg).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "moteur/anneau.h"
#include "moteur/conversion.h"
#include "moteur/moteur.h"

namespace {

using namespace ulma;

void rendu_bloc(benchmark::State& etat) {
  auto commun = std::make_shared<MoteurCommun>();
  AnneauSortie anneau(48000, 2);
  for (std::uint64_t i = 0; i < anneau.capacite; ++i) anneau.echantillons()[i] = 0.25f;
  commun->lecture.store(true);
  commun->volume.store(0.7f);
  EtatRendu e;
  std::vector<float> t(1024 * 2);
  std::uint64_t ecriture = anneau.capacite;
  anneau.ecriture.store(ecriture);
  for (auto _ : etat) {
    rendre_tampon(anneau, *commun, t.data(), t.size(), e);
    // Keep the ring full, as the engine does.
    ecriture += t.size();
    anneau.ecriture.store(ecriture);
    commun->volume.store(e.niveau == 0.7f ? 0.6f : 0.7f);  // a ramp on every block
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(rendu_bloc);

void decodage_48k(benchmark::State& etat) {
  const char* chemin = std::getenv("ULMA_BENCH_FLAC");
  if (chemin == nullptr) {
    etat.SkipWithError("ULMA_BENCH_FLAC non défini");
    return;
  }
  std::uint64_t images = 0;
  for (auto _ : etat) {
    auto p = ouvrir_piste(chemin);
    if (!p.ok()) {
      etat.SkipWithError(p.erreur().message.c_str());
      return;
    }
    std::unique_ptr<Conversion> c;
    std::vector<float> sortie;
    BlocAudio b;
    for (;;) {
      auto r = (*p)->decoder(b);
      if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
      if (!c) c = std::move(Conversion::creer(b.freq, b.canaux, 48000, 2).valeur());
      sortie.clear();
      (void)c->ajouter(b, sortie);
      images += sortie.size() / 2;
    }
    if (c) (void)c->vider(sortie);
  }
  etat.counters["images"] = static_cast<double>(images);
}
BENCHMARK(decodage_48k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
