// The metadata service: one record per requested path, in request order, read by at
// most four workers, served from the cache while a file's size and last-write time are
// unchanged.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commun/resultat.h"
#include "metadonnees/cache.h"
#include "metadonnees/fiche.h"

namespace ulma {

inline constexpr unsigned kTravailleursMax = 4;

// Records "non audio" and "introuvable" (missing, a folder, a link, not a regular file)
// are never cached; nor are those whose `erreur` begins with "ouverture".
std::vector<Fiche> metadonnees(CacheMetadonnees& cache, const std::vector<std::string>& chemins);
Resultat<void> metadonnees_oublier(CacheMetadonnees& cache);

struct LigneCommande;

// metadonnees, metadonnees_oublier.
std::span<const LigneCommande> commandes_metadonnees();

}  // namespace ulma
