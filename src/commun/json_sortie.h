// The reply writer: records are written field by field straight into one growing text
// (first allocation 128 bytes), compact, keys in field order, null for absent values and
// for non-finite numbers. No JSON tree is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulma {

// Appends the JSON string literal of `texte` to `sortie`. Escapes only '"', '\\' and
// U+0000..U+001F. With `courts_bf` the backspace and form feed are written \b and \f
// (reply records), otherwise as \u0008 and \u000c (the remote control's literals).
// Bytes that are not valid UTF-8 are written as U+FFFD so the output is always valid.
void ajouter_chaine_json(std::string& sortie, std::string_view texte, bool courts_bf);

// The JSON string literal of a text (the remote control's replies): only '"', '\\' and
// controls are escaped, controls other than \t \n \r as \u00xx.
std::string ecrire_chaine_json(std::string_view texte);

// Shortest decimal text that reads back to the same value; "null" when not finite.
void ajouter_nombre_json(std::string& sortie, double valeur);
void ajouter_nombre32_json(std::string& sortie, float valeur);

class SortieJson {
 public:
  SortieJson() { texte_.reserve(128); }

  void nul();
  void drapeau(bool v);
  void entier(std::uint64_t v);
  void entier_signe(std::int64_t v);
  void nombre(double v);
  void nombre32(float v);
  void texte(std::string_view v);
  // An already encoded JSON value, inserted as it stands.
  void brut(std::string_view json);

  void debut_objet();
  void fin_objet();
  void debut_tableau();
  void fin_tableau();
  void cle(std::string_view nom);  // keys are ASCII identifiers of our own records

  const std::string& vue() const { return texte_; }
  std::string prendre() { return std::move(texte_); }

 private:
  void avant_valeur();
  std::string texte_;
  bool virgule_ = false;
};

// Generic encoders; a record type provides `void ecrire_json(SortieJson&, const R&)`
// found by argument-dependent lookup.
inline void ecrire_json(SortieJson& s, bool v) { s.drapeau(v); }
inline void ecrire_json(SortieJson& s, double v) { s.nombre(v); }
inline void ecrire_json(SortieJson& s, float v) { s.nombre32(v); }
inline void ecrire_json(SortieJson& s, std::uint8_t v) { s.entier(v); }
inline void ecrire_json(SortieJson& s, std::uint16_t v) { s.entier(v); }
inline void ecrire_json(SortieJson& s, std::uint32_t v) { s.entier(v); }
inline void ecrire_json(SortieJson& s, std::uint64_t v) { s.entier(v); }
inline void ecrire_json(SortieJson& s, std::int32_t v) { s.entier_signe(v); }
inline void ecrire_json(SortieJson& s, std::int64_t v) { s.entier_signe(v); }
inline void ecrire_json(SortieJson& s, std::string_view v) { s.texte(v); }
inline void ecrire_json(SortieJson& s, const std::string& v) { s.texte(v); }
inline void ecrire_json(SortieJson& s, const char* v) { s.texte(v); }

template <class T>
void ecrire_json(SortieJson& s, const std::optional<T>& v) {
  if (v) {
    ecrire_json(s, *v);
  } else {
    s.nul();
  }
}

template <class T>
void ecrire_json(SortieJson& s, const std::vector<T>& v) {
  s.debut_tableau();
  for (const auto& e : v) ecrire_json(s, e);
  s.fin_tableau();
}

// One key and its value inside an object being written.
template <class T>
void champ(SortieJson& s, std::string_view nom, const T& v) {
  s.cle(nom);
  ecrire_json(s, v);
}

template <class T>
std::string en_json(const T& v) {
  SortieJson s;
  ecrire_json(s, v);
  return s.prendre();
}

}  // namespace ulma
