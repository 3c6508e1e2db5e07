// Arbitrary bytes as what a remote-control client sent. Invariants of the answer:
//  - its status is one of 200, 400, 403, 404, 405, and only a 200 carries a message;
//  - the body is valid UTF-8 and the written answer's Content-Length is the body's size;
//  - a message holds no CR, LF or NUL (the page reads one order per message).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commun/utf8.h"
#include "telecommande/ordres.h"

namespace {

[[noreturn]] void faux(const char* quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", quoi, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille) {
  using namespace ulma;
  const std::string_view entree(reinterpret_cast<const char*>(data), std::min<std::size_t>(taille, 8193));
  const auto r = traiter_requete_telecommande(entree, {R"({"pret":true})", "/usr/bin/ulma"});
  if (r.statut != 200 && r.statut != 400 && r.statut != 403 && r.statut != 404 && r.statut != 405) faux("status");
  if (r.message && r.statut != 200) faux("a message with a refusal");
  if (!utf8_valide(r.corps)) faux("body not UTF-8", r.corps);
  if (r.message && r.message->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) faux("message", *r.message);
  const std::string http = ecrire_reponse_http(r);
  const std::string longueur = "Content-Length: " + std::to_string(r.corps.size()) + "\r\n";
  if (http.find(longueur) == std::string::npos || !http.ends_with(r.corps)) faux("written answer", http);
  return 0;
}
