// The one walk over the chunks of RIFF-family (RIFF, RF64, BW64 and their LIST entries),
// IFF (AIFF, AIFF-C) and CAF files, with one set of limits, for every reader of their
// headers: the decoders' own readers, the size bounds, the metadata and the inspection
// report. It reads chunk headers only; what a body means is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace ulma {

enum class FamilleBlocs : std::uint8_t {
  Riff,  // 4-byte id, 32-bit little-endian size, bodies padded to an even length
  Iff,   // 4-byte id, 32-bit big-endian size, bodies padded to an even length
  Caf,   // 4-byte type, signed 64-bit big-endian size, no padding; a negative size runs to the end
};

// The chunks one walk reads at most: past them a file is damaged or built to stall its
// readers. A full walk (size bounds, our own readers, the inspection report) reads 4096;
// the metadata record looks for a few descriptive chunks near the start (256); the repair
// of a cut WAV file looks for its data chunk among the first 64.
inline constexpr int kBlocsParcourusMax = 4096;
inline constexpr int kBlocsFicheMax = 256;
inline constexpr int kBlocsReparationMax = 64;

struct BlocVu {
  std::uint8_t id[4] = {};
  std::uint64_t position = 0;  // of the header
  std::uint64_t corps = 0;     // first byte of the body
  std::uint64_t declare = 0;   // the body's declared size; for a CAF size below 0, `reste`
  std::uint64_t reste = 0;     // bytes from the body to the end of the walk
  bool jusqu_a_la_fin = false; // a CAF size below 0

  bool est(std::string_view nom) const;
  // The declared body bounded by the end of the walk.
  std::uint64_t present() const { return declare < reste ? declare : reste; }
  bool tronque() const { return declare > reste; }
};

class ParcoursBlocs {
 public:
  // Up to `n` bytes at `position`; fewer at the end of the file or on a read error.
  using Lecture = std::function<std::size_t(std::uint64_t position, std::uint8_t* tampon, std::size_t n)>;

  // The chunks of [debut, fin), at most `max` of them.
  ParcoursBlocs(FamilleBlocs famille, std::uint64_t debut, std::uint64_t fin, Lecture lire,
                int max = kBlocsParcourusMax)
      : famille_(famille), position_(debut), fin_(fin), lire_(std::move(lire)), max_(max) {}

  // The next chunk's header. Nothing when fewer bytes than a header remain before the end,
  // when the header cannot be read, or after `max` chunks (then `limite()`).
  std::optional<BlocVu> suivant();
  // The next header is read at `position` instead of after the last chunk's padded body: a
  // size given elsewhere (RF64's ds64) or a pad byte left out by its writer.
  void reprendre_a(std::uint64_t position) { position_ = position; }
  // Where the chunk after `b` starts by its declared size and padding (saturated).
  std::uint64_t apres(const BlocVu& b) const;
  // True when the walk stopped at its chunk limit with chunks left to read.
  bool limite() const { return limite_; }
  std::size_t taille_entete() const { return famille_ == FamilleBlocs::Caf ? 12 : 8; }

 private:
  FamilleBlocs famille_;
  std::uint64_t position_;
  std::uint64_t fin_;
  Lecture lire_;
  int max_;
  int lus_ = 0;
  bool limite_ = false;
};

}  // namespace ulma
