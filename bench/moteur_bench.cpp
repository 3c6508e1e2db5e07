// The engine's hot paths: the render step per 1,024-frame block (reported against the
// block's duration), alone, with the recording tap on and with the whole listening chain, a normalisation glide and
// a 5.1 down-mix; decoding plus resampling a file to 48 kHz, and measuring its loudness
// (the file named by ULMA_BENCH_FLAC; bench/moteur_comparer.sh makes a 10-minute one and
// compares with ffmpeg).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "moteur/anneau.h"
#include "moteur/conversion.h"
#include "moteur/moteur.h"
#include "moteur/normalisation.h"
#include "moteur/prise_enregistrement.h"

namespace {

using namespace ulma;

// One block after another with the volume ramping; with `avec_prise`, the recording tap
// on too: the rendered buffer copied into the recording ring, which the writer thread's
// drain keeps from filling.
void rendre_blocs(benchmark::State& etat, bool avec_prise) {
  auto commun = std::make_shared<MoteurCommun>();
  AnneauSortie anneau(48000, 2);
  for (std::uint64_t i = 0; i < anneau.capacite; ++i) anneau.echantillons()[i] = 0.25f;
  commun->lecture.store(true);
  commun->volume.store(0.7f);
  EtatRendu e;
  std::vector<float> t(1024 * 2);
  std::uint64_t ecriture = anneau.capacite;
  anneau.ecriture.store(ecriture);
  AnneauEnregistrement& prise = anneau_enregistrement();
  prise.lecture.store(prise.ecriture.load());
  prise.cle_format.store(0);
  prise.perdus.store(0);
  prise.en_service.store(avec_prise);
  for (auto _ : etat) {
    rendre_tampon(anneau, *commun, t.data(), t.size(), e);
    prise_enregistrement(t.data(), 1024, 48000, 2);
    // Keep the ring full, as the engine does.
    ecriture += t.size();
    anneau.ecriture.store(ecriture);
    commun->volume.store(e.niveau == 0.7f ? 0.6f : 0.7f);  // a ramp on every block
    prise.lecture.store(prise.ecriture.load(std::memory_order_acquire), std::memory_order_release);
    benchmark::DoNotOptimize(t.data());
  }
  couper_prise(prise);
  if (avec_prise) etat.counters["perdus"] = static_cast<double>(prise.perdus.load());
}
void rendu_bloc(benchmark::State& etat) { rendre_blocs(etat, false); }
BENCHMARK(rendu_bloc);
void rendu_bloc_avec_prise(benchmark::State& etat) { rendre_blocs(etat, true); }
BENCHMARK(rendu_bloc_avec_prise);

// One 1,024-frame block of a 5.1 file down-mixed to stereo (the engine thread's share),
// then rendered with every stage of the chain at work: a mode cross-fade, crossfeed,
// gain with the -20 dB cut, and the normalisation gain gliding between two values.
void rendu_bloc_chaine_complete(benchmark::State& etat) {
  auto commun = std::make_shared<MoteurCommun>();
  AnneauSortie anneau(48000, 2);
  commun->lecture.store(true);
  commun->volume.store(0.7f);
  moteur_ecoute(commun->ecoute, "stereo", true, true, 6.5, std::nullopt);
  EtatRendu e = etat_rendu_nouveau(anneau, *commun);
  auto conversion = std::move(Conversion::creer(48000, 6, 48000, 2, 0x60F).valeur());
  BlocAudio b;
  b.freq = 48000;
  b.canaux = 6;
  b.masque = 0x60F;
  b.plans.assign(6, std::vector<float>(1024));
  for (std::size_t k = 0; k < 6; ++k) {
    for (std::size_t i = 0; i < 1024; ++i) b.plans[k][i] = 0.1f * static_cast<float>((i * (k + 3)) % 17) - 0.8f;
  }
  std::vector<float> mixe;
  mixe.reserve(1024 * 2);
  std::vector<float> t(1024 * 2);
  std::uint64_t ecriture = 0, tour = 0;
  auto& rn = commun->normalisation;
  for (auto _ : etat) {
    mixe.clear();
    (void)conversion->ajouter(b, mixe);
    for (std::size_t i = 0; i < mixe.size(); ++i) anneau.echantillons()[(ecriture + i) % anneau.capacite] = mixe[i];
    ecriture += mixe.size();
    anneau.ecriture.store(ecriture);
    if (tour % 8 == 0) {
      // Another gain for the same track: a 0.3 s glide runs through every block.
      {
        std::lock_guard v(rn.verrou_table);
        rn.table.anneau = anneau.numero;
        rn.table.nombre = 1;
        rn.table.segments[0] = {0, (tour / 8) % 2 == 0 ? -6.0 : 3.0, 1};
      }
      rn.generation_table.fetch_add(1);
      moteur_ecoute(commun->ecoute, (tour / 8) % 2 == 0 ? "mid" : "stereo", true, true, 6.5, std::nullopt);
    }
    ++tour;
    rendre_tampon(anneau, *commun, t.data(), t.size(), e);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(rendu_bloc_chaine_complete);

// The loudness measurement of the whole file, as the service's worker does it.
void sonie_fichier(benchmark::State& etat) {
  const char* chemin = std::getenv("ULMA_BENCH_FLAC");
  if (chemin == nullptr) {
    etat.SkipWithError("ULMA_BENCH_FLAC non défini");
    return;
  }
  double lufs = 0, crete = 0;
  for (auto _ : etat) {
    auto m = mesurer_fichier(chemin);
    if (!m.ok()) {
      etat.SkipWithError(m.erreur().message.c_str());
      return;
    }
    lufs = m->lufs;
    crete = m->crete;
  }
  etat.counters["lufs"] = lufs;
  etat.counters["crete"] = crete;
}
BENCHMARK(sonie_fichier)->Unit(benchmark::kMillisecond)->Iterations(1);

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
