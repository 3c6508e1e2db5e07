#include "metadonnees/metadonnees.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "bibliotheque/chemins.h"
#include "commandes/aiguillage.h"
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

struct Resultat_ {
  std::size_t i;
  Fiche fiche;
  std::optional<Entree> entree;
};

Resultat_ lire_un(CacheMetadonnees& cache, std::size_t i, const std::string& chemin) {
  if (!est_audio(chemin)) return {i, fiche_vide(chemin, "non audio"), std::nullopt};
  const std::string disque = chemin_sur_disque(chemin);
  struct stat st;
  if (::lstat(disque.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {i, fiche_vide(chemin, "introuvable"), std::nullopt};
  }
  const std::uint64_t t = static_cast<std::uint64_t>(st.st_size);
  const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  const std::uint64_t m = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
  if (auto f = cache.chercher(chemin, t, m)) return {i, std::move(*f), std::nullopt};
  Fiche f = lire_fiche(disque);
  f.chemin = chemin;
  std::optional<Entree> e;
  if (!(f.erreur && f.erreur->rfind("ouverture", 0) == 0)) e = Entree{t, m, cloner_fiche(f)};
  return {i, std::move(f), std::move(e)};
}

}  // namespace

std::vector<Fiche> metadonnees(CacheMetadonnees& cache, const std::vector<std::string>& chemins) {
  cache.preparer();
  const std::size_t n = chemins.size();
  const unsigned w = static_cast<unsigned>(
      std::min<std::size_t>(std::max<std::size_t>(n, 1), std::min(processeurs(), kTravailleursMax)));
  std::atomic<std::size_t> suivant{0};
  std::mutex verrou_resultats;  // guards resultats
  std::vector<Resultat_> resultats;
  resultats.reserve(n);
  const auto travail = [&] {
    for (;;) {
      const std::size_t i = suivant.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      Resultat_ r = lire_un(cache, i, chemins[i]);
      std::lock_guard g(verrou_resultats);
      resultats.push_back(std::move(r));
    }
  };
  std::vector<std::thread> fils;
  for (unsigned k = 1; k < w; ++k) {
    try {
      fils.push_back(lancer_fil_nomme("ulma-metadonnees", travail));
    } catch (const std::system_error&) {
      break;  // the calling thread still does the work
    }
  }
  travail();
  for (auto& f : fils) f.join();

  std::stable_sort(resultats.begin(), resultats.end(), [](const Resultat_& a, const Resultat_& b) { return a.i < b.i; });
  std::vector<Fiche> fiches;
  fiches.reserve(n);
  std::vector<Entree> nouvelles;
  for (auto& r : resultats) {
    if (r.entree) nouvelles.push_back(std::move(*r.entree));
    fiches.push_back(std::move(r.fiche));
  }
  cache.ajouter(std::move(nouvelles));
  return fiches;
}

Resultat<void> metadonnees_oublier(CacheMetadonnees& cache) { return cache.oublier(); }

namespace {

Reponse commande_metadonnees(Appel& appel) {
  return avec(appel.args().textes("chemins"),
              [&](const std::vector<std::string>& chemins) { return repondre_json(metadonnees(appel.metadonnees(), chemins)); });
}

Reponse commande_metadonnees_oublier(Appel& appel) { return repondre(metadonnees_oublier(appel.metadonnees())); }

constexpr LigneCommande kLignes[] = {
    {"metadonnees", Mode::Bloquant, commande_metadonnees},
    {"metadonnees_oublier", Mode::Bloquant, commande_metadonnees_oublier},
};
static_assert(lignes_conformes(kLignes), "the metadata rows name commands of the table with their modes");

}  // namespace

std::span<const LigneCommande> commandes_metadonnees() { return kLignes; }

}  // namespace ulma
