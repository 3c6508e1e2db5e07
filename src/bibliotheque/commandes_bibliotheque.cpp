#include <optional>
#include <string>
#include <vector>

#include "bibliotheque/bibliotheque.h"
#include "bibliotheque/chemins.h"
#include "bibliotheque/dossiers.h"
#include "bibliotheque/travail.h"
#include "commandes/aiguillage.h"
#include "plateforme/dialogues.h"

namespace ulma {

namespace {

constexpr const char* kSansFenetre = "Aucune fenêtre où ouvrir le sélecteur.";

Reponse commande_racines(Appel&) { return repondre_json(racines()); }

Reponse commande_lister(Appel& appel) {
  auto chemin = appel.args().texte("chemin");
  if (!chemin.ok()) return Reponse::echec(chemin.erreur().message);
  return repondre(lister(chemin_sur_disque(*chemin)));
}

Reponse commande_lister_tout(Appel& appel) {
  auto chemin = appel.args().texte("chemin");
  if (!chemin.ok()) return Reponse::echec(chemin.erreur().message);
  return repondre_json(lister_tout(chemin_sur_disque(*chemin)));
}

Reponse commande_dossiers_etat(Appel& appel) {
  const auto& a = appel.args();
  auto e = a.texte_option("enregistrements");
  if (!e.ok()) return Reponse::echec(e.erreur().message);
  auto x = a.texte_option("extraits");
  if (!x.ok()) return Reponse::echec(x.erreur().message);
  auto v = a.texte_option("videos");
  if (!v.ok()) return Reponse::echec(v.erreur().message);
  return repondre(dossiers_etat(*e, *x, *v));
}

Reponse commande_fichiers_dossiers_etat(Appel& appel) {
  auto chemins = appel.args().textes("chemins");
  if (!chemins.ok()) return Reponse::echec(chemins.erreur().message);
  for (auto& c : *chemins) c = chemin_sur_disque(c);
  return repondre_json(fichiers_dossiers_etat(*chemins));
}

// Reads `titre` and `depart` (missing or null: empty text).
Resultat<std::pair<std::string, std::string>> titre_depart(const Appel& appel) {
  auto titre = appel.args().texte_option("titre");
  if (!titre.ok()) return std::move(titre).prendre_erreur();
  auto depart = appel.args().texte_option("depart");
  if (!depart.ok()) return std::move(depart).prendre_erreur();
  return std::pair{titre->value_or(""), depart->value_or("")};
}

Reponse commande_fichiers_choisir(Appel& appel) {
  auto td = titre_depart(appel);
  if (!td.ok()) return Reponse::echec(td.erreur().message);
  if (appel.fenetre() == nullptr) return Reponse::echec(kSansFenetre);
  std::vector<std::string> choix;
  appel.sur_ui([&] { choix = choisir_fichiers_audio(true, td->first, td->second); });
  return repondre_json(choix);
}

Reponse commande_dossier_choisir(Appel& appel) {
  auto td = titre_depart(appel);
  if (!td.ok()) return Reponse::echec(td.erreur().message);
  if (appel.fenetre() == nullptr) return Reponse::echec(kSansFenetre);
  std::optional<std::string> choix;
  appel.sur_ui([&] { choix = choisir_dossier(true, td->first, td->second); });
  return repondre_json(choix);
}

Reponse commande_fichiers_corbeille(Appel& appel) {
  auto chemins = appel.args().textes("chemins");
  if (!chemins.ok()) return Reponse::echec(chemins.erreur().message);
  return repondre(fichiers_corbeille(*chemins));
}

Reponse commande_fichiers_corbeille_attente(Appel& appel) {
  auto chemins = appel.args().textes("chemins");
  if (!chemins.ok()) return Reponse::echec(chemins.erreur().message);
  fichiers_corbeille_attente(std::move(*chemins));
  return Reponse::nul();
}

}  // namespace

void enregistrer_commandes_bibliotheque() {
  enregistrer_commande("racines", commande_racines);
  enregistrer_commande("lister", commande_lister);
  enregistrer_commande("lister_tout", commande_lister_tout);
  enregistrer_commande("dossiers_etat", commande_dossiers_etat);
  enregistrer_commande("fichiers_dossiers_etat", commande_fichiers_dossiers_etat);
  enregistrer_commande("fichiers_choisir", commande_fichiers_choisir);
  enregistrer_commande("dossier_choisir", commande_dossier_choisir);
  enregistrer_commande("fichiers_corbeille", commande_fichiers_corbeille);
  enregistrer_commande("fichiers_corbeille_attente", commande_fichiers_corbeille_attente);
}

}  // namespace ulma
