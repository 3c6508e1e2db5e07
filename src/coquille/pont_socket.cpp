#include "coquille/pont_socket.h"

#include <charconv>
#include <memory>

#include "coquille/pont.h"

namespace ulma {

namespace {

// Equal texts, in a time that depends on their lengths only.
bool egaux_en_temps_constant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

constexpr std::uint64_t kIdMax = (std::uint64_t{1} << 53) - 1;  // a JavaScript number, exactly

std::string entete(std::uint64_t id, char genre) { return std::to_string(id) + ' ' + genre; }

}  // namespace

std::optional<Refus> accueillir_socket(const PoigneeSocket& p, std::string_view jeton, unsigned uid_propre) {
  const bool jeton_vu = !jeton.empty() && !p.chemin.empty() && p.chemin[0] == '/' &&
                        egaux_en_temps_constant(p.chemin.substr(1), jeton);
  if (!jeton_vu) return Refus{403, "Jeton refusé."};
  if (!p.origine || *p.origine != kOriginePage) return Refus{403, "Origine refusée."};
  if (!p.uid_pair || *p.uid_pair != uid_propre) return Refus{403, "Pair refusé."};
  return std::nullopt;
}

std::optional<MessageSocket> lire_message_socket(std::string_view texte) {
  const auto espace = texte.find(' ');
  const auto fin_ligne = texte.find('\n');
  if (espace == std::string_view::npos || fin_ligne == std::string_view::npos || espace > fin_ligne) return std::nullopt;
  MessageSocket m;
  const char* debut = texte.data();
  const auto [reste, e] = std::from_chars(debut, debut + espace, m.id);
  if (e != std::errc{} || reste != debut + espace || espace == 0 || texte[0] == '0' || m.id > kIdMax) return std::nullopt;
  m.nom = std::string(texte.substr(espace + 1, fin_ligne - espace - 1));
  if (m.nom.empty()) return std::nullopt;
  m.corps = texte.substr(fin_ligne + 1);
  return m;
}

bool traiter_message_socket(std::string_view texte, Fenetre* fenetre,
                            const std::function<bool(Requete&&, Repondeur)>& commandes, EnvoiSocket envoyer) {
  auto m = lire_message_socket(texte);
  if (!m) return false;
  // The handshake showed the caller: the page's origin, this run's token, our own user.
  DemandeCommande d;
  d.nom = std::move(m->nom);
  d.methode = "POST";
  d.origine = kOriginePage;
  d.type = "application/json";
  d.vue_de_la_page = true;
  d.fenetre = fenetre;
  const std::uint64_t id = m->id;
  auto partage = std::make_shared<EnvoiSocket>(std::move(envoyer));
  Repondeur repondre = [id, partage](Reponse r) {
    switch (r.genre) {
      case Reponse::Genre::Json: (*partage)(entete(id, 'j') + '\n' + r.texte, std::nullopt); break;
      case Reponse::Genre::Echec: (*partage)(entete(id, 'e') + '\n' + r.texte, std::nullopt); break;
      case Reponse::Genre::Binaire: (*partage)(entete(id, 'b'), std::move(r.octets)); break;
    }
  };
  const std::string_view corps = m->corps;
  const auto refus = accueillir_commande(
      std::move(d), [corps] { return Octets(corps.begin(), corps.end()); }, commandes, std::move(repondre));
  if (refus) (*partage)(entete(id, 'e') + '\n' + refus->texte, std::nullopt);
  return true;
}

}  // namespace ulma
