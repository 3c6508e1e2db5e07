/*
 * Builds the identity record from the configuration and writes it as one JSON object. The official
 * flag is decided on trimmed views, while the record keeps the configured texts untrimmed.
 */
#include "commun/identite.h"

#include <string_view>

#include "commun/texte.h"

namespace ulma {

namespace {

// Returns a view into the caller's text, which must outlive it; text made only of blanks gives an
// empty view.
std::string_view sans_blancs(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void ecrire_json(SortieJson& s, const Identite& i) {
  s.debut_objet();
  champ(s, "identifiant", i.identifiant);
  champ(s, "nom", i.nom);
  champ(s, "ulma", i.ulma);
  s.fin_objet();
}

bool identite_officielle(const Configuration& c) {
  const std::string_view id = sans_blancs(c.identifiant);
  if (egal_sans_casse_ascii(id, kIdentifiant) || egal_sans_casse_ascii(id, kAncienIdentifiant)) return true;
  // An absent name fails here without being dereferenced; " ULMA " matches.
  return c.nom && egal_sans_casse_ascii(sans_blancs(*c.nom), "ulma");
}

Identite ulma_identite(const Configuration& c) { return {c.identifiant, c.nom, identite_officielle(c)}; }

}  // namespace ulma
