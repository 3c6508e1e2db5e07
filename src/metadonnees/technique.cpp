/*
 * Turns the facts read by `lire_infos` into optional values, so that a zero duration, rate or
 * channel count becomes an absent one.
 */
#include "metadonnees/technique.h"
#include <algorithm>

#include "formats/decodage.h"

namespace ulma {

std::optional<TechniqueLue> lire_technique(const std::string& chemin) {
  auto i = lire_infos(chemin);
  if (!i) return std::nullopt;
  TechniqueLue t;
  if (i->duree > 0) t.duree = i->duree;
  if (i->frequence > 0) t.frequence = i->frequence;
  if (i->canaux > 0) t.canaux = static_cast<std::uint8_t>(std::min<std::uint16_t>(i->canaux, 255));
  t.resolution = i->bits;
  t.debit = i->debit;
  t.etiquettes = i->etiquettes;
  // Comes last because `i` is handed over here.
  t.propres = reconnaitre_format(chemin, std::move(i));
  return t;
}

}  // namespace ulma
