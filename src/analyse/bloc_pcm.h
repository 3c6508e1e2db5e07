// `BlocPcm`, the decoded sound the page fetches in byte slices (little-endian, 16 + 4n
// bytes): u32 rate of the planes, u32 channel count of the source, u32 n frames per
// plane, f32 scale, then n i16 of plane 0 and n i16 of plane 1. A plane value v stands for
// the sample v × scale; scale = max(1, peak) / 32767, so louder material is scaled down,
// never clipped. One writer and one single-entry cache for every command that serves it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

// The blob of two planes of equal length. The peak is the largest absolute finite value
// of both; a non-finite sample becomes 0.
Octets ecrire_bloc_pcm(std::uint32_t freq, std::uint32_t canaux, std::span<const float> plan0,
                       std::span<const float> plan1);

// Bytes [min(debut, L), min(L, debut + max(taille, 1))) of a blob of L bytes.
Octets tranche_bloc(const Octets& bloc, std::uint64_t debut, std::uint64_t taille);

// One blob kept process-wide under its lock, by key (a path's bytes, or a path with a
// range). The lock is held only to look up, replace or drop the entry, never while
// making a blob.
class CacheBloc {
 public:
  using Fabrique = std::function<Resultat<Octets>()>;
  // The slice of the blob of `cle`, made with `fabriquer` when another key (or none) is
  // held; the slice that reaches the blob's end drops the entry if it is still this one.
  Resultat<Octets> tranche(const std::string& cle, std::uint64_t debut, std::uint64_t taille,
                           const Fabrique& fabriquer);
  // Whether the entry holds `cle` now.
  bool tient(const std::string& cle) const;

 private:
  mutable std::mutex verrou_;
  std::string cle_;                      // under verrou_
  std::shared_ptr<const Octets> bloc_;   // under verrou_
};

}  // namespace ulma
