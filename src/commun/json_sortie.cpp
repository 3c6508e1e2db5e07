/*
 * Writes JSON directly into one string, with a single flag, virgule_, standing in for a stack of
 * open containers. Each value method passes through avant_valeur, which places the comma owed by
 * the previous sibling; openings and keys clear the flag, closings set it again. Nesting is not
 * checked, so callers must pair openings with closings and give a key before each value of an
 * object.
 */
#include "commun/json_sortie.h"

#include <charconv>
#include <cmath>

#include "commun/utf8.h"

namespace ulma {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void ajouter_chaine_json(std::string& out, std::string_view t, bool courts_bf) {
  out.reserve(out.size() + t.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80) {
      // A valid sequence is copied whole. An invalid byte costs one replacement and the scan
      // resumes at the very next byte, so a valid character after a broken one survives.
      const std::size_t n = longueur_utf8(t, i);
      if (n == 0) {
        out.append("\xEF\xBF\xBD");
        ++i;
      } else {
        out.append(t.substr(i, n));
        i += n;
      }
      continue;
    }
    if (c == '"') {
      out.append("\\\"");
    } else if (c == '\\') {
      out.append("\\\\");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (courts_bf && c == '\b') {
      out.append("\\b");
    } else if (courts_bf && c == '\f') {
      out.append("\\f");
    } else if (c < 0x20) {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  out.push_back('"');
}

std::string ecrire_chaine_json(std::string_view texte) {
  std::string s;
  ajouter_chaine_json(s, texte, false);
  return s;
}

void ajouter_nombre_json(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room.
  char tampon[32];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  out.append(tampon, r.ptr);
}

void ajouter_nombre32_json(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  char tampon[32];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  out.append(tampon, r.ptr);
}

// For {"a":1,"b":2}: the brace clears the flag, the key "a" adds no comma and leaves it clear, 1
// sets it, and the key "b" then writes the comma.
void SortieJson::avant_valeur() {
  if (virgule_) texte_.push_back(',');
  virgule_ = true;
}

void SortieJson::nul() {
  avant_valeur();
  texte_.append("null");
}

void SortieJson::drapeau(bool v) {
  avant_valeur();
  texte_.append(v ? "true" : "false");
}

void SortieJson::entier(std::uint64_t v) {
  avant_valeur();
  // The largest 64-bit value has 20 digits; the signed variant needs 19 digits and a sign.
  char tampon[24];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  texte_.append(tampon, r.ptr);
}

void SortieJson::entier_signe(std::int64_t v) {
  avant_valeur();
  char tampon[24];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  texte_.append(tampon, r.ptr);
}

void SortieJson::nombre(double v) {
  avant_valeur();
  ajouter_nombre_json(texte_, v);
}

void SortieJson::nombre32(float v) {
  avant_valeur();
  ajouter_nombre32_json(texte_, v);
}

void SortieJson::texte(std::string_view v) {
  avant_valeur();
  ajouter_chaine_json(texte_, v, true);
}

void SortieJson::brut(std::string_view json) {
  avant_valeur();
  texte_.append(json);
}

void SortieJson::debut_objet() {
  avant_valeur();
  texte_.push_back('{');
  virgule_ = false;
}

// The closed container is itself a value of its parent, so the next sibling needs a comma even
// when this one was empty.
void SortieJson::fin_objet() {
  texte_.push_back('}');
  virgule_ = true;
}

void SortieJson::debut_tableau() {
  avant_valeur();
  texte_.push_back('[');
  virgule_ = false;
}

void SortieJson::fin_tableau() {
  texte_.push_back(']');
  virgule_ = true;
}

// The name is appended without escaping, so it must not contain quotes, backslashes or controls.
// Clearing the flag keeps avant_valeur from putting a comma after the colon.
void SortieJson::cle(std::string_view nom) {
  if (virgule_) texte_.push_back(',');
  texte_.push_back('"');
  texte_.append(nom);
  texte_.append("\":");
  virgule_ = false;
}

}  // namespace ulma
