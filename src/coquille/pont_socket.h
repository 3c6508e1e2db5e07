// The page's second way to the commands: a WebSocket to a loopback server, for many small
// calls a second and large binary answers. What a connection must show before it is
// taken, and the framing of requests and answers on it. Pure: the server hands over what
// it saw and sends what it is told. The scheme stays the way for raw-body requests and
// the fall-back while the socket is not up.
//
// Frames, all on one connection, answers in any order:
//   request   text    "<id> <command>\n<JSON arguments>"   (empty arguments: {})
//   answer    text    "<id> j\n<JSON>"                      a JSON answer
//             text    "<id> e\n<text>"                      a failure or a refusal, the bare text
//             text    "<id> b" then, next on the connection, one binary frame: the bytes
// `id` is the page's own number for the call (decimal, 1 to 2^53 - 1), sent back unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commandes/requete.h"
#include "coquille/accueil_commandes.h"

namespace ulma {

// What the server saw of an opening handshake.
struct PoigneeSocket {
  std::string_view chemin;                  // the request path, "/<token>" expected
  std::optional<std::string_view> origine;  // the Origin header, when sent
  std::optional<unsigned> uid_pair;         // the user owning the peer's socket, when found
};

// Takes the connection or refuses it (403, before the upgrade):
//  "Jeton refusé." unless the path is "/" and this run's token (compared in constant time);
//  "Origine refusée." unless the Origin is the page's;
//  "Pair refusé." unless the peer's socket belongs to `uid_propre`.
std::optional<Refus> accueillir_socket(const PoigneeSocket& p, std::string_view jeton, unsigned uid_propre);

// One request frame read: its id, command name and JSON arguments.
struct MessageSocket {
  std::uint64_t id = 0;
  std::string nom;
  std::string_view corps;
};

// Nothing for a frame that is not a request (no id, no name, no line end): the page
// never sends one, so the connection is closed.
std::optional<MessageSocket> lire_message_socket(std::string_view texte);

// Sends one text frame, then, when `binaire` holds bytes (maybe none), one binary frame.
// Called from any thread; the server moves it to the connection's own.
using EnvoiSocket = std::function<void(std::string texte, std::optional<Octets> binaire)>;

// Hands one request frame to the commands through the same policy as the scheme
// (`accueillir_commande`: the caller already shown by the handshake, the body, the
// errors): its answer or refusal goes out through `envoyer`, once. False for a frame that
// is not a request (nothing is sent).
bool traiter_message_socket(std::string_view texte, Fenetre* fenetre,
                            const std::function<bool(Requete&&, Repondeur)>& commandes, EnvoiSocket envoyer);

}  // namespace ulma
