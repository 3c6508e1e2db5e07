// The process-wide store of metadata records, kept in memory and in the JSON-lines file
// "metadonnees.jsonl" of the local data folder: one header line, then one line per
// reading, a later line for a path superseding an earlier one. The file only grows by
// appending and is rewritten whole (through a temporary file of the writer's own and a
// rename) when superseded lines pile up. Every failure of the file is silent: the cache then works
// in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commun/resultat.h"
#include "metadonnees/fiche.h"

namespace ulma {

inline constexpr std::size_t LIMITE_ENTREES = 300'000;
inline constexpr std::uint32_t VERSION_CACHE = 2;

struct Entree {
  std::uint64_t t = 0;  // size in bytes
  std::uint64_t m = 0;  // last write, ns since 1970 (0 before)
  Fiche f;
};

// One cache line without its line feed, and back. A line that does not parse, or whose
// record is unreadable, gives nothing.
std::string ligne_entree(const Entree& e);
std::optional<Entree> lire_ligne_entree(std::string_view ligne);
std::string ligne_entete();
bool est_entete(std::string_view ligne);

class CacheMetadonnees {
 public:
  // `dossier_donnees` absent: memory only, the disk is never touched.
  explicit CacheMetadonnees(std::optional<std::string> dossier_donnees, std::size_t limite = LIMITE_ENTREES);
  ~CacheMetadonnees();
  CacheMetadonnees(const CacheMetadonnees&) = delete;
  CacheMetadonnees& operator=(const CacheMetadonnees&) = delete;

  // Loads the file on the first call.
  void preparer();
  // Copies into `f` the cached record when the entry's size and time are these (the
  // strings of `f` keep their storage when it suffices); false, `f` untouched, else.
  bool chercher(const std::string& chemin, std::uint64_t t, std::uint64_t m, Fiche& f);
  // Merges new entries and appends them to the file.
  void ajouter(std::vector<Entree> nouvelles);
  // Empties the cache and deletes the file; the system's text when it cannot be deleted.
  Resultat<void> oublier();

  // For tests: the number of entries and of lines the file is taken to hold.
  std::size_t taille();
  std::uint64_t lignes();
  std::string chemin_fichier() const;

 private:
  // All under verrou_.
  void charger_cache();
  void ajouter_au_cache(std::vector<Entree>& nouvelles);
  void reecrire_cache();
  bool ouvrir_ecrivain();
  void fermer_ecrivain();
  void supprimer_fichier();

  std::mutex verrou_;  // guards every field below
  const std::optional<std::string> dossier_donnees_;
  const std::size_t limite_;
  bool charge_ = false;
  std::FILE* ecrivain_ = nullptr;
  std::unordered_map<std::string, Entree> entrees_;
  std::uint64_t lignes_ = 0;
};

}  // namespace ulma
