// Positioned, buffered reads over a byte source, and the byte-order helpers of the
// container readers. Private to the formats subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/source.h"

namespace ulma {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le24(const std::uint8_t* p) { return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16; }
inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

// Reads at absolute positions through a 64 KiB window, so that header walks of many small
// reads touch the file in large pieces. Reads larger than the window go straight to the
// source. Owns nothing: the source outlives it, and nothing else moves the source meanwhile.
class LecteurOctets {
 public:
  explicit LecteurOctets(SourceOctets& source) : source_(source) {}
  // Up to `n` bytes at `position` (fewer only at the end of the source).
  Resultat<std::size_t> lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n);
  // True when all `n` bytes were there.
  Resultat<bool> lire_exact(std::uint64_t position, std::uint8_t* tampon, std::size_t n);
  // The source's length, measured once.
  Resultat<std::uint64_t> longueur();

 private:
  static constexpr std::size_t kFenetre = 64 * 1024;
  SourceOctets& source_;
  std::vector<std::uint8_t> fenetre_;
  std::uint64_t debut_ = 0;  // file offset of `fenetre_[0]`
  bool longueur_connue_ = false;
  std::uint64_t longueur_ = 0;
};

// Reads `n` bytes at `position` straight from the source, as many as it holds.
Resultat<std::size_t> lire_directement(SourceOctets& source, std::uint64_t position, std::uint8_t* tampon,
                                       std::size_t n);

}  // namespace ulma
