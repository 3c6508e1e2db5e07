// The Atelier's commands: the track's samples at full rate and the video file the page
// writes its exports to.
#pragma once

#include <span>

#include "commandes/aiguillage.h"

namespace ulma {

std::span<const LigneCommande> commandes_atelier();

}  // namespace ulma
