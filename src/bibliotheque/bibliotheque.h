// The library's commands: roots and listings, work folders, pickers, Trash.
#pragma once

#include <span>

#include "bibliotheque/fichiers.h"

namespace ulma {

struct LigneCommande;

// racines, lister, lister_tout, dossiers_etat, fichiers_dossiers_etat, fichiers_choisir,
// dossier_choisir, fichiers_corbeille, fichiers_corbeille_attente, fichiers_transferer,
// fichiers_renommer.
std::span<const LigneCommande> commandes_bibliotheque();

}  // namespace ulma
