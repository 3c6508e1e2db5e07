// The argument records of the remote control's commands, read from a JSON value (the
// detail text on failure, not yet wrapped by the request's reader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commandes/arguments.h"
#include "commun/resultat.h"

namespace ulma {

// One global shortcut: its id, modifier mask, Windows virtual key and the order it sends.
struct Raccourci {
  std::uint32_t id = 0;
  std::uint32_t mods = 0;
  std::uint32_t vk = 0;
  std::string ordre;
};

// One MIDI controller binding: the order, the message kind, its channel and number.
struct Association {
  std::string action;
  std::string genre;
  std::uint8_t canal = 0;
  std::uint8_t numero = 0;
};

namespace lecture_json {
Resultat<Raccourci> raccourci(const Json& v);
Resultat<Association> association(const Json& v);
Resultat<std::vector<Raccourci>> raccourcis(const Json& v);
Resultat<std::vector<Association>> associations(const Json& v);
}  // namespace lecture_json

}  // namespace ulma
