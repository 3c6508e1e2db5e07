// WAV header repair: the patches that make a crash-cut or streamed WAV file show sound
// sizes to the decoder, computed from the file's real length. The file is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// One patch: `valeur`, written on `octets` bytes (1 to 8) in the given byte order, is laid
// over the bytes at `position` whenever they are read.
struct Reparation {
  std::uint64_t position = 0;
  std::uint64_t valeur = 0;
  std::uint8_t octets = 4;
  bool gros_boutiste = false;
};

// What the scan needs of a file: positioned reads and the length. A read answers the
// bytes it got (fewer at the end of the file) or an error.
class FichierLu {
 public:
  virtual ~FichierLu() = default;
  virtual Resultat<std::size_t> lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) = 0;
  virtual Resultat<std::uint64_t> longueur() = 0;
};

// The patches of a RIFF/WAVE file (at most two: the data size, then the RIFF size);
// empty when the file is not RIFF/WAVE or needs none. The error is a failed length.
Resultat<std::vector<Reparation>> wav_reparations(FichierLu& fichier);

// The RIFF size patch for a declared size `r` and a file length `l`.
std::optional<Reparation> reparation_riff(std::uint32_t r, std::uint64_t l);

// True when the 8 bytes at `position` look like a chunk header whose size fits in
// `reste` - 8 bytes.
bool ressemble_bloc(FichierLu& fichier, std::uint64_t position, std::uint64_t reste);

// Lays the patches over `n` bytes read at file offset `position`.
void appliquer_reparations(const std::vector<Reparation>& reparations, std::uint64_t position,
                           std::uint8_t* tampon, std::size_t n);

}  // namespace ulma
