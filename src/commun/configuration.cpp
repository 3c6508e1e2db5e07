/*
 * Builds the fixed configuration and parses its version text, ending the process when that text
 * doesn't parse.
 */
#include "commun/configuration.h"

#include <charconv>

#include "commun/erreur_fatale.h"
#include "plateforme/dossiers_systeme.h"

namespace ulma {

std::string dossier_donnees_locales() { return dossier_donnees_utilisateur() + "/" + kIdentifiant; }

std::optional<VersionSemantique> lire_version(const std::string& t) {
  VersionSemantique v;
  unsigned* parts[] = {&v.majeur, &v.mineur, &v.correctif};
  const char* p = t.data();
  const char* fin = t.data() + t.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == fin || *p != '.') return std::nullopt;
      ++p;
    }
    // A lone 0 is allowed, so "0.1.0" passes and "01.2.3" doesn't; the end of the text is tested
    // before p is read.
    if (p == fin || (*p == '0' && p + 1 != fin && p[1] != '.')) return std::nullopt;  // no leading zeros
    const auto r = std::from_chars(p, fin, *parts[i]);
    // A number too large for unsigned sets ec, so it is refused and not wrapped.
    if (r.ec != std::errc{} || r.ptr == p) return std::nullopt;
    p = r.ptr;
  }
  // Text left after the third number, as in "1.5.3-beta", is refused.
  if (p != fin) return std::nullopt;
  return v;
}

Configuration contexte_genere() {
  Configuration c;
  c.identifiant = kIdentifiant;
  c.nom = "Ulma";
  c.version = kVersion;
  const auto v = lire_version(c.version);
  if (!v) echec_interne("version invalide dans la configuration : " + c.version);
  c.version_lue = *v;
  return c;
}

}  // namespace ulma
