// MultiTracker (MTM) modules rewritten as FastTracker 2 (XM) modules in memory, so the
// tracker engine plays them as XM. Pure: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// The XM image of an MTM file. Errors: "Pas un MTM", "MTM tronqué".
Resultat<std::vector<std::uint8_t>> mtm_vers_xm(std::span<const std::uint8_t> mtm);

}  // namespace ulma
