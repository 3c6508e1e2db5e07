// The loopback server of local files: bound to 127.0.0.1 on a free port, a bounded pool
// of workers, one request at a time per connection, bodies streamed from the file.
#pragma once

#include <optional>
#include <string>

#include "commun/resultat.h"

namespace ulma {

// Starts the server once for the process; later calls give the same base.
// The base of file addresses: "http://127.0.0.1:PORT/TOKEN".
Resultat<std::string> demarrer_serveur_fichiers();

// A new 128-bit random token, as 32 lower-case hex digits.
std::string jeton_aleatoire();

}  // namespace ulma
