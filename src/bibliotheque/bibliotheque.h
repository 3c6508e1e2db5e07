// The library's commands: roots and listings, work folders, pickers, Trash.
#pragma once

#include "bibliotheque/fichiers.h"

namespace ulma {

// racines, lister, lister_tout, dossiers_etat, fichiers_dossiers_etat, fichiers_choisir,
// dossier_choisir, fichiers_corbeille, fichiers_corbeille_attente.
void enregistrer_commandes_bibliotheque();

}  // namespace ulma
