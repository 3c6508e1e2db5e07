// The loopback WebSocket server of the page's commands (coquille/pont_socket.h for what
// it takes and what it sends), on libsoup's server.
#pragma once

#include <functional>
#include <string>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

struct ParametresPontSocket {
  // Takes a request (true) or leaves it (false: answered "Command {} not found").
  std::function<bool(Requete&&, Repondeur)> commandes;
  Fenetre* fenetre = nullptr;  // the calling window of every request
};

// Starts the server on the user-interface thread's main context, bound to 127.0.0.1 on
// a free port with a new random token; connections and requests are handled on that
// thread. Its address, "ws://127.0.0.1:PORT/TOKEN", or why it could not start. Once per
// process, on the user-interface thread.
Resultat<std::string> demarrer_pont_socket(ParametresPontSocket p);

}  // namespace ulma
