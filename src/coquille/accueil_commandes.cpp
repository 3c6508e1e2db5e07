#include "coquille/accueil_commandes.h"

#include "commandes/aiguillage.h"
#include "coquille/pont.h"

namespace ulma {

namespace {

bool commence_par(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

constexpr std::string_view kTypeJson = "application/json";
constexpr std::string_view kTypeOctets = "application/octet-stream";

}  // namespace

std::optional<Refus> accueillir_commande(DemandeCommande d, const std::function<Octets()>& lire_corps,
                                         const std::function<bool(Requete&&, Repondeur)>& commandes,
                                         Repondeur repondre) {
  if (d.methode != "POST") return Refus{405, "POST attendu."};
  // WebKit sends no Origin on the page's own requests, nor on a "no-cors" request from
  // an opaque-origin frame (a sandboxed one) of the same view. Only the first can carry
  // a content type that is not CORS-safelisted: the bridge always sends one of these two.
  const bool type_du_pont = commence_par(d.type, kTypeJson) || commence_par(d.type, kTypeOctets);
  if (!d.vue_de_la_page || (!d.origine && !type_du_pont) || !requete_de_la_page(d.origine, d.adresse_vue)) {
    return Refus{403, "Origine refusée."};
  }
  Requete r;
  r.nom = std::move(d.nom);
  r.fenetre = d.fenetre;
  Octets corps = lire_corps ? lire_corps() : Octets{};
  if (commence_par(d.type, kTypeOctets)) {
    r.corps = std::move(corps);
  } else if (corps.empty()) {
    r.corps = Json::object();
  } else {
    try {
      r.corps = Json::parse(corps.begin(), corps.end());
    } catch (const Json::exception& e) {  // a syntax error, or a number out of range ("1e999")
      return Refus{400, std::string("invalid JSON payload: ") + e.what()};
    }
  }
  std::string nom = r.nom;
  if (!commandes(std::move(r), std::move(repondre))) return Refus{404, texte_commande_inconnue(nom)};
  return std::nullopt;
}

}  // namespace ulma
