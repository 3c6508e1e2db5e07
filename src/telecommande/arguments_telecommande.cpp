/*
 * Turns JSON values into the remote control's records. Each record has a static table pairing a
 * JSON key with a function that converts the value and stores it in one field, and the list
 * readers reuse the record readers, so a single element and a list follow the same rules.
 */
#include "telecommande/arguments_telecommande.h"

#include <array>

namespace ulma {
namespace lecture_json {

Resultat<Raccourci> raccourci(const Json& v) {
  static const std::array<Champ<Raccourci, 4>, 4> champs{{
      {"id", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::id, r, u32); }},
      {"mods", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::mods, r, u32); }},
      {"vk", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::vk, r, u32); }},
      {"ordre", [](const Json& j, Raccourci& r) { return ranger(j, &Raccourci::ordre, r, texte); }},
  }};
  return lire_record<Raccourci, 4>(v, "Raccourci", champs, 4, Raccourci{});
}

// The 8-bit fields still admit a channel such as 200; associations_filtrer drops channels from 16
// up and numbers above 127 before a binding is used.
Resultat<Association> association(const Json& v) {
  static const std::array<Champ<Association, 4>, 4> champs{{
      {"action", [](const Json& j, Association& a) { return ranger(j, &Association::action, a, texte); }},
      {"genre", [](const Json& j, Association& a) { return ranger(j, &Association::genre, a, texte); }},
      {"canal", [](const Json& j, Association& a) { return ranger(j, &Association::canal, a, u8); }},
      {"numero", [](const Json& j, Association& a) { return ranger(j, &Association::numero, a, u8); }},
  }};
  return lire_record<Association, 4>(v, "Association", champs, 4, Association{});
}

Resultat<std::vector<Raccourci>> raccourcis(const Json& v) { return liste<Raccourci>(v, raccourci); }
Resultat<std::vector<Association>> associations(const Json& v) { return liste<Association>(v, association); }

}  // namespace lecture_json
}  // namespace ulma
