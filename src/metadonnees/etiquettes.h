// The tags of one file in the form the record's rules read them: a list of tags, each a
// list of items with a generic key (TagLib's property names: TITLE, ARTIST, DATE...), an
// optional description (comments) and a text value. Private to the metadata reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metadonnees/fiche.h"

namespace ulma {

struct ElementEtiquette {
  std::string cle;
  std::string description;
  std::string valeur;
};
using Etiquette = std::vector<ElementEtiquette>;

// The first trimmed non-empty value of `cle`, tags in order then items in order.
std::optional<std::string> premiere_valeur(const std::vector<Etiquette>& etiquettes, std::string_view cle);
// From the first tag holding a non-empty value of `cle`: all its values of that key,
// trimmed, exact duplicates dropped, joined by ", ".
std::optional<std::string> joindre_valeurs(const std::vector<Etiquette>& etiquettes, std::string_view cle);
// Fills the tag fields of `f` from the tags (title to description), except the ID3v2
// TXXX comment fallback, which the reader does itself.
void remplir_depuis_etiquettes(const std::vector<Etiquette>& etiquettes, Fiche& f);

// Our own readers of what the tag library does not give.
// The text chunks of an AIFF file (NAME, AUTH, ANNO, "(c) ") as one tag; empty when none.
Etiquette etiquette_textes_aiff(const std::string& chemin);
// The chunk walk of RIFF WAVE ("acid", "bext") and CAF ("info") files.
void parcourir_blocs(const std::string& chemin, Fiche& f);

}  // namespace ulma
