// UTF-8 as the back end reads it from outside (file names, tags, the page's arguments):
// a sequence is valid when it is the shortest form of a code point up to U+10FFFF that is
// not a surrogate; every other byte is one fault, shown as one U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ulma {

inline constexpr std::string_view kRemplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

struct PointCode {
  char32_t valeur = 0;
  std::size_t longueur = 0;  // bytes, 1 to 4
};

// The code point of the valid sequence starting at `texte[i]`, or nothing (i inside the text).
std::optional<PointCode> decoder_utf8(std::string_view texte, std::size_t i);

// Bytes of the valid sequence at `texte[i]`, 0 when it is not valid.
inline std::size_t longueur_utf8(std::string_view texte, std::size_t i) {
  const auto p = decoder_utf8(texte, i);
  return p ? p->longueur : 0;
}

bool utf8_valide(std::string_view texte);

// Every byte that does not begin a valid sequence becomes one U+FFFD.
std::string utf8_remplace(std::string_view octets);

// A code point of Unicode's White_Space property.
bool espace_unicode(char32_t c);

// Nothing but white space (empty included); an invalid sequence counts as text.
bool blanc_unicode(std::string_view texte);

// Removes Unicode white space at both ends; invalid bytes stay as they are.
std::string rogner_unicode(std::string_view texte);

}  // namespace ulma
