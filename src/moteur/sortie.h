// The engine's view of an audio output, and the contract an output back end implements
// (the PulseAudio one is plateforme/sortie_pulse.*). Nothing here names the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ulma {

// The host's output devices: names each once in listing order, and the default's name.
struct ListeAppareils {
  std::vector<std::string> noms;
  std::optional<std::string> defaut;
};

// What a running stream asks of its owner. Both hooks run on a thread of the output
// library: `rendre` is the real-time path (no lock waited on, no allocation); `perdu`
// is told once when the stream dies under us (device gone, server gone).
class RappelsFlux {
 public:
  virtual ~RappelsFlux() = default;
  // Fills `images` frames of interleaved 32-bit floats in [-1, 1] at the stream's format.
  virtual void rendre(float* sortie, std::size_t images) noexcept = 0;
  // `indisponible`: the device is unplugged, removed or disabled; else `texte` says why.
  virtual void perdu(bool indisponible, const std::string& texte) noexcept = 0;
  // Same thread as `rendre`, before it: true when what `rendre` gives next replaces what
  // the device still holds (a seek, a flush), which the stream then drops unplayed.
  virtual bool rupture() noexcept { return false; }
  // Same thread as `rendre` (or under the lock that orders it), after it: of every frame
  // `rendre` gave so far, the last `images` are not heard yet. A back end that calls it
  // once before the first `rendre` reports the delay of its buffer from then on; one that
  // never calls it has every rendered frame counted heard at once.
  virtual void retard(std::uint64_t images) noexcept { (void)images; }
  // Same thread as `rendre`, after it: what `rendre` gives from now on is silence until
  // the owner plays again (paused, its fade over), so the stream may stop asking.
  virtual bool silencieux() noexcept { return false; }
  // Same thread as `rendre` (or under the lock that orders it): takes a pending rupture
  // now, without rendering; what `rendre` gives next is the new sound.
  virtual void prendre_rupture() noexcept {}
};

// A running stream. Dropping it stops the callbacks before the destructor returns.
class FluxSortie {
 public:
  virtual ~FluxSortie() = default;
  // The owner plays again (engine thread): a stream that stopped asking while its
  // callbacks were silent asks again at once, its sound ahead of the silence the device
  // still holds.
  virtual void reprendre() {}
  // Engine thread, sound wanted; `remplir` fills the owner's ring. When a rupture is
  // pending (a new file, a seek), a stream that would take it only at the device's next
  // request may take it now and let `remplir` write the new sound before that request
  // comes. Otherwise `remplir` alone runs.
  virtual void relancer(const std::function<void()>& remplir) { remplir(); }
};

enum class GenreEchecSortie {
  Indisponible,  // no such device, or it went away while being opened
  AucunServeur,  // no sound server at all
  Format,        // its default format cannot be read
  Construction,  // the stream cannot be built
  Demarrage,     // the stream cannot be started
};

struct EchecSortie {
  GenreEchecSortie genre = GenreEchecSortie::Indisponible;
  std::string texte;  // the library's text
};

struct FluxOuvert {
  std::unique_ptr<FluxSortie> flux;
  std::string nom;  // the device's name ("Sortie par défaut" when it has none)
  std::uint32_t freq = 0;
  std::uint32_t canaux = 0;
};

// Makes the stream's callbacks once the device's format is known (before the stream
// starts). Runs on the caller's thread.
using FabriqueRappels = std::function<std::shared_ptr<RappelsFlux>(std::uint32_t freq, std::uint32_t canaux)>;

// The back end. Called from the engine thread, the probe thread and command workers,
// possibly at once.
class PiloteSortie {
 public:
  virtual ~PiloteSortie() = default;
  virtual ListeAppareils lister() = 0;
  // Opens a shared stream on the device named `appareil` (as `lister` names it), or on
  // the default device when it is absent, at the device's default rate and channels.
  virtual std::optional<FluxOuvert> ouvrir(const std::optional<std::string>& appareil, const FabriqueRappels& fabrique,
                                           EchecSortie& echec) = 0;
  // `changement` is called, on a thread of the back end, whenever a device comes, goes
  // or the default changes (replacing an earlier hook). It must not block. Back ends
  // without notifications never call it; the engine's probe rhythm still follows them.
  // Returns whether this back end calls it: the engine then probes on its calls and on a
  // slow rhythm only.
  virtual bool surveiller(std::function<void()> changement) {
    (void)changement;
    return false;
  }
  // Makes ready what opening the default device needs (the connection to the sound
  // server, a stream on that device kept silent and idle), so that the first `ouvrir`
  // does not wait for it. What it prepares does no work until it is opened; a device
  // that changed meanwhile is opened afresh. Back ends without anything to prepare
  // ignore it.
  virtual void preparer() {}
};

// The system's output back end (one per process).
std::shared_ptr<PiloteSortie> pilote_sortie_systeme();

}  // namespace ulma
