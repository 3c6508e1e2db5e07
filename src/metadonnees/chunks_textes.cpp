// The display texts of chunk contents: line endings, re-indented XML, binary tag data.
#include <algorithm>

#include "commun/utf8.h"
#include "metadonnees/chunks.h"
#include "metadonnees/fiche.h"

namespace ulma {

// Decodes first, then drops trailing NULs and turns CR LF and lone CR into LF: "a\r\nb\rc" becomes
// "a\nb\nc".
std::optional<std::string> normaliser_fins_de_ligne(std::string_view octets) {
  std::string t = utf8_remplace(octets);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  std::string s;
  s.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      s += '\n';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      s += t[i];
    }
  }
  return texte_non_vide(s);
}

namespace {

bool commence(std::string_view s, std::string_view debut) { return s.substr(0, debut.size()) == debut; }

// From `i` (at "<") up to and including `fin`, or to the end of the text.
std::size_t jusqu_a(std::string_view t, std::size_t i, std::string_view fin) {
  const std::size_t k = t.find(fin, i);
  return k == std::string_view::npos ? t.size() : k + fin.size();
}

struct Jeton {
  // A view into the text given to jetons_xml, which must outlive the tokens.
  std::string_view texte;
  bool balise = false;
};

// Cuts the text into markup and the trimmed runs between; runs of blanks alone give no token.
// Comments and CDATA sections are searched for their own ending, since a ">" may stand inside
// them.
std::vector<Jeton> jetons_xml(std::string_view t) {
  std::vector<Jeton> v;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '<') {
      const std::string_view reste = t.substr(i);
      std::size_t j;
      if (commence(reste, "<!--")) {
        // The search starts after the opening mark, so the dashes of "<!-->" are not taken for its
        // end.
        j = jusqu_a(t, i + 4, "-->");
      } else if (commence(reste, "<![CDATA[")) {
        j = jusqu_a(t, i + 9, "]]>");
      } else {
        j = jusqu_a(t, i + 1, ">");
      }
      v.push_back({t.substr(i, j - i), true});
      i = j;
    } else {
      std::size_t j = t.find('<', i);
      if (j == std::string_view::npos) j = t.size();
      const std::string brut = rogner_unicode(t.substr(i, j - i));
      if (!brut.empty()) {
        // The trimmed run is a sub-range of the text: find it again to keep a view.
        const std::size_t k = t.find(brut, i);
        v.push_back({t.substr(k, brut.size()), false});
      }
      i = j;
    }
  }
  return v;
}

bool ouvrante(std::string_view j) {
  if (j == "<") return true;
  if (commence(j, "</") || commence(j, "<?") || commence(j, "<!")) return false;
  return !(j.size() >= 2 && j.substr(j.size() - 2) == "/>");
}

}  // namespace

// Writes one token per line, indented by two blanks per level up to 40 levels. Nothing is checked
// for well-formedness, so cut or unbalanced XML is still shown.
void nettoyer_xml(FicheDetaillee& r, const std::string& nom, const Octets& lu, std::uint64_t declare) {
  const auto t = normaliser_fins_de_ligne(std::string_view(reinterpret_cast<const char*>(lu.data()), lu.size()));
  if (t) {
    const std::vector<Jeton> jetons = jetons_xml(*t);
    std::string s;
    std::size_t profondeur = 0;
    for (std::size_t i = 0; i < jetons.size(); ++i) {
      const Jeton& j = jetons[i];
      const bool fermante = j.balise && commence(j.texte, "</");
      // Lowered before the indent is written, so a closing tag lines up with its opening one. A
      // stray closing tag leaves the depth at 0 instead of wrapping it around.
      if (fermante && profondeur > 0) --profondeur;
      s.append(2 * std::min<std::size_t>(profondeur, 40), ' ');
      const bool ouvre = j.balise && ouvrante(j.texte);
      // An element holding only text stays on one line, as in "<a>x</a>". Its three tokens are
      // consumed together and the depth does not change.
      if (ouvre && i + 2 < jetons.size() && !jetons[i + 1].balise && jetons[i + 2].balise &&
          commence(jetons[i + 2].texte, "</")) {
        s.append(j.texte).append(jetons[i + 1].texte).append(jetons[i + 2].texte) += '\n';
        i += 2;
        continue;
      }
      s.append(j.texte) += '\n';
      if (ouvre) ++profondeur;
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    r.xml.push_back({nom, rogner_unicode(s).empty() ? std::string() : s, lu.size() < declare});
  }
  // Reports only the cut made by the read limit; a chunk cut by the end of the file gets its own
  // warning from the walk.
  if (declare > kLectureMax) {
    r.avertissements.push_back({"texte_coupe", nom, declare, static_cast<std::uint64_t>(lu.size()), std::nullopt});
  }
}

// Valid UTF-8 without control characters is returned unchanged; a line feed or a tab is enough to
// make it binary. Binary data of up to 64 bytes becomes hex, so 00 1F gives "001F", and 100 bytes
// give "<100 o>". Empty input gives an empty string.
std::string texte_trame_id3(std::string_view octets) {
  bool lisible = !octets.empty() && utf8_valide(octets);
  for (std::size_t i = 0; lisible && i < octets.size();) {
    const auto c = decoder_utf8(octets, i);
    if (!c || c->valeur < 0x20 || (c->valeur >= 0x7F && c->valeur <= 0x9F)) lisible = false;
    else i += c->longueur;
  }
  if (lisible) return std::string(octets);
  if (octets.size() > 64) return "<" + std::to_string(octets.size()) + " o>";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : octets) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

}  // namespace ulma
