/*
 * Answers the command ulma_identite with the running application's build identity as JSON; its
 * single row is checked against the command table when the program is compiled.
 */
#include "demarrage/identite.h"

#include "commandes/aiguillage.h"

namespace ulma {

namespace {

Reponse commande_ulma_identite(Appel& appel) { return repondre_json(ulma_identite(appel.application())); }

constexpr LigneCommande kLignesIdentite[] = {{"ulma_identite", Mode::Immediat, commande_ulma_identite}};
static_assert(lignes_conformes(kLignesIdentite), "the identity row names a command of the table with its mode");

}  // namespace

std::span<const LigneCommande> commandes_identite() { return kLignesIdentite; }

}  // namespace ulma
