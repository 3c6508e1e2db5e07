/*
 * Converts the metadata record to and from JSON, and turns raw tag texts into values fit for its
 * fields. Writing and reading go by the same key names, so a record written here can be read back,
 * with absent values passing through as null. The text functions are pure: they trim first where
 * blanks matter, then parse, and give no value when the text doesn't qualify. Genre resolution is
 * the exception, since it falls back to the trimmed text. Nothing here keeps state between calls,
 * so the functions can be used in any order.
 */
#include "metadonnees/fiche.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "commun/utf8.h"

namespace ulma {

// The position in the table is the genre number, so entries must never be sorted, inserted or
// removed: 0 is "Blues", 17 is "Rock", 191 is "Psybient". A list shorter than 192 would still
// compile and leave empty names at the end.
const std::array<std::string_view, 192> GENRES_ID3{
    "Blues", "Classic rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz & Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound clip", "Gospel", "Noise", "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native US", "Cabaret", "New Wave", "Psychedelic",
    "Rave", "Show tunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock \u2019n\u2019 Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber music", "Sonata",
    "Symphony", "Booty bass", "Primus", "Porn groove", "Satire", "Slow jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A cappella", "Euro-House", "Dance Hall", "Goa music", "Drum & Bass", "Club-House", "Hardcore Techno",
    "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap",
    "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian", "Christian rock", "Merengue",
    "Salsa", "Thrash Metal", "Anime", "Jpop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra",
    "Big beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro",
    "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth",
    "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music",
    "Neoclassical", "Audiobook", "Audio theatre", "Neue Deutsche Welle", "Podcast", "Indie-Rock",
    "G-Funk", "Dubstep", "Garage Rock", "Psybient"};

// Indexed by semitones above C, so 9 gives "A"; the black keys are spelled with sharps only.
const std::array<std::string_view, 12> NOMS_NOTES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

Fiche fiche_vide(std::string chemin, std::string erreur) {
  Fiche f;
  f.chemin = std::move(chemin);
  f.erreur = std::move(erreur);
  return f;
}

// Each key must match the one `fiche_depuis_json` looks up. A key renamed on one side only would
// read back as absent, without an error.
void ecrire_json(SortieJson& s, const Fiche& f) {
  s.debut_objet();
  champ(s, "chemin", f.chemin);
  champ(s, "titre", f.titre);
  champ(s, "artiste", f.artiste);
  champ(s, "album", f.album);
  champ(s, "annee", f.annee);
  champ(s, "genre", f.genre);
  champ(s, "bpm", f.bpm);
  champ(s, "tonalite", f.tonalite);
  champ(s, "commentaire", f.commentaire);
  champ(s, "description", f.description);
  champ(s, "duree", f.duree);
  champ(s, "frequence", f.frequence);
  champ(s, "canaux", f.canaux);
  champ(s, "resolution", f.resolution);
  champ(s, "debit", f.debit);
  champ(s, "erreur", f.erreur);
  s.fin_objet();
}

namespace {

// The result says whether the key is acceptable, not whether it was found: absent or null returns
// true and leaves `v` untouched, which in a fresh record means no value.
bool lire_texte(const Json& j, const char* cle, std::optional<std::string>& v) {
  auto it = j.find(cle);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  v = it->get<std::string>();
  return true;
}

template <class T>
bool lire_entier(const Json& j, const char* cle, std::optional<T>& v) {
  auto it = j.find(cle);
  if (it == j.end() || it->is_null()) return true;
  // Negative numbers and numbers with a fraction part are refused here, before the conversion to
  // 64 bits.
  if (!it->is_number_unsigned()) return false;
  const auto x = it->get<std::uint64_t>();
  // Compared at full width before narrowing: for an 8-bit field 255 passes and 256 is refused,
  // where the cast alone would have turned it into 0.
  if (x > std::numeric_limits<T>::max()) return false;
  v = static_cast<T>(x);
  return true;
}

bool lire_reel(const Json& j, const char* cle, std::optional<double>& v) {
  auto it = j.find(cle);
  if (it == j.end() || it->is_null()) return true;
  // Integers count too, so 128 is read as 128.0.
  if (!it->is_number()) return false;
  v = it->get<double>();
  return true;
}

}  // namespace

Resultat<Fiche> fiche_depuis_json(const Json& j) {
  if (!j.is_object()) return erreur("fiche : objet attendu");
  auto c = j.find("chemin");
  if (c == j.end() || !c->is_string()) return erreur("fiche : chemin");
  Fiche f;
  f.chemin = c->get<std::string>();
  // The chain stops at the first bad value, and the partly filled record is then dropped: a caller
  // gets a whole record or an error.
  const bool ok = lire_texte(j, "titre", f.titre) && lire_texte(j, "artiste", f.artiste) &&
                  lire_texte(j, "album", f.album) && lire_entier(j, "annee", f.annee) &&
                  lire_texte(j, "genre", f.genre) && lire_reel(j, "bpm", f.bpm) &&
                  lire_texte(j, "tonalite", f.tonalite) && lire_texte(j, "commentaire", f.commentaire) &&
                  lire_texte(j, "description", f.description) && lire_reel(j, "duree", f.duree) &&
                  lire_entier(j, "frequence", f.frequence) && lire_entier(j, "canaux", f.canaux) &&
                  lire_entier(j, "resolution", f.resolution) && lire_entier(j, "debit", f.debit) &&
                  lire_texte(j, "erreur", f.erreur);
  if (!ok) return erreur("fiche : valeur invalide");
  return f;
}

std::optional<std::string> texte_non_vide(std::string_view texte) {
  std::string t = rogner_unicode(texte);
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::string> texte_nettoye(const std::uint8_t* octets, std::size_t largeur) {
  // The width is tested before the byte is read, since a field filled to its full width has no
  // terminating zero. With a width of 7, "Abc", a zero and "xyz" give n = 3 and the text "Abc".
  std::size_t n = 0;
  while (n < largeur && octets[n] != 0) ++n;
  return texte_non_vide(utf8_remplace(std::string_view(reinterpret_cast<const char*>(octets), n)));
}

std::optional<std::uint16_t> annee_dans_texte(std::string_view t) {
  const auto chiffre = [&](std::size_t k) { return t[k] >= '0' && t[k] <= '9'; };
  std::size_t i = 0;
  while (i < t.size()) {
    if (!chiffre(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < t.size() && chiffre(j)) ++j;
    // Whole runs are measured, so a longer number never lends four of its digits: "20240101" gives
    // nothing, and "12345 2004" gives 2004.
    if (j - i == 4) {
      const int v = (t[i] - '0') * 1000 + (t[i + 1] - '0') * 100 + (t[i + 2] - '0') * 10 + (t[i + 3] - '0');
      if (v >= 1000 && v <= 2999) return static_cast<std::uint16_t>(v);
    }
    // Resumes after the run, even when its value was refused: "0999 1987" goes on to 1987.
    i = j;
  }
  return std::nullopt;
}

namespace {

// Decimal digits with an optional leading "+", no overflow; the value when not above 191.
std::optional<std::size_t> numero_genre(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Stops long before 64 bits could overflow, however many digits follow. Leading zeros are
    // harmless: "007" gives 7.
    if (v > 1'000'000'000) return std::nullopt;
  }
  // 191 is the last index of `GENRES_ID3`; callers index the table with the result unchecked, so
  // this bound must follow the table's size.
  if (v > 191) return std::nullopt;
  return static_cast<std::size_t>(v);
}

}  // namespace

std::string genre_id3(std::string_view texte) {
  const std::string t = rogner_unicode(texte);
  if (!t.empty() && t[0] == '(') {
    const auto fin = t.find(')');
    if (fin != std::string::npos) {
      const std::string_view dedans = std::string_view(t).substr(1, fin - 1);
      const std::string reste = rogner_unicode(std::string_view(t).substr(fin + 1));
      // Text after the parenthesis wins over the number: "(17)Hard Rock" gives "Hard Rock", while
      // "(17)" alone gives "Rock".
      if (!reste.empty()) return reste;
      if (auto n = numero_genre(dedans)) return std::string(GENRES_ID3[*n]);
      // An unknown number or other content keeps its parentheses: "(300)" and "(Live)" come back
      // as they are.
      return t;
    }
  }
  if (auto n = numero_genre(t)) return std::string(GENRES_ID3[*n]);
  return t;
}

// Only a missing text gives null; an empty one gives a present, empty string.
std::optional<std::string> genre_id3_option(const std::optional<std::string>& texte) {
  if (!texte) return std::nullopt;
  return genre_id3(*texte);
}

std::optional<double> bpm_dans_texte(std::string_view texte) {
  std::string t = rogner_unicode(texte);
  std::string tete;
  for (char c : t) {
    // `from_chars` takes only a point as the decimal separator, whatever the locale.
    if (c == ',') c = '.';
    if ((c >= '0' && c <= '9') || c == '.') {
      tete += c;
    } else {
      // Only the leading number counts, so "120 BPM" keeps "120", and a text starting with a sign
      // or a letter keeps nothing.
      break;
    }
  }
  if (tete.empty()) return std::nullopt;
  double x = 0;
  const auto r = std::from_chars(tete.data(), tete.data() + tete.size(), x);
  // The whole head must be one number: "1,234.5" becomes "1.234.5", parsing stops at the second
  // point, and the text is refused rather than read as 1.234.
  if (r.ec != std::errc() || r.ptr != tete.data() + tete.size()) return std::nullopt;
  if (!(x >= 1 && x < 1000)) return std::nullopt;
  // Rounds to hundredths: 127.996 becomes 12799.6, then 12800, then 128.
  return std::round(x * 100) / 100;
}

}  // namespace ulma
