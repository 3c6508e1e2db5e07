// Registration of every command body this build has, and the command layer's own
// bodies. A subsystem adds its `enregistrer_commandes_…` call here.
#include <cmath>

#include "bibliotheque/bibliotheque.h"
#include "commandes/aiguillage.h"
#include "coquille/commandes_coquille.h"
#include "demarrage/ouverture.h"
#include "demarrage/identite.h"
#include "metadonnees/metadonnees.h"
#include "moteur/moteur.h"

namespace ulma {

namespace {

// The volume target: one atomic store, no request to the engine thread.
Reponse commande_moteur_volume(Appel& appel) {
  Moteur& moteur = appel.moteur();
  auto v = appel.args().nombre32("v");
  if (!v.ok()) return Reponse::echec(v.erreur().message);
  if (!std::isfinite(*v)) return Reponse::echec("Volume invalide.");
  moteur.commun().volume.store(std::clamp(*v, 0.0f, 1.0f), std::memory_order_relaxed);
  return Reponse::nul();
}

// Test-only: `n` bytes (at most 16 MiB), byte i = (i * 7 + 3) mod 256.
Reponse essai_octets(Appel& appel) {
  auto n = appel.args().u32("n");
  if (!n.ok()) return Reponse::echec(n.erreur().message);
  const std::uint32_t taille = std::min<std::uint32_t>(*n, 16u << 20);
  Octets o(taille);
  for (std::uint32_t i = 0; i < taille; ++i) o[i] = static_cast<std::uint8_t>(i * 7u + 3u);
  return Reponse::binaire(std::move(o));
}

}  // namespace

void installer_commandes() {
  enregistrer_commande("moteur_volume", commande_moteur_volume);
  enregistrer_commandes_moteur();
  enregistrer_commandes_demarrage();
  enregistrer_commandes_ouverture();
  enregistrer_commandes_coquille();
  enregistrer_commandes_bibliotheque();
  enregistrer_commandes_metadonnees();
  enregistrer_commande_essai("essai_octets", Mode::Bloquant, essai_octets);
}

}  // namespace ulma
