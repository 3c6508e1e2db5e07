// The loudness cache file "sonie.tsv" of the local data folder: the header line
// "ULMA-SONIE 1", then one TAB-separated line per file (path, size, modification time in
// ms, loudness, peak, duration, histogram; three more fields for the stereo down-mix of a
// file of three or more channels). A line that does not parse is skipped, the others are
// kept. Written whole to a temporary file of a name of its own, then renamed over it,
// under a lock of the folder: the entries other processes wrote meanwhile are merged in,
// and temporary files of writes that never ended are removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "moteur/sonie.h"

namespace ulma {

struct EntreeSonie {
  std::string chemin;
  std::uint64_t taille = 0;   // bytes
  std::uint64_t modifie = 0;  // ms since 1970-01-01 UTC
  MesureSonie mesure;
};

struct CacheSonie {
  std::optional<std::string> chemin;  // without it nothing is read or written
  std::unordered_map<std::string, EntreeSonie> entrees;
  bool sale = false;  // entries not yet written
  // Paths dropped since the last write: not taken back from the file when it is merged.
  std::unordered_set<std::string> oubliees;
};

inline constexpr std::string_view kEnteteSonie = "ULMA-SONIE 1";

// One line without its line feed, and back; nothing for a line that does not parse.
std::string ligne_sonie(const EntreeSonie& e);
std::optional<EntreeSonie> lire_ligne_sonie(std::string_view ligne);
// The entries of a whole file's text (empty unless its first line is the header).
void lire_texte_sonie(std::string_view texte, CacheSonie& cache);
// Reads the file at `cache.chemin` (an unreadable or foreign file gives an empty cache).
void lire_cache_sonie(CacheSonie& cache);
// Writes the cache when it is dirty and has a path, the file's other entries merged into
// `cache` first; a successful rename clears `sale` and `oubliees`.
void ecrire_cache_sonie(CacheSonie& cache);

// Size and modification time (ms) of a file; nothing when they cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> etat_fichier_sonie(const std::string& chemin);

}  // namespace ulma
