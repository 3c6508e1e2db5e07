// Problem and idea reports: the page builds the document and shows it to the user; this
// posts it, at the user's request only, to the maker's report service and hands back the
// service's answer as it came.
#pragma once

#include <span>
#include <string>

#include "commandes/aiguillage.h"

namespace ulma {

// What the service answered: its HTTP status and body (cut to 64 KiB).
struct RetourPoste {
  long statut = 0;
  std::string corps;
};
void ecrire_json(SortieJson& s, const RetourPoste& r);

// The report service's address ("https://…/retour"): ULMA_RETOUR_HOTE when set, else the
// maker's host; and the CA file its certificate is checked against (ULMA_RETOUR_CA, empty
// for the system's authorities).
std::string adresse_retour();
std::string fichier_ca_retour();

// The largest document sent: four images of 480,000 bytes in Base64 and the texts.
inline constexpr std::size_t kRetourOctetsMax = 4 * 1024 * 1024;

// The `retour_envoyer` row.
std::span<const LigneCommande> commandes_retour();

}  // namespace ulma
