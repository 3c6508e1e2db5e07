#include "coquille/commandes_coquille.h"

#include <algorithm>
#include <chrono>

#include "commandes/aiguillage.h"
#include "coquille/boite_aux_lettres.h"
#include "coquille/geometrie.h"
#include "coquille/reprise.h"
#include "demarrage/demarrage.h"
#include "plateforme/fenetre.h"

namespace ulma {

namespace {

constexpr std::uint32_t kAttenteDefaut = 25000, kAttenteMax = 60000;  // ms

Reponse telecommande_attendre(Appel& appel) {
  auto ms = appel.args().u32_option("ms");
  if (!ms.ok()) return Reponse::echec(ms.erreur().message);
  const std::uint32_t duree = std::clamp<std::uint32_t>(ms->value_or(kAttenteDefaut), 1, kAttenteMax);
  return repondre_json(boite_aux_lettres().attendre_messages(std::chrono::milliseconds(duree)));
}

Reponse commande_reprise_lire(Appel&) { return repondre_json(reprise_lire(dossier_donnees_locales())); }

Reponse commande_reprise_ecrire(Appel& appel) {
  auto etat = appel.args().texte("etat");
  if (!etat.ok()) return Reponse::echec(etat.erreur().message);
  return repondre(reprise_ecrire(dossier_donnees_locales(), *etat));
}

Reponse commande_fenetre_titre(Appel& appel) {
  auto titre = appel.args().texte("titre");
  if (!titre.ok()) return Reponse::echec(titre.erreur().message);
  if (appel.fenetre() != nullptr) fenetre_titre(appel.fenetre(), *titre);
  return Reponse::nul();
}

Reponse commande_fenetre_taille(Appel& appel) {
  auto largeur = appel.args().nombre_option("largeur");
  if (!largeur.ok()) return Reponse::echec(largeur.erreur().message);
  auto hauteur = appel.args().nombre_option("hauteur");
  if (!hauteur.ok()) return Reponse::echec(hauteur.erreur().message);
  auto maximise = appel.args().drapeau("maximise");
  if (!maximise.ok()) return Reponse::echec(maximise.erreur().message);
  if (appel.fenetre() == nullptr) return Reponse::nul();
  const auto ecran = fenetre_ecran(appel.fenetre());
  if (!ecran) return Reponse::nul();
  fenetre_placer(appel.fenetre(), calculer_geometrie(*ecran, *largeur, *hauteur), *maximise);
  return Reponse::nul();
}

Reponse commande_fenetre_plein_ecran(Appel& appel) {
  auto plein = appel.args().drapeau("plein");
  if (!plein.ok()) return Reponse::echec(plein.erreur().message);
  if (appel.fenetre() == nullptr) return Reponse::echec("Aucune fenêtre.");
  return repondre(fenetre_plein_ecran(appel.fenetre(), *plein));
}

}  // namespace

void enregistrer_commandes_coquille() {
  enregistrer_commande("telecommande_attendre", telecommande_attendre);
  enregistrer_commande("reprise_lire", commande_reprise_lire);
  enregistrer_commande("reprise_ecrire", commande_reprise_ecrire);
  enregistrer_commande("fenetre_titre", commande_fenetre_titre);
  enregistrer_commande("fenetre_taille", commande_fenetre_taille);
  enregistrer_commande("fenetre_plein_ecran", commande_fenetre_plein_ecran);
}

}  // namespace ulma
