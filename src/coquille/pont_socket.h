// The page's second way to the commands: a WebSocket to a loopback server, for many small
// calls a second and large binary answers. What a connection must show before it is
// taken, and the framing of requests and answers on it. Pure: the server hands over what
// it saw and sends what it is told. The web process's own client (the shell's WebKit
// extension) speaks the same over the server's unix socket; the WebSocket is its
// fall-back, and the scheme stays the way for raw-body requests and the fall-back while
// neither is up.
//
// Frames, all on one connection, answers in any order:
//   request   text    "<id> <command>\n<JSON arguments>"   (empty arguments: {})
//   answer    text    "<id> j\n<JSON>"                      a JSON answer
//             text    "<id> e\n<text>"                      a failure or a refusal, the bare text
//             text    "<id> b" then, next on the connection, one binary frame: the bytes
// `id` is the page's own number for the call (decimal, 1 to 2^53 - 1), sent back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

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

// The WebSocket framing the server reads and writes (one frame at a time, no extension).
enum class CodeTrame : std::uint8_t {
  Suite = 0x0,
  Texte = 0x1,
  Binaire = 0x2,
  Fermeture = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

// A frame's head as the server writes it: the final fragment, never masked; 2, 4 or 10
// bytes.
struct EnteteTrame {
  std::array<std::uint8_t, 10> octets{};
  std::size_t taille = 0;
};
EnteteTrame entete_trame(CodeTrame code, std::uint64_t longueur);

// A frame's head read from the page's end, which always masks.
struct TeteTrame {
  bool fin = false;
  CodeTrame code = CodeTrame::Texte;
  std::uint64_t longueur = 0;  // of the payload
  std::array<std::uint8_t, 4> masque{};
  std::size_t taille = 0;  // of the head: 6, 8 or 14 bytes
};
enum class DefautTrame {
  Incomplete,  // more bytes are needed
  Invalide,    // reserved bits, an unknown code, an unmasked frame, a long or fragmented control frame
};
// The head at the start of `recu`.
std::variant<TeteTrame, DefautTrame> lire_tete_trame(std::span<const std::uint8_t> recu);

// Unmasks a whole payload in place.
void demasquer(std::span<std::uint8_t> donnees, const std::array<std::uint8_t, 4>& masque);

}  // namespace ulma
