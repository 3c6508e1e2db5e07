// Library speed, as ratios measured in one run on this machine:
//   cold metadata scan of 2,000 files of mixed formats against ffprobe on each file
//   (run on every 20th file and scaled) and against mediainfo on the folder (goal:
//   mediainfo takes at least 25 times as long), in wall time and in CPU time (ours: every
//   thread of the process; theirs: the children's rusage), which a loaded machine leaves
//   as it is;
//   the warm scan from the cache (goal: under 10 ms), in the same process and with the
//   cache file read again, each the best of five runs, wall and CPU time of the calling
//   thread (which answers cached files itself);
//   lister_tout of a 50,000-file tree against `find -type f`.
// Fixtures are made under /tmp at start and removed at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bibliotheque/dossiers.h"
#include "metadonnees/metadonnees.h"
#include "temps_cpu.h"

namespace fs = std::filesystem;
using namespace ulma;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes(Horloge::time_point a) { return std::chrono::duration<double>(Horloge::now() - a).count(); }

bool lancer(const std::string& c) { return std::system(c.c_str()) == 0; }

double chronometrer(const std::string& c, double* cpu = nullptr) {
  const auto t = Horloge::now();
  const double avant = banc::cpu_enfants();
  if (!lancer(c)) std::fprintf(stderr, "échec : %s\n", c.c_str());
  if (cpu != nullptr) *cpu = banc::cpu_enfants() - avant;
  return secondes(t);
}

struct Temps {
  double mur = 1e9, cpu = 1e9;  // seconds
};

// The best wall and CPU times of five runs of `f`, the CPU time being the calling thread's.
template <class F>
Temps meilleur_de_cinq(F&& f) {
  Temps m;
  for (int i = 0; i < 5; ++i) {
    const auto t = Horloge::now();
    const double c = banc::cpu_horloge(CLOCK_THREAD_CPUTIME_ID);
    f();
    m.cpu = std::min(m.cpu, banc::cpu_horloge(CLOCK_THREAD_CPUTIME_ID) - c);
    m.mur = std::min(m.mur, secondes(t));
  }
  return m;
}

}  // namespace

int main() {
  char modele[] = "/tmp/ulma-bench-XXXXXX";
  const fs::path racine = ::mkdtemp(modele);
  const fs::path modeles = racine / "modeles", musique = racine / "musique", arbre = racine / "arbre";
  fs::create_directories(modeles);
  fs::create_directories(musique);

  // Eight formats, each copied 250 times: 2,000 files.
  const std::pair<const char*, const char*> formats[] = {
      {"m.mp3", "-id3v2_version 3"}, {"m.flac", ""},       {"m.ogg", "-c:a libvorbis"}, {"m.opus", "-c:a libopus"},
      {"m.m4a", "-c:a aac"},         {"m.wav", ""},        {"m.aiff", "-write_id3v2 1"}, {"n.mp3", "-id3v2_version 4"},
  };
  for (const auto& [nom, options] : formats) {
    lancer("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=30 -ac 2 " + std::string(options) +
           " -metadata title=Titre -metadata artist=Artiste -metadata album=Album -metadata date=2001 '" +
           (modeles / nom).string() + "'");
  }
  std::vector<std::string> chemins;
  for (int i = 0; i < 250; ++i) {
    for (const auto& [nom, options] : formats) {
      const fs::path p = musique / (std::to_string(i) + "-" + nom);
      fs::copy_file(modeles / nom, p);
      chemins.push_back(p.string());
    }
  }

  CacheMetadonnees cache((racine / "donnees").string());
  auto t = Horloge::now();
  const double cpu0 = banc::cpu_horloge(CLOCK_PROCESS_CPUTIME_ID);
  const auto froid = metadonnees(cache, chemins);
  const double s_froid = secondes(t), cpu_froid = banc::cpu_horloge(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  const Temps chaud = meilleur_de_cinq([&] { (void)metadonnees(cache, chemins); });
  const Temps relu = meilleur_de_cinq([&] {
    CacheMetadonnees c((racine / "donnees").string());
    (void)metadonnees(c, chemins);
  });

  std::string echantillon;
  for (std::size_t i = 0; i < chemins.size(); i += 20) echantillon += " '" + chemins[i] + "'";
  const double s_ffprobe = 20.0 * chronometrer("for f in" + echantillon +
                                               "; do ffprobe -v error -show_format -show_streams \"$f\" > /dev/null; done");
  const bool avec_mediainfo = lancer("command -v mediainfo > /dev/null");
  double cpu_mediainfo = 0;
  const double s_mediainfo =
      avec_mediainfo ? chronometrer("mediainfo '" + musique.string() + "' > /dev/null", &cpu_mediainfo) : 0;

  // 50,000 empty audio files in 500 folders of 100, two levels deep.
  for (int d = 0; d < 500; ++d) {
    const fs::path dossier = arbre / ("a" + std::to_string(d / 50)) / ("b" + std::to_string(d));
    fs::create_directories(dossier);
    for (int i = 0; i < 100; ++i) {
      const int fd = ::open((dossier / (std::to_string(i) + ".flac")).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  (void)lister_tout(arbre.string());  // same directory cache for both
  t = Horloge::now();
  const auto tout = lister_tout(arbre.string());
  const double s_lister = secondes(t);
  const double s_find = chronometrer("find '" + arbre.string() + "' -type f > /dev/null");
  // The same information as ours (each file's size): find must then ask for each file's attributes.
  const double s_find_taille = chronometrer("find '" + arbre.string() + "' -type f -printf '%s %p\\n' > /dev/null");

  std::printf("metadonnees, 2000 fichiers froids : %.3f s, CPU %.3f s (%zu fiches)\n", s_froid, cpu_froid, froid.size());
  std::printf("  ffprobe sur chaque fichier       : %.3f s (estimé sur 1/20)  -> ffprobe / nous = %.1f\n", s_ffprobe,
              s_ffprobe / s_froid);
  if (avec_mediainfo) {
    std::printf("  mediainfo sur le dossier         : %.3f s, CPU %.3f s      -> mediainfo / nous = %.1f, en CPU %.1f (objectif >= 25)\n",
                s_mediainfo, cpu_mediainfo, s_mediainfo / s_froid, cpu_mediainfo / cpu_froid);
  }
  std::printf("metadonnees depuis le cache        : %.1f ms, CPU %.1f ms (même processus) ; %.1f ms, CPU %.1f ms (fichier relu) ;"
              " meilleur de 5 ; objectif < 10 ms\n",
              chaud.mur * 1000, chaud.cpu * 1000, relu.mur * 1000, relu.cpu * 1000);
  std::printf("lister_tout, 50000 fichiers        : %.3f s (%zu, tronque=%d)\n", s_lister, tout.fichiers.size(), tout.tronque);
  std::printf("  find -type f                     : %.3f s                   -> nous / find = %.2f (objectif <= 2)\n", s_find,
              s_lister / s_find);
  std::printf("  find -type f -printf '%%s %%p'    : %.3f s                   -> nous / find = %.2f\n", s_find_taille,
              s_lister / s_find_taille);
  std::error_code ec;
  fs::remove_all(racine, ec);
  return 0;
}
