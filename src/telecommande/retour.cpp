/*
 * Sends the page's report over HTTPS and returns the service's status and body as JSON, or an
 * error when the document is too large or the request fails. The address and CA file are read from
 * the environment at each sending.
 */
#include "telecommande/retour.h"

#include <cstdlib>

#include "plateforme/https.h"

namespace ulma {

void ecrire_json(SortieJson& s, const RetourPoste& r) {
  s.debut_objet();
  s.cle("statut");
  s.entier(static_cast<std::int64_t>(r.statut));
  s.cle("corps");
  ecrire_json(s, r.corps);
  s.fin_objet();
}

// A variable that is set but empty counts as unset. Trailing slashes are removed so that the path
// is not joined with a double one.
std::string adresse_retour() {
  const char* h = std::getenv("ULMA_RETOUR_HOTE");
  std::string s = h != nullptr && *h != '\0' ? h : "https://www.brisvanestudios.com";
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s + "/retour";
}

std::string fichier_ca_retour() {
  const char* c = std::getenv("ULMA_RETOUR_CA");
  return c != nullptr ? c : "";
}

namespace {

// 25 s, after which the page keeps the report in its queue.
constexpr long kDelaiSecondes = 25;

Reponse commande_retour_envoyer(Appel& appel) {
  return avec(appel.args().texte("corps"), [&](const std::string& corps) -> Reponse {
    // Tested before any network work; a document of exactly the maximum size still passes.
    if (corps.size() > kRetourOctetsMax) return repondre(Resultat<RetourPoste>(Erreur{"Rapport trop gros pour être envoyé."}));
    auto r = https_post_json(adresse_retour(), corps, fichier_ca_retour(), kDelaiSecondes);
    // Only a failed exchange becomes an error: an answer with a status such as 500 is not examined
    // here and goes to the page as it is.
    if (!r) return repondre(Resultat<RetourPoste>(r.erreur()));
    return repondre_json(RetourPoste{r->statut, std::move(r->corps)});
  });
}

}  // namespace

std::span<const LigneCommande> commandes_retour() {
  static constexpr LigneCommande kLignes[] = {
      {"retour_envoyer", Mode::Bloquant, commande_retour_envoyer},
  };
  static_assert(lignes_conformes(kLignes), "the report row names a command of the table with its mode");
  return kLignes;
}

}  // namespace ulma
