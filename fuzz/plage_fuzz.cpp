// Arbitrary bytes as a Range value and a request path: the first line is the Range
// value, the rest the path under the token (with an optional "?query"). Invariants:
//  - analyser_plage: a partial range lies inside the file with start <= end, and a
//    value without "bytes=" is never a range;
//  - decoder_pourcent never grows the text and leaves text without "%" unchanged;
//  - servir_fichier_protocole answers one of the known statuses; a 206 or 200 body lies
//    within the served file, and every answer carries the three cross-origin headers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "coquille/protocole.h"

namespace {

using namespace ulma;

[[noreturn]] void faux(const char* quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", quoi, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

const ReglagesProtocole kReglages{"00112233445566778899aabbccddeeff", "127.0.0.1:1"};
constexpr std::uint64_t kTaille = 10007;

// A small audio file and an empty one, made once in a temporary folder.
const std::string& dossier() {
  static const std::string d = [] {
    char modele[] = "/tmp/ulma-plage-fuzz-XXXXXX";
    std::string r = ::mkdtemp(modele);
    const int fd = ::open((r + "/a.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string contenu(kTaille, 'x');
    if (fd < 0 || ::write(fd, contenu.data(), contenu.size()) != static_cast<ssize_t>(contenu.size())) std::abort();
    ::close(fd);
    ::close(::open((r + "/vide.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    return r;
  }();
  return d;
}

void verifier_plage(std::string_view valeur, std::uint64_t taille) {
  const Plage p = analyser_plage(valeur, taille);
  switch (p.genre) {
    case Plage::Genre::Entier: break;
    case Plage::Genre::Insatisfiable: break;
    case Plage::Genre::Partiel:
      if (taille == 0 || p.debut > p.fin || p.fin >= taille) faux("range outside the file", valeur);
      break;
  }
  // The same value without any "bytes=" is never a range.
  if (valeur.find("bytes=") == std::string_view::npos && p.genre != Plage::Genre::Entier) faux("range without bytes=", valeur);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(data), taille);
  const auto saut = entree.find('\n');
  const std::string_view valeur = entree.substr(0, saut);
  const std::string_view chemin = saut == std::string_view::npos ? std::string_view() : entree.substr(saut + 1);

  for (std::uint64_t t : {std::uint64_t{0}, std::uint64_t{1}, kTaille, std::uint64_t{1} << 40, UINT64_MAX}) {
    verifier_plage(valeur, t);
  }
  const std::string decode = decoder_pourcent(chemin);
  if (decode.size() > chemin.size()) faux("decoding grew the text", chemin);
  if (chemin.find('%') == std::string_view::npos && decode != chemin) faux("decoding changed plain text", chemin);

  // The request: the fuzzed path under the token, in the fixture folder.
  for (int forme = 0; forme < 2; ++forme) {
    RequeteHttp r;
    r.methode = (taille % 7 == 0) ? "OPTIONS" : "GET";
    r.cible = "/" + kReglages.jeton + (forme == 0 ? dossier() + "/" : std::string("/")) + std::string(chemin);
    r.entetes.emplace_back("Host", kReglages.hote);
    r.entetes.emplace_back("Range", std::string(valeur));
    const ReponseHttp rep = servir_fichier_protocole(r, kReglages);
    switch (rep.statut) {
      case 200: case 204: case 206: case 403: case 404: case 416: break;
      default: faux("unexpected status", std::to_string(rep.statut));
    }
    if (rep.entetes.size() < 3 || rep.entetes[0].first != "Access-Control-Allow-Origin") faux("cross-origin headers");
    if (rep.statut == 200 || rep.statut == 206) {
      struct stat st;
      if (rep.fd < 0 || ::fstat(rep.fd, &st) != 0) faux("served without a file");
      const auto t = static_cast<std::uint64_t>(st.st_size);
      if (rep.debut > t || rep.longueur > t - rep.debut) faux("body outside the file");
      if (rep.statut == 206 && rep.longueur == 0) faux("empty partial answer");
    } else if (rep.fd >= 0) {
      faux("a refusal keeps a file open");
    }
  }
  return 0;
}
