// The loopback WebSocket server of the page's commands (coquille/pont_socket.h for what
// it takes and what it sends).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

struct ParametresPontSocket {
  // Takes a request (true) or leaves it (false: answered "Command {} not found").
  std::function<bool(Requete&&, Repondeur)> commandes;
  Fenetre* fenetre = nullptr;  // the calling window of every request
  // Whether a command must be handed over on the user-interface thread (it runs at once
  // there); the others are handed over on the server's own thread.
  std::function<bool(std::string_view nom)> sur_ui;
};

// Where the server listens: the page's WebSocket address, "ws://127.0.0.1:PORT/TOKEN",
// and the same protocol on an abstract unix socket for the web process's own client
// (its name without the leading NUL, and the token), when that could listen.
struct AdressesPontSocket {
  std::string web;
  std::string local;  // empty when the unix socket could not listen
  std::string jeton;
};

// Starts the server, bound to 127.0.0.1 on a free port with a new random token: a thread
// takes connections, each read by a thread of its own, and an answer is written by the
// thread that has it, so that answers from workers reach the page without waiting on the
// user-interface thread or a hop to another. Requests keep their order: one that must be
// handed over on the user-interface thread holds back the frames after it until it was
// handed over. The unix socket takes the same handshake, token and framing; its peer's
// user is the kernel's credentials of the connection. Its addresses, or why it could not
// start. Once per process.
Resultat<AdressesPontSocket> demarrer_pont_socket(ParametresPontSocket p);

}  // namespace ulma
