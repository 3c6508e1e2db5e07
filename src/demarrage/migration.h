// The one-time move of a data folder from the old identifier to the current one: a copy
// made under a temporary name, then one rename, so the new folder appears whole or not
// at all. The old folder is never changed. Silent: every failure is swallowed.
#pragma once

#include <string>

#include "commun/resultat.h"

namespace ulma {

// Migrates `base`/fr.jorv.ulma to `base`/com.brisvanestudios.ulma when the new one does
// not exist. Two launches at once are serialised by a lock on the old folder.
void migrer_donnees(const std::string& base);

// Copies a tree; symbolic links are skipped, not followed. The first error stops it.
Resultat<void> copier_dossier(const std::string& source, const std::string& destination);

}  // namespace ulma
