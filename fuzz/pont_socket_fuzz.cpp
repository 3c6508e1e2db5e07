// Arbitrary bytes as a text frame on the command socket.
// Invariants:
//  - a frame read as a request has an id from 1 to 2^53 - 1 and a name with no line end,
//    and written back ("<id> <name>\n<body>") it is the frame itself;
//  - handed to the commands, a request is answered exactly once, with a text frame that
//    begins with its own id; anything else sends nothing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "coquille/pont_socket.h"

namespace {

using namespace ulma;

[[noreturn]] void faux(const char* quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", quoi, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille) {
  const std::string_view trame(reinterpret_cast<const char*>(data), taille);
  const auto m = lire_message_socket(trame);
  if (m) {
    if (m->id == 0 || m->id > (std::uint64_t{1} << 53) - 1) faux("id out of range", trame);
    if (m->nom.empty() || m->nom.find('\n') != std::string::npos) faux("name", trame);
    if (std::to_string(m->id) + ' ' + m->nom + '\n' + std::string(m->corps) != trame) faux("written back", trame);
  }
  int envois = 0;
  std::string premier;
  const bool lu = traiter_message_socket(
      trame, nullptr,
      [](Requete&& r, Repondeur rep) {
        if (r.nom != "pris") return false;
        rep(Reponse::binaire(Octets(2)));
        return true;
      },
      [&](std::string texte, std::optional<Octets>) {
        ++envois;
        premier = std::move(texte);
      });
  if (lu != m.has_value()) faux("read twice differently", trame);
  if (envois != (lu ? 1 : 0)) faux("answers", trame);
  if (lu && premier.rfind(std::to_string(m->id) + ' ', 0) != 0) faux("answer's id", premier);
  return 0;
}
