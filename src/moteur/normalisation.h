// The loudness service `Normalisation`: measures files one at a time on the thread
// "ulma-sonie", keeps every answer for the rest of the run and in "sonie.tsv" across runs,
// so that a file is decoded for measurement once while its size and modification time
// stay the same. A file that fails is marked failed once: it is tried again only when it
// changes on disk or the user asks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commun/resultat.h"
#include "moteur/cache_sonie.h"
#include "moteur/sonie.h"

namespace ulma {

// What the service knows of one path in this run.
struct ReponseSonie {
  enum class Etat { Inconnu, Echec, Mesure };
  Etat etat = Etat::Inconnu;
  std::shared_ptr<const MesureSonie> mesure;  // with `Mesure`
};

// The measurement of one file (the worker's step, public for the tests and benchmarks):
// the file's own meter, and a stereo down-mix meter for three or more channels.
Resultat<MesureSonie> mesurer_fichier(const std::string& chemin);

class Normalisation {
 public:
  static constexpr std::size_t kFileMax = 32;

  // Reads the cache file (none: memory only). The worker starts with `demarrer`.
  explicit Normalisation(std::optional<std::string> cache);
  ~Normalisation();
  Normalisation(const Normalisation&) = delete;
  Normalisation& operator=(const Normalisation&) = delete;
  // Starts "ulma-sonie". Throws std::system_error when it cannot.
  void demarrer();

  // Queues `chemin` unless it is measured (and unchanged on disk), being measured, or
  // valid in the cache. `reessayer`: a failed file is measured again even unchanged.
  void demander_mesure(const std::string& chemin, bool priorite, bool reessayer = false);
  // Asks with priority, then waits at most `secondes` for the answer.
  std::optional<std::shared_ptr<const MesureSonie>> mesurer_attendre(const std::string& chemin, int secondes,
                                                                      bool reessayer = false);
  ReponseSonie resultat_sonie(const std::string& chemin);
  std::vector<ReponseSonie> resultats_album(const std::vector<std::string>& chemins);
  // Forgets the measurements of MIDI files (".mid", ".midi", ".kar", ".rmi"), whose sound
  // depends on the SoundFont; a cache that lost an entry is written at once.
  void oublier_midi();
  // Called (on the worker, without the lock) after every answer stored.
  void surveiller(std::function<void()> rappel);

  // For tests: the queue in order, and the cache entries.
  std::vector<std::string> file_attente();
  std::size_t entrees_cache();

 private:
  struct Resultat_ {
    ReponseSonie reponse;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> etat_fichier;  // size, ms when measured
  };
  void boucle();
  void reveiller_tous();

  std::mutex verrou_;  // guards every field below but `fil_`
  std::condition_variable condition_;
  std::deque<std::string> file_;
  std::optional<std::string> en_cours_;
  CacheSonie cache_;
  std::map<std::string, Resultat_> resultats_;
  std::vector<std::function<void()>> rappels_;
  std::uint32_t non_sauves_ = 0;
  bool fin_ = false;
  std::thread fil_;
};

// The process's service: created on first use with `cache` (later calls ignore it), its
// worker started. A worker that cannot start ends the process ("fil sonie").
Normalisation& lancer_sonie_une_fois(std::optional<std::string> cache);
// The service when it exists.
Normalisation* service_sonie();
// "sonie.tsv" in the local data folder; nothing when that folder is unknown.
std::optional<std::string> chemin_cache_sonie();

}  // namespace ulma
