#include "metadonnees/metadonnees.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "commandes/aiguillage.h"
#include "commun/chemins.h"
#include "commun/utf8.h"
#include "formats/est_audio.h"
#include "metadonnees/lecture.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

unsigned processeurs() {
  cpu_set_t ens;
  if (::sched_getaffinity(0, sizeof ens, &ens) == 0) {
    const int n = CPU_COUNT(&ens);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return 2;
}

// What the calling thread finds of a file to read: the stat to key the new entry with
// and the path on disk.
struct Examen {
  std::uint64_t t = 0;
  std::uint64_t m = 0;
  std::string disque;
};

// The folder of the last path looked at, opened once for the files beside it so that each
// stat resolves the last component only.
class DossierCourant {
 public:
  DossierCourant() = default;
  DossierCourant(const DossierCourant&) = delete;
  DossierCourant& operator=(const DossierCourant&) = delete;
  ~DossierCourant() {
    if (fd_ >= 0) ::close(fd_);
  }
  // lstat of `disque`.
  bool lstat(const std::string& disque, struct stat& st) {
    const auto barre = disque.rfind('/');
    if (barre == std::string::npos || barre == 0 || barre + 1 == disque.size()) return ::lstat(disque.c_str(), &st) == 0;
    const std::string_view parent(disque.data(), barre);
    if (fd_ < 0 || parent != parent_) {
      if (fd_ >= 0) ::close(fd_);
      parent_.assign(parent);
      fd_ = ::open(parent_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) return ::lstat(disque.c_str(), &st) == 0;
    return ::fstatat(fd_, disque.c_str() + barre + 1, &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  int fd_ = -1;
  std::string parent_;
};

// Fills `f` and answers true when the record is settled before any file is read (not
// audio, missing, or cached with the same size and time); else answers false with the
// stat and the path on disk in `e`.
bool examiner(CacheMetadonnees& cache, DossierCourant& dossier, const std::string& chemin, Fiche& f, Examen& e) {
  if (!est_audio(chemin)) {
    f = fiche_vide(chemin, "non audio");
    return true;
  }
  // A path without a replacement character is its own path on disk: no copy of it for
  // the files the cache answers.
  const bool tel_quel = chemin.find(kRemplacementUtf8) == std::string::npos;
  std::string disque = tel_quel ? std::string() : chemin_sur_disque(chemin);
  struct stat st;
  if (!dossier.lstat(tel_quel ? chemin : disque, st) || !S_ISREG(st.st_mode)) {
    f = fiche_vide(chemin, "introuvable");
    return true;
  }
  const std::uint64_t t = static_cast<std::uint64_t>(st.st_size);
  const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  const std::uint64_t m = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
  if (cache.chercher(chemin, t, m, f)) return true;
  e = {t, m, tel_quel ? chemin : std::move(disque)};
  return false;
}

}  // namespace

std::vector<Fiche> metadonnees(CacheMetadonnees& cache, const std::vector<std::string>& chemins) {
  cache.preparer();
  const std::size_t n = chemins.size();
  std::vector<Fiche> fiches(n);
  // Indices of the files to read, with what the examination found of them.
  std::vector<std::size_t> a_lire;
  std::vector<Examen> examens;
  DossierCourant dossier;
  Examen e;
  for (std::size_t i = 0; i < n; ++i) {
    if (!examiner(cache, dossier, chemins[i], fiches[i], e)) {
      a_lire.push_back(i);
      examens.push_back(std::move(e));
    }
  }
  if (a_lire.empty()) return fiches;

  // Each slot of `fiches` and `nouvelles` is written by the one worker that took its index.
  const std::size_t k = a_lire.size();
  std::vector<std::optional<Entree>> nouvelles(k);
  std::atomic<std::size_t> suivant{0};
  const auto travail = [&] {
    for (;;) {
      const std::size_t j = suivant.fetch_add(1, std::memory_order_relaxed);
      if (j >= k) return;
      const std::size_t i = a_lire[j];
      const Examen& e = examens[j];
      Fiche f = lire_fiche(e.disque);
      f.chemin = chemins[i];
      if (!(f.erreur && f.erreur->rfind("ouverture", 0) == 0)) nouvelles[j] = Entree{e.t, e.m, cloner_fiche(f)};
      fiches[i] = std::move(f);
    }
  };
  const unsigned w = static_cast<unsigned>(std::min<std::size_t>(k, std::min(processeurs(), kTravailleursMax)));
  std::vector<std::thread> fils;
  for (unsigned q = 1; q < w; ++q) {
    try {
      fils.push_back(lancer_fil_nomme("ulma-metadonnees", travail));
    } catch (const std::system_error&) {
      break;  // the calling thread still does the work
    }
  }
  travail();
  for (auto& f : fils) f.join();

  std::vector<Entree> a_garder;
  a_garder.reserve(k);
  for (auto& e : nouvelles) {
    if (e) a_garder.push_back(std::move(*e));
  }
  cache.ajouter(std::move(a_garder));
  return fiches;
}

Resultat<void> metadonnees_oublier(CacheMetadonnees& cache) { return cache.oublier(); }

namespace {

Reponse commande_metadonnees(Appel& appel) {
  return avec(appel.args().textes("chemins"),
              [&](const std::vector<std::string>& chemins) { return repondre_json(metadonnees(appel.metadonnees(), chemins)); });
}

Reponse commande_metadonnees_oublier(Appel& appel) { return repondre(metadonnees_oublier(appel.metadonnees())); }

constexpr LigneCommande kLignesMetadonnees[] = {
    {"metadonnees", Mode::Bloquant, commande_metadonnees},
    {"metadonnees_oublier", Mode::Bloquant, commande_metadonnees_oublier},
};
static_assert(lignes_conformes(kLignesMetadonnees), "the metadata rows name commands of the table with their modes");

}  // namespace

std::span<const LigneCommande> commandes_metadonnees() { return kLignesMetadonnees; }

}  // namespace ulma
