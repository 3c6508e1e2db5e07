/*
 * Carries commands over a WebSocket: it checks the handshake, parses request texts, forwards them
 * and encodes or decodes frame heads. A request text is split into id, name and arguments, then
 * passed to accueillir_commande with a callback that puts the same id on the answer, which lets
 * answers leave in any order. Nothing here keeps state between calls or touches a socket; bytes
 * come in as views and go out through the sender supplied by the caller.
 */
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
  // Differences are gathered over the whole length; stopping at the first one would make the time
  // depend on the content.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

constexpr std::uint64_t kIdMax = (std::uint64_t{1} << 53) - 1;  // a JavaScript number, exactly

std::string entete(std::uint64_t id, char genre) { return std::to_string(id) + ' ' + genre; }

}  // namespace

std::optional<Refus> accueillir_socket(const PoigneeSocket& p, std::string_view jeton, unsigned uid_propre) {
  // An empty token is refused first, otherwise the path "/" would match it.
  const bool jeton_vu = !jeton.empty() && !p.chemin.empty() && p.chemin[0] == '/' &&
                        egaux_en_temps_constant(p.chemin.substr(1), jeton);
  if (!jeton_vu) return Refus{403, "Jeton refusé."};
  if (!p.origine || *p.origine != kOriginePage) return Refus{403, "Origine refusée."};
  // An owner that could not be found counts as a refusal, not as a match.
  if (!p.uid_pair || *p.uid_pair != uid_propre) return Refus{403, "Pair refusé."};
  return std::nullopt;
}

std::optional<MessageSocket> lire_message_socket(std::string_view texte) {
  const auto espace = texte.find(' ');
  const auto fin_ligne = texte.find('\n');
  // The space must come before the line end: in "7\n{\"a\": 1}" the only space belongs to the
  // arguments, so there is no name.
  if (espace == std::string_view::npos || fin_ligne == std::string_view::npos || espace > fin_ligne) return std::nullopt;
  MessageSocket m;
  const char* debut = texte.data();
  const auto [reste, e] = std::from_chars(debut, debut + espace, m.id);
  // The number must fill everything up to the space, so "12x" fails. Refusing a leading zero
  // excludes both 0 and "07", which could not be sent back unchanged.
  if (e != std::errc{} || reste != debut + espace || espace == 0 || texte[0] == '0' || m.id > kIdMax) return std::nullopt;
  m.nom = std::string(texte.substr(espace + 1, fin_ligne - espace - 1));
  if (m.nom.empty()) return std::nullopt;
  // A view into texte, not a copy, so it must not outlive the frame. "12 reprise_lire\n{}" gives
  // id 12, name "reprise_lire" and body "{}".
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
  // The callback is moved away below, so the refusal path needs its own hold on the sender.
  auto partage = std::make_shared<EnvoiSocket>(std::move(envoyer));
  Repondeur repondre = [id, partage](Reponse r) {
    switch (r.genre) {
      case Reponse::Genre::Json: (*partage)(entete(id, 'j') + '\n' + r.texte, std::nullopt); break;
      case Reponse::Genre::Echec: (*partage)(entete(id, 'e') + '\n' + r.texte, std::nullopt); break;
      // Head and bytes go in a single call, so the sender can keep the two frames next to each
      // other; the binary frame itself carries no id.
      case Reponse::Genre::Binaire: (*partage)(entete(id, 'b'), std::move(r.octets)); break;
    }
  };
  const std::string_view corps = m->corps;
  const auto refus = accueillir_commande(
      std::move(d), [corps] { return Octets(corps.begin(), corps.end()); }, commandes, std::move(repondre));
  if (refus) (*partage)(entete(id, 'e') + '\n' + refus->texte, std::nullopt);
  return true;
}

EnteteTrame entete_trame(CodeTrame code, std::uint64_t longueur) {
  EnteteTrame e;
  e.octets[0] = static_cast<std::uint8_t>(0x80u | static_cast<unsigned>(code));
  // The shortest form that fits is used: 125 takes one byte, while 300 is written as 126, 0x01,
  // 0x2C, high byte first.
  if (longueur < 126) {
    e.octets[1] = static_cast<std::uint8_t>(longueur);
    e.taille = 2;
  } else if (longueur <= 0xFFFF) {
    e.octets[1] = 126;
    e.octets[2] = static_cast<std::uint8_t>(longueur >> 8);
    e.octets[3] = static_cast<std::uint8_t>(longueur);
    e.taille = 4;
  } else {
    e.octets[1] = 127;
    for (int i = 0; i < 8; ++i) e.octets[2 + i] = static_cast<std::uint8_t>(longueur >> (56 - 8 * i));
    e.taille = 10;
  }
  return e;
}

// Each part is read only once recu is long enough to hold it. Incomplete keeps nothing, so the
// caller tries again from the same first byte with more data.
std::variant<TeteTrame, DefautTrame> lire_tete_trame(std::span<const std::uint8_t> recu) {
  if (recu.size() < 2) return DefautTrame::Incomplete;
  TeteTrame t;
  t.fin = (recu[0] & 0x80u) != 0;
  if ((recu[0] & 0x70u) != 0) return DefautTrame::Invalide;  // no extension was agreed
  const unsigned code = recu[0] & 0x0Fu;
  const bool controle = (code & 0x8u) != 0;
  // Leaves the codes 0 to 2 and 8 to 10, all members of CodeTrame, so the cast below gives a named
  // value.
  if (code > 0x2u && code != 0x8u && code != 0x9u && code != 0xAu) return DefautTrame::Invalide;
  t.code = static_cast<CodeTrame>(code);
  if ((recu[1] & 0x80u) == 0) return DefautTrame::Invalide;  // a client always masks
  std::uint64_t longueur = recu[1] & 0x7Fu;
  std::size_t tete = 2;
  if (longueur == 126) {
    if (recu.size() < 4) return DefautTrame::Incomplete;
    longueur = (std::uint64_t{recu[2]} << 8) | recu[3];
    tete = 4;
  } else if (longueur == 127) {
    if (recu.size() < 10) return DefautTrame::Incomplete;
    longueur = 0;
    for (int i = 0; i < 8; ++i) longueur = (longueur << 8) | recu[2 + i];
    // The protocol requires the top bit of a 64-bit length to be zero.
    if ((longueur >> 63) != 0) return DefautTrame::Invalide;
    tete = 10;
  }
  // Tested before the mask is needed, so a bad control frame is refused without waiting for more
  // bytes.
  if (controle && (longueur > 125 || !t.fin)) return DefautTrame::Invalide;
  if (recu.size() < tete + 4) return DefautTrame::Incomplete;
  for (int i = 0; i < 4; ++i) t.masque[i] = recu[tete + i];
  t.longueur = longueur;
  t.taille = tete + 4;
  return t;
}

void demasquer(std::span<std::uint8_t> donnees, const std::array<std::uint8_t, 4>& masque) {
  // The mask repeats every four bytes from the payload's first byte, so a span that began in the
  // middle of a payload could be unmasked with the wrong bytes.
  for (std::size_t i = 0; i < donnees.size(); ++i) donnees[i] ^= masque[i & 3u];
}

}  // namespace ulma
