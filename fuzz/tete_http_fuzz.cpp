// Arbitrary bytes as what a client sent: the head up to the first blank line is parsed.
// Invariants of a parsed head:
//  - the method holds no space; no header name is empty or holds a colon, and no value
//    begins or ends with a space or a tab;
//  - written back (request line, then "name:value" lines) it parses to the same record,
//    and every field is found by its own name.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "coquille/tete_http.h"

namespace {

using namespace ulma;

[[noreturn]] void faux(const char* quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", quoi, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool memes(const RequeteHttp& a, const RequeteHttp& b) {
  return a.methode == b.methode && a.cible == b.cible && a.entetes == b.entetes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(data), taille);
  std::string_view tete = entree;
  if (const auto fin = fin_tete_http(entree)) {
    if (*fin < 4 || *fin > entree.size() || entree.substr(*fin - 4, 4) != "\r\n\r\n") faux("end of head misplaced", entree);
    tete = entree.substr(0, *fin - 4);
  }
  const auto r = analyser_tete_http(tete);
  if (!r) return 0;
  if (r->methode.find(' ') != std::string::npos) faux("space in the method", r->methode);
  for (const auto& [k, v] : r->entetes) {
    if (k.empty() || k.find(':') != std::string::npos) faux("header name", k);
    if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t')) faux("header value not trimmed", v);
  }
  const std::string_view ligne = tete.substr(0, tete.find("\r\n"));
  std::string reecrite(ligne);
  for (const auto& [k, v] : r->entetes) reecrite += "\r\n" + k + ":" + v;
  const auto relue = analyser_tete_http(reecrite);
  if (!relue || !memes(*r, *relue)) faux("written back, the head reads otherwise", reecrite);
  for (const auto& [k, v] : r->entetes) {
    if (!r->entete(k)) faux("header not found by its own name", k);
  }
  return 0;
}
