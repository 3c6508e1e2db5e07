// The MTM to XM rewrite over arbitrary bytes: it ends, never reads out of the input, and
// every XM it makes carries the header it promises (channels even, at most 32).
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/mtm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  auto r = ulma::mtm_vers_xm(std::span<const std::uint8_t>(donnees, taille));
  if (!r.ok()) return 0;
  const auto& x = *r;
  if (x.size() < 60 + 276) __builtin_trap();
  const unsigned canaux = x[68] | x[69] << 8;
  if (canaux == 0 || canaux > 32 || canaux % 2 != 0) __builtin_trap();
  return 0;
}
