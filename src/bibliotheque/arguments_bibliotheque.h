// The argument records of the library's commands, read from a JSON value (the detail text
// on failure, not yet wrapped by the request's reader).
#pragma once

#include "commandes/arguments.h"
#include "commun/resultat.h"

namespace ulma {

// What a transfer does with a name already taken in the destination folder.
enum class Conflit { Ignorer, Remplacer, Renommer };

namespace lecture_json {
Resultat<Conflit> conflit(const Json& v);
}  // namespace lecture_json

}  // namespace ulma
