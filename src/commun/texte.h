// Small text helpers shared by the readers of outside input.
#pragma once

#include <string_view>

namespace ulma {

inline char minuscule_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal when only the case of ASCII letters differs.
inline bool egal_sans_casse_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (minuscule_ascii(a[i]) != minuscule_ascii(b[i])) return false;
  }
  return true;
}

// The value of a hexadecimal digit, or -1.
inline int valeur_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace ulma
