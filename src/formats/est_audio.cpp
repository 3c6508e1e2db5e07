#include "formats/est_audio.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ulma {

std::string_view extension(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  const std::string_view nom = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  const auto point = nom.rfind('.');
  if (point == std::string_view::npos || point == 0) return {};
  return nom.substr(point + 1);
}

namespace {

// An extension of one to four bytes, lower-cased in ASCII, as one number: its bytes in
// the low 32 bits and its length above them, so that "mp3" and "mp3\0" differ.
constexpr std::uint64_t cle_extension(std::string_view e) {
  std::uint64_t v = static_cast<std::uint64_t>(e.size()) << 32;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const char c = e[i];
    const char b = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b)) << (8 * i);
  }
  return v;
}

// Sorted, for a binary search.
constexpr auto kClesAudio = [] {
  std::array<std::uint64_t, kExtensionsAudio.size()> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = cle_extension(kExtensionsAudio[i]);
  std::sort(t.begin(), t.end());
  return t;
}();

}  // namespace

// The listing and the metadata scan ask this of every file: the last '.' is looked for
// among the last five bytes only, as a longer extension is never audio.
bool est_audio(std::string_view chemin) {
  const std::size_t n = chemin.size();
  const std::size_t limite = n > 5 ? n - 5 : 0;
  std::size_t point = n;
  for (std::size_t i = n; i > limite; --i) {
    const char c = chemin[i - 1];
    if (c == '.') {
      point = i - 1;
      break;
    }
    if (c == '/') return false;
  }
  if (point == n || point + 1 == n) return false;
  if (point == 0 || chemin[point - 1] == '/') return false;  // a name starting with its only '.'
  return std::binary_search(kClesAudio.begin(), kClesAudio.end(), cle_extension(chemin.substr(point + 1)));
}

}  // namespace ulma
