// The engine's command rows (moteur_charger … moteur_cretes, moteur_volume).
#pragma once

#include <span>

namespace ulma {

struct LigneCommande;

std::span<const LigneCommande> commandes_moteur();

}  // namespace ulma
