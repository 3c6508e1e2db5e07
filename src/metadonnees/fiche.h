// The metadata record of one audio file, its JSON form (replies and cache lines), and
// the pure value functions that turn tag texts into its fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commun/json_sortie.h"
#include "commandes/requete.h"
#include "commun/resultat.h"
#include "commun/utf8.h"

namespace ulma {

struct Fiche {
  std::string chemin;
  std::optional<std::string> titre;
  std::optional<std::string> artiste;  // several joined by ", "
  std::optional<std::string> album;
  std::optional<std::uint16_t> annee;  // 1000..2999
  std::optional<std::string> genre;
  std::optional<double> bpm;           // 1 <= bpm < 1000, 2 decimals
  std::optional<std::string> tonalite;
  std::optional<std::string> commentaire;
  std::optional<std::string> description;
  std::optional<double> duree;         // seconds, > 0
  std::optional<std::uint32_t> frequence;   // Hz
  std::optional<std::uint8_t> canaux;
  std::optional<std::uint8_t> resolution;   // bits per sample
  std::optional<std::uint32_t> debit;       // kbit/s
  std::optional<std::string> erreur;

  bool operator==(const Fiche&) const = default;
};

Fiche fiche_vide(std::string chemin, std::string erreur);
inline Fiche cloner_fiche(const Fiche& f) { return f; }

// All 16 keys, in field order, null for absent values.
void ecrire_json(SortieJson& s, const Fiche& f);
// A missing optional key reads as null; a missing `chemin` or a value of the wrong type
// (or out of its type's range) makes the record unreadable.
Resultat<Fiche> fiche_depuis_json(const Json& j);

extern const std::array<std::string_view, 192> GENRES_ID3;
extern const std::array<std::string_view, 12> NOMS_NOTES;

// The trimmed text (Unicode white space), null when empty.
std::optional<std::string> texte_non_vide(std::string_view texte);
// A fixed-width byte field: bytes up to the first zero, UTF-8 with invalid sequences
// replaced, trimmed; null when empty.
std::optional<std::string> texte_nettoye(const std::uint8_t* octets, std::size_t largeur);
// The first run of exactly four ASCII digits with a value in 1000..2999.
std::optional<std::uint16_t> annee_dans_texte(std::string_view texte);
// ID3v1 genre numbers, "(n)" and "(n)Text" forms resolved; other texts unchanged.
std::string genre_id3(std::string_view texte);
std::optional<std::string> genre_id3_option(const std::optional<std::string>& texte);
// "128,5" → 128.5, "120 BPM" → 120; outside 1..1000 (exclusive) → null; 2 decimals.
std::optional<double> bpm_dans_texte(std::string_view texte);

}  // namespace ulma
