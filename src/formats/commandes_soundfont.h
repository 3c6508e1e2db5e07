// The SoundFont commands: midi_soundfont_choisir (the desktop's open dialog),
// midi_soundfont_etat, midi_soundfont_regler.
#pragma once

#include <span>

#include "commandes/aiguillage.h"
#include "formats/soundfont.h"

namespace ulma {

std::span<const LigneCommande> commandes_soundfont();

}  // namespace ulma
