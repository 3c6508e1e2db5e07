/*
 * Decodes UTF-8 strictly and builds validation, replacement and white-space trimming on that one
 * decoder. The scanning loops advance by the length it reports, so they stay on character
 * boundaries; a length of 0 marks an invalid byte, and each caller decides whether to stop or to
 * step over it.
 */
#include "commun/utf8.h"

namespace ulma {

std::optional<PointCode> decoder_utf8(std::string_view s, std::size_t i) {
  const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = o(i);
  const std::size_t reste = s.size() - i;
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text is
  // rejected without reading past it.
  const auto suite = [&](std::size_t k) { return k < reste && (o(i + k) & 0xC0) == 0x80; };
  if (c < 0x80) return PointCode{c, 1};
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
  } else {
    return std::nullopt;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (!suite(k)) return std::nullopt;
  }
  // Present in all cases here, since n is at least 2 and the continuation bytes were checked.
  // These four lead bytes accept a narrower range of second bytes than 80..BF.
  const unsigned char c1 = o(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return std::nullopt;   // overlong
  if (c == 0xED && c1 >= 0xA0) return std::nullopt;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return std::nullopt;   // overlong
  if (c == 0xF4 && c1 >= 0x90) return std::nullopt;  // above U+10FFFF
  // The shift keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
  // 80 93 starts at 2, becomes 0x80, then 0x2013.
  char32_t v = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (o(i + k) & 0x3F);
  return PointCode{v, n};
}

bool utf8_valide(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = longueur_utf8(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_remplace(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = longueur_utf8(s, i);
    if (n == 0) {
      r.append(kRemplacementUtf8);
      ++i;
    } else {
      r.append(s.substr(i, n));
      i += n;
    }
  }
  return r;
}

bool espace_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Bytes of the white-space character at `s[i]`, 0 when there is none.
std::size_t blanc_a(std::string_view s, std::size_t i) {
  const auto p = decoder_utf8(s, i);
  return p && espace_unicode(p->valeur) ? p->longueur : 0;
}

// Bytes of the white-space character ending at `s[fin - 1]`, 0 when there is none.
std::size_t blanc_avant(std::string_view s, std::size_t fin) {
  const std::string_view avant = s.substr(0, fin);
  // Three bytes suffice because the highest white-space character, U+3000, takes three (E3 80 80).
  // Lengths 1 and 2 start on a continuation byte and fail; length 3 decodes and matches.
  for (std::size_t n = 1; n <= 3 && n <= fin; ++n) {
    if (blanc_a(avant, fin - n) == n) return n;
  }
  return 0;
}

}  // namespace

bool blanc_unicode(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = blanc_a(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string rogner_unicode(std::string_view s) {
  std::size_t debut = 0, fin = s.size();
  while (debut < fin) {
    const std::size_t n = blanc_a(s, debut);
    if (n == 0) break;
    debut += n;
  }
  // Trimming the end within the remainder keeps the backward search from reaching into the blanks
  // already removed.
  const std::string_view t = s.substr(debut);
  fin = t.size();
  while (fin > 0) {
    const std::size_t n = blanc_avant(t, fin);
    if (n == 0) break;
    fin -= n;
  }
  return std::string(t.substr(0, fin));
}

}  // namespace ulma
