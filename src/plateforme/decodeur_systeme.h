// The system's media framework as the decoder of last resort: the first audio stream of
// a file decoded to interleaved 32-bit float frames at the stream's own rate, with
// frame-exact seeks. The framework is started on the first opening.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// The native stream as the framework describes it, for the codec's name.
struct FluxNatif {
  std::string type;   // media type of the encoded stream: "audio/x-wma", "audio/x-ac3"...
  int version = 0;    // "wmaversion", or "mpegversion"
  int couche = 0;     // "layer" of MPEG audio
  std::string format; // "format" of raw or ADPCM audio
};

// One opened stream. Used by one thread at a time.
class FluxSysteme {
 public:
  virtual ~FluxSysteme() = default;
  // Appends at most `n` frames to `tampon`; 0 only at the end. Errors: "Décodeur du
  // système : lecture interrompue", "Décodeur du système : le format change en cours de
  // fichier".
  virtual Resultat<std::size_t> lire(std::vector<float>& tampon, std::size_t n) = 0;
  // Moves to frame `f`, counted as a linear decode from the start counts them. Answers `f`.
  virtual Resultat<std::uint64_t> aller(std::uint64_t f) = 0;
};

struct OuvertureSysteme {
  std::unique_ptr<FluxSysteme> flux;
  std::uint32_t freq = 0;
  std::uint32_t canaux = 0;
  std::uint64_t masque = 0;  // the framework's own layout, in WAVE speaker bits; 0 when none
  std::uint64_t images = 0;
  FluxNatif natif;
};

// Opens the first audio stream of `chemin`. The error is a French text for the caller
// only (the decoder choice shows its own).
Resultat<OuvertureSysteme> systeme_ouvrir(const std::string& chemin);

}  // namespace ulma
