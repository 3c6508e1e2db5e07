/*
 * Turns the tags of a file into the fields of its record. The order of the tags is their priority:
 * each search goes through one tag completely before it tries the next, and values that are blank
 * or cannot be read as the field needs are passed over. remplir_depuis_etiquettes drives the other
 * functions and adds the fallbacks from one key to another.
 */
#include "metadonnees/etiquettes.h"

#include <algorithm>

namespace ulma {

namespace {

// Recognises, in any case, the descriptions such as "iTunNORM" under which iTunes stores technical
// data as comments.
bool commence_itun(std::string_view d) {
  if (d.size() < 4) return false;
  const auto bas = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return bas(d[0]) == 'i' && bas(d[1]) == 't' && bas(d[2]) == 'u' && bas(d[3]) == 'n';
}

// Within a tag a comment without description wins, even when a described one stands before it; the
// second pass then accepts other descriptions, except those of iTunes.
std::optional<std::string> commentaire(const std::vector<Etiquette>& etiquettes) {
  for (const auto& e : etiquettes) {
    for (const auto& i : e) {
      if (i.cle == "COMMENT" && i.description.empty()) {
        if (auto v = texte_non_vide(i.valeur)) return v;
      }
    }
    for (const auto& i : e) {
      if (i.cle == "COMMENT" && !commence_itun(i.description)) {
        if (auto v = texte_non_vide(i.valeur)) return v;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> premiere_valeur(const std::vector<Etiquette>& etiquettes, std::string_view cle) {
  for (const auto& e : etiquettes) {
    for (const auto& i : e) {
      if (i.cle != cle) continue;
      if (auto v = texte_non_vide(i.valeur)) return v;
    }
  }
  return std::nullopt;
}

std::optional<std::string> joindre_valeurs(const std::vector<Etiquette>& etiquettes, std::string_view cle) {
  for (const auto& e : etiquettes) {
    std::vector<std::string> valeurs;
    for (const auto& i : e) {
      if (i.cle != cle) continue;
      auto v = texte_non_vide(i.valeur);
      if (v && std::find(valeurs.begin(), valeurs.end(), *v) == valeurs.end()) valeurs.push_back(std::move(*v));
    }
    if (valeurs.empty()) continue;
    std::string r;
    for (const auto& v : valeurs) {
      if (!r.empty()) r += ", ";
      r += v;
    }
    return r;
  }
  return std::nullopt;
}

void remplir_depuis_etiquettes(const std::vector<Etiquette>& etiquettes, Fiche& f) {
  f.titre = premiere_valeur(etiquettes, "TITLE");
  f.artiste = joindre_valeurs(etiquettes, "ARTIST");
  if (!f.artiste) f.artiste = joindre_valeurs(etiquettes, "ALBUMARTIST");
  f.album = premiere_valeur(etiquettes, "ALBUM");
  for (const auto& e : etiquettes) {
    // The keys are tried in this order inside one tag, so a YEAR in the first tag wins over a DATE
    // in the second.
    for (const char* cle : {"DATE", "YEAR", "RELEASEDATE", "ORIGINALDATE"}) {
      for (const auto& i : e) {
        if (i.cle == cle) {
          if (auto a = annee_dans_texte(i.valeur)) {
            f.annee = a;
            // Leaves only the loop over items; the two tests of f.annee below end the outer loops.
            break;
          }
        }
      }
      if (f.annee) break;
    }
    if (f.annee) break;
  }
  if (auto g = joindre_valeurs(etiquettes, "GENRE")) f.genre = texte_non_vide(genre_id3(*g));
  for (const auto& e : etiquettes) {
    for (const auto& i : e) {
      if (i.cle == "BPM" || i.cle == "TEMPO") {
        if (auto b = bpm_dans_texte(i.valeur)) {
          f.bpm = b;
          break;
        }
      }
    }
    if (f.bpm) break;
  }
  f.tonalite = premiere_valeur(etiquettes, "INITIALKEY");
  if (!f.tonalite) f.tonalite = premiere_valeur(etiquettes, "KEY");
  f.description = premiere_valeur(etiquettes, "DESCRIPTION");
  f.commentaire = commentaire(etiquettes);
}

}  // namespace ulma
