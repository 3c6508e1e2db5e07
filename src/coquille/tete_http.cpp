/*
 * Finds where a request head ends and splits it into method, target and trimmed headers. The
 * caller first locates the end, then passes the head without its closing blank line.
 */
#include "coquille/tete_http.h"

#include "commun/texte.h"

namespace ulma {

// Names match without regard to case and the first match wins. The view points into this request
// and must not outlive it.
std::optional<std::string_view> RequeteHttp::entete(std::string_view nom) const {
  for (const auto& [k, v] : entetes) {
    if (egal_sans_casse_ascii(k, nom)) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::size_t> fin_tete_http(std::string_view recu) {
  const auto fin = recu.find("\r\n\r\n");
  if (fin == std::string_view::npos) return std::nullopt;
  return fin + 4;
}

std::optional<RequeteHttp> analyser_tete_http(std::string_view tete) {
  std::size_t pos = tete.find("\r\n");
  const std::string_view ligne = tete.substr(0, pos);
  const auto e1 = ligne.find(' ');
  const auto e2 = ligne.rfind(' ');
  // First and last space delimit the target, so a line with a single space is refused.
  if (e1 == std::string_view::npos || e2 == e1 || ligne.substr(e2 + 1).substr(0, 7) != "HTTP/1.") return std::nullopt;
  RequeteHttp r;
  r.methode = ligne.substr(0, e1);
  r.cible = ligne.substr(e1 + 1, e2 - e1 - 1);
  // `pos` stands on the line break before the next header.
  while (pos != std::string_view::npos) {
    const std::size_t debut = pos + 2;
    pos = tete.find("\r\n", debut);
    const std::string_view l = tete.substr(debut, pos == std::string_view::npos ? std::string_view::npos : pos - debut);
    const auto deux_points = l.find(':');
    // An empty line has no colon, so a blank line left in the head would fail here.
    if (deux_points == std::string_view::npos || deux_points == 0) return std::nullopt;
    std::string_view v = l.substr(deux_points + 1);
    const auto a = v.find_first_not_of(" \t");
    const auto b = v.find_last_not_of(" \t");
    v = a == std::string_view::npos ? std::string_view() : v.substr(a, b - a + 1);
    r.entetes.emplace_back(std::string(l.substr(0, deux_points)), std::string(v));
  }
  return r;
}

}  // namespace ulma
