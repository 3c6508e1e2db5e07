// File transfers, as ratios measured in one run on this machine:
//   copying 1 GB of files (64 files of 16 MiB) from one folder to another on the same
//   disk, against `cp -r` of the same folder (goal: within 1.1x);
//   moving within one filesystem: 64 files of 16 MiB against 64 files of 16 KiB (a
//   rename each, so the ratio stays near 1 whatever the size).
// The best of three runs of each, alternated so that both meet the same page cache.
// Fixtures are made under /tmp at start and removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bibliotheque/transferts.h"

namespace fs = std::filesystem;
using namespace ulma;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes(Horloge::time_point a) { return std::chrono::duration<double>(Horloge::now() - a).count(); }

std::vector<std::string> remplir(const fs::path& d, int n, std::size_t taille) {
  fs::create_directories(d);
  std::vector<char> octets(taille);
  for (std::size_t i = 0; i < taille; ++i) octets[i] = static_cast<char>(i * 2654435761u >> 13);
  std::vector<std::string> chemins;
  for (int i = 0; i < n; ++i) {
    const fs::path p = d / ("piste " + std::to_string(i) + ".flac");
    std::ofstream(p, std::ios::binary).write(octets.data(), static_cast<std::streamsize>(octets.size()));
    chemins.push_back(p.string());
  }
  return chemins;
}

double copie_ulma(const std::vector<std::string>& sources, const fs::path& vers) {
  fs::remove_all(vers);
  fs::create_directories(vers);
  const auto t = Horloge::now();
  const BilanTransfert b = fichiers_transferer(sources, vers.string(), Conflit::Renommer, false, std::nullopt);
  const double s = secondes(t);
  if (b.faits.size() != sources.size()) std::fprintf(stderr, "copie incomplète : %zu\n", b.faits.size());
  return s;
}

double copie_cp(const fs::path& de, const fs::path& vers) {
  fs::remove_all(vers);
  const std::string c = "cp -r '" + de.string() + "' '" + vers.string() + "'";
  const auto t = Horloge::now();
  if (std::system(c.c_str()) != 0) std::fprintf(stderr, "échec : %s\n", c.c_str());
  return secondes(t);
}

// Moves the files of `de` into `vers` and back; the time of one way.
double deplacement(const std::vector<std::string>& sources, const fs::path& de, const fs::path& vers) {
  fs::create_directories(vers);
  const auto t = Horloge::now();
  const BilanTransfert b = fichiers_transferer(sources, vers.string(), Conflit::Renommer, true, std::nullopt);
  const double s = secondes(t);
  std::vector<std::string> retour;
  for (const auto& f : b.faits) retour.push_back(f.cible);
  (void)fichiers_transferer(retour, de.string(), Conflit::Renommer, true, std::nullopt);
  return s;
}

}  // namespace

int main() {
  char modele[] = "/tmp/ulma-bench-transferts-XXXXXX";
  const fs::path racine = ::mkdtemp(modele);
  const auto gros = remplir(racine / "gros", 64, 16u << 20);
  const auto petits = remplir(racine / "petits", 64, 16u << 10);

  double ulma = 1e9, cp = 1e9;
  for (int i = 0; i < 3; ++i) {
    cp = std::min(cp, copie_cp(racine / "gros", racine / "copie cp"));
    ulma = std::min(ulma, copie_ulma(gros, racine / "copie ulma"));
  }
  std::printf("copie de 1 Go (64 × 16 Mio) : ulma %.3f s, cp -r %.3f s, rapport %.2f (but ≤ 1,10)\n", ulma, cp,
              ulma / cp);
  fs::remove_all(racine / "copie cp");
  fs::remove_all(racine / "copie ulma");

  double lourd = 1e9, leger = 1e9;
  for (int i = 0; i < 3; ++i) {
    lourd = std::min(lourd, deplacement(gros, racine / "gros", racine / "ailleurs gros"));
    leger = std::min(leger, deplacement(petits, racine / "petits", racine / "ailleurs petits"));
  }
  std::printf("déplacement dans un même système de fichiers : 1 Go %.2f ms, 1 Mio %.2f ms, rapport %.2f\n",
              lourd * 1e3, leger * 1e3, lourd / leger);
  std::error_code ec;
  fs::remove_all(racine, ec);
  return 0;
}
