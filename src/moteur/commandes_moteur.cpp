// The engine's command bodies: argument reading and reply encoding around the client
// requests and the snapshot.
#include "commandes/aiguillage.h"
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

// A code point of Unicode's White_Space property.
bool espace_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Nothing but white space (an invalid UTF-8 sequence counts as text).
bool blanc(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto o = static_cast<unsigned char>(s[i]);
    std::size_t n = o < 0x80 ? 1 : (o >> 5) == 0x6 ? 2 : (o >> 4) == 0xE ? 3 : (o >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? o : o & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!espace_unicode(c)) return false;
    i += n;
  }
  return true;
}

Reponse prochain(Appel& a) {
  auto chemins = a.args().textes("chemins");
  if (!chemins.ok()) return Reponse::echec(chemins.erreur().message);
  std::vector<std::string> gardes;
  for (std::string& c : *chemins) {
    if (!blanc(c)) gardes.push_back(std::move(c));  // sent as given, surrounding spaces included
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
