// The build identity's command: ulma_identite answers the record of commun/identite.h.
#pragma once

#include <span>

#include "commun/identite.h"

namespace ulma {

struct LigneCommande;

// ulma_identite.
std::span<const LigneCommande> commandes_identite();

}  // namespace ulma
