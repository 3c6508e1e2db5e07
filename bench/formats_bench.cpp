// Our own readers' hot paths: DSD to PCM through the whole reader (a generated DSD64 and
// DSD512 stereo file), printed as multiples of real time on one core and as the cost of
// DSD512 against DSD64. The ratios use the process's CPU time, which a loaded machine
// leaves as it is, where the wall time grows with the load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/outils_dsd.h"
#include "formats/decodage.h"
#include "temps_cpu.h"

namespace {

using namespace ulma;

// A stereo DSF of `secondes` at `frequence`, made once per process.
std::string fichier_dsd(std::uint32_t frequence, double secondes) {
  const std::string chemin = "/tmp/ulma-bench-dsd-" + std::to_string(::getpid()) + "-" + std::to_string(frequence) + ".dsf";
  const auto octets = static_cast<std::size_t>(frequence / 8 * secondes);
  const auto g = essais::sigma_delta(frequence, octets, essais::sinus_dsd(1000, 0.5));
  const auto d = essais::sigma_delta(frequence, octets, essais::sinus_dsd(1500, 0.4));
  std::ofstream(chemin, std::ios::binary) << essais::dsf({g, d}, {.frequence = frequence});
  return chemin;
}

// Seconds of CPU time to decode the whole file, best of `fois`.
double decoder(const std::string& chemin, std::uint64_t& images, int fois = 3) {
  double meilleur = 1e300;
  for (int k = 0; k < fois; ++k) {
    const double debut = banc::cpu_horloge();
    auto p = ouvrir_piste(chemin);
    if (!p.ok()) return -1;
    images = 0;
    BlocAudio b;
    for (;;) {
      auto r = (*p)->decoder(b);
      if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
      images += b.images();
    }
    meilleur = std::min(meilleur, banc::cpu_horloge() - debut);
  }
  return meilleur;
}

void dsd_vers_pcm(benchmark::State& etat) {
  const auto frequence = static_cast<std::uint32_t>(etat.range(0));
  const std::string chemin = fichier_dsd(frequence, 2.0);
  std::uint64_t images = 0;
  for (auto _ : etat) benchmark::DoNotOptimize(decoder(chemin, images, 1));
  etat.counters["images"] = static_cast<double>(images);
  std::remove(chemin.c_str());
}
BENCHMARK(dsd_vers_pcm)->Arg(2822400)->Arg(22579200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratios: audio seconds per second of one core, and DSD512's cost against DSD64's.
  const double secondes = 10.0;
  const std::string d64 = fichier_dsd(2822400, secondes), d512 = fichier_dsd(22579200, secondes);
  std::uint64_t i64 = 0, i512 = 0;
  // The best of several decodes: DSD64's takes some 50 ms, which a loaded machine's
  // scheduling shifts by several per cent, so it is taken more often.
  const double t64 = decoder(d64, i64, 15), t512 = decoder(d512, i512, 5);
  std::remove(d64.c_str());
  std::remove(d512.c_str());
  std::printf("DSD64 stéréo vers PCM : %.0f× le temps réel (%.3f s de processeur pour %.0f s)\n", secondes / t64, t64,
              secondes);
  std::printf("DSD512 stéréo vers PCM : %.0f× le temps réel ; coût DSD512 / DSD64 : %.2f×\n", secondes / t512, t512 / t64);
  benchmark::Shutdown();
  return 0;
}
