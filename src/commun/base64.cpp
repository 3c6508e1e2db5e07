/*
 * Converts bytes to padded base64 text and back, with no shared state. Both directions pass
 * through one 24-bit number: three bytes packed high to low are read as four 6-bit indices, and
 * the decoder reverses this. The decoder gives up on the first bad character, so a caller gets the
 * whole result or nothing.
 */
#include "commun/base64.h"

namespace ulma {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valeur(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encoder(std::span<const std::uint8_t> o) {
  std::string s;
  s.reserve((o.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= o.size(); i += 3) {
    const std::uint32_t v = (o[i] << 16) | (o[i + 1] << 8) | o[i + 2];
    s.push_back(kAlphabet[(v >> 18) & 63]);
    s.push_back(kAlphabet[(v >> 12) & 63]);
    s.push_back(kAlphabet[(v >> 6) & 63]);
    s.push_back(kAlphabet[v & 63]);
  }
  const std::size_t reste = o.size() - i;
  if (reste > 0) {
    // One or two bytes remain and are packed as if zeros followed. For 0x4D 0x61, v is 0x4D6100,
    // whose first three indices 19, 22 and 4 give "TWE=".
    std::uint32_t v = o[i] << 16;
    if (reste == 2) v |= o[i + 1] << 8;
    s.push_back(kAlphabet[(v >> 18) & 63]);
    s.push_back(kAlphabet[(v >> 12) & 63]);
    s.push_back(reste == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    s.push_back('=');
  }
  return s;
}

std::optional<std::vector<std::uint8_t>> base64_decoder(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> o;
  o.reserve(t.size() / 4 * 3);
  for (std::size_t i = 0; i < t.size(); i += 4) {
    int v[4];
    int remplissage = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t[i + k];
      // Padding is accepted only in the last two places of the final group; once it has begun,
      // another character is refused, so "TW=E" fails.
      if (c == '=' && i + 4 == t.size() && k >= 2) {
        v[k] = 0;
        ++remplissage;
        continue;
      }
      if (remplissage > 0) return std::nullopt;
      v[k] = valeur(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t x = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    o.push_back(static_cast<std::uint8_t>(x >> 16));
    if (remplissage < 2) o.push_back(static_cast<std::uint8_t>(x >> 8));
    if (remplissage < 1) o.push_back(static_cast<std::uint8_t>(x));
  }
  return o;
}

}  // namespace ulma
