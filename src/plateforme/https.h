// The HTTPS client (libcurl) and the desktop's handler of addresses.
#pragma once

#include <optional>
#include <string>

#include "commun/resultat.h"

namespace ulma {

// GET with certificate and host checks always on; `fichier_ca` (when not empty) is the
// only authority trusted. The body of a 2xx answer, or nothing on any failure.
std::optional<std::string> https_get(const std::string& adresse, const std::string& fichier_ca, long secondes);

// What an HTTPS server answered: any status, and the body (at most 64 KiB kept).
struct ReponseHttps {
  long statut = 0;
  std::string corps;
};

// POST of a JSON document, with the same checks as `https_get`, without cookies or
// referrer. The answer whatever its status; an error (the transport's text) when no
// answer came: no connection, a refused certificate, the time-out.
Resultat<ReponseHttps> https_post_json(const std::string& adresse, const std::string& json, const std::string& fichier_ca,
                                       long secondes);

// Opens an address with the desktop's default handler (never through a shell).
Resultat<void> ouvrir_adresse_bureau(const std::string& adresse);

}  // namespace ulma
