// The engine's command bodies: argument reading and reply encoding around the client
// requests and the snapshot.
#include "commandes/aiguillage.h"
#include "commun/utf8.h"
#include "moteur/moteur.h"

namespace ulma {

namespace {

Reponse charger(Appel& a) {
  auto chemin = a.args().texte("chemin");
  if (!chemin.ok()) return Reponse::echec(chemin.erreur().message);
  return repondre(demande_charger(a.moteur(), *chemin));
}

Reponse lire(Appel& a) { return repondre(demande_lire(a.moteur())); }
Reponse pause(Appel& a) { return repondre(demande_pause(a.moteur())); }
Reponse arreter(Appel& a) { return repondre(demande_arreter(a.moteur())); }

Reponse aller(Appel& a) {
  auto s = a.args().nombre("secondes");
  if (!s.ok()) return Reponse::echec(s.erreur().message);
  return repondre(demande_aller(a.moteur(), *s));
}

Reponse vitesse(Appel& a) {
  auto v = a.args().nombre("v");
  if (!v.ok()) return Reponse::echec(v.erreur().message);
  return repondre(demande_vitesse(a.moteur(), *v));
}

Reponse prochain(Appel& a) {
  auto chemins = a.args().textes("chemins");
  if (!chemins.ok()) return Reponse::echec(chemins.erreur().message);
  std::vector<std::string> gardes;
  for (std::string& c : *chemins) {
    if (!blanc_unicode(c)) gardes.push_back(std::move(c));  // sent as given, surrounding spaces included
  }
  return repondre(demande_prochain(a.moteur(), std::move(gardes)));
}

Reponse sorties(Appel& a) { return repondre_json(moteur_sorties(a.moteur())); }

Reponse choisir_sortie(Appel& a) {
  auto nom = a.args().texte_option("nom");
  if (!nom.ok()) return Reponse::echec(nom.erreur().message);
  return repondre(moteur_choisir_sortie(a.moteur(), *nom));
}

Reponse mode(Appel& a) {
  auto m = a.args().texte("mode");
  if (!m.ok()) return Reponse::echec(m.erreur().message);
  return repondre(moteur_mode(a.moteur(), *m));
}

Reponse etat(Appel& a) { return repondre_json(moteur_etat(a.moteur().commun())); }

Reponse attendre(Appel& a) {
  Moteur& m = a.moteur();
  auto vu = a.args().u64("vu");
  if (!vu.ok()) return Reponse::echec(vu.erreur().message);
  auto ms = a.args().u32_option("ms");
  if (!ms.ok()) return Reponse::echec(ms.erreur().message);
  std::uint32_t attente = std::min<std::uint32_t>(ms->value_or(25000), 60000);
  if (attente == 0) attente = 1;
  return repondre_json(moteur_attendre(m.commun(), *vu, attente));
}

Reponse cretes(Appel& a) {
  auto chemin = a.args().texte("chemin");
  if (!chemin.ok()) return Reponse::echec(chemin.erreur().message);
  auto n = a.args().u32("n");
  if (!n.ok()) return Reponse::echec(n.erreur().message);
  auto r = moteur_cretes(*chemin, std::clamp<std::uint32_t>(*n, 1, 65536));
  if (!r.ok()) return Reponse::echec(r.erreur().message);
  return Reponse::binaire(std::move(*r));
}

}  // namespace

void enregistrer_commandes_moteur() {
  enregistrer_commande("moteur_charger", charger);
  enregistrer_commande("moteur_lire", lire);
  enregistrer_commande("moteur_pause", pause);
  enregistrer_commande("moteur_arreter", arreter);
  enregistrer_commande("moteur_aller", aller);
  enregistrer_commande("moteur_vitesse", vitesse);
  enregistrer_commande("moteur_prochain", prochain);
  enregistrer_commande("moteur_sorties", sorties);
  enregistrer_commande("moteur_choisir_sortie", choisir_sortie);
  enregistrer_commande("moteur_mode", mode);
  enregistrer_commande("moteur_etat", etat);
  enregistrer_commande("moteur_attendre", attendre);
  enregistrer_commande("moteur_cretes", cretes);
}

}  // namespace ulma
