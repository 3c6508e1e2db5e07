// The page's reads of local audio files: a loopback HTTP server of our own that answers
// only requests carrying this run's token, for the page's origin, for files `est_audio`
// accepts, one byte range per request, streamed from the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coquille/tete_http.h"

namespace ulma {

inline constexpr std::uint64_t kFenetreOuverte = 0x400000;  // an open-ended range: at most 4 MiB

struct Plage {
  enum class Genre { Entier, Partiel, Insatisfiable };
  Genre genre = Genre::Entier;
  std::uint64_t debut = 0, fin = 0;  // inclusive, for Partiel
};

// The first range of a Range header value for a file of `taille` bytes; a missing,
// malformed or non-"bytes=" value, or an end below the start, means the whole file.
Plage analyser_plage(std::optional<std::string_view> entete, std::uint64_t taille);

// Percent-decoding: "%" and two hexadecimal digits give that byte; anything else passes.
std::string decoder_pourcent(std::string_view texte);

// Content type by extension.
std::string_view type_mime_audio(std::string_view chemin);

struct ReponseHttp {
  int statut = 500;
  std::vector<std::pair<std::string, std::string>> entetes;
  // The body: `longueur` bytes of the open file `fd` from `debut` (fd -1: no body).
  int fd = -1;
  std::uint64_t debut = 0, longueur = 0;

  ReponseHttp() = default;
  ReponseHttp(ReponseHttp&& o) noexcept;
  ReponseHttp& operator=(ReponseHttp&& o) noexcept;
  ReponseHttp(const ReponseHttp&) = delete;
  ReponseHttp& operator=(const ReponseHttp&) = delete;
  ~ReponseHttp();
};

struct ReglagesProtocole {
  std::string jeton;  // 32 hex digits, new each run
  std::string hote;   // "127.0.0.1:PORT", the only Host accepted
};

// The whole decision for one request. Never fails: every outcome is a response.
ReponseHttp servir_fichier_protocole(const RequeteHttp& r, const ReglagesProtocole& reglages);

}  // namespace ulma
