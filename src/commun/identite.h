// The build identity: whether this build is the product's own, and the record the page
// shows in its About box.
#pragma once

#include <optional>
#include <string>

#include "commun/configuration.h"
#include "commun/json_sortie.h"

namespace ulma {

struct Identite {
  std::string identifiant;
  std::optional<std::string> nom;
  bool ulma = false;
};

void ecrire_json(SortieJson& s, const Identite& i);

// True for the product's own build: the identifier is the current or the old one, or
// the product name is "ulma" (both trimmed, ASCII case ignored).
bool identite_officielle(const Configuration& c);

Identite ulma_identite(const Configuration& c);

}  // namespace ulma
