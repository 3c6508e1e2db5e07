// Recording what is heard into a 32-bit float WAV: the engine's output through the
// recording tap, drained by the writer thread "ulma-enregistrement", or the samples the
// page sends. One recording at a time, in a process-wide slot.
#pragma once

#include <span>
#include <string>

#include "commandes/aiguillage.h"

namespace ulma {

// Every character file names refuse elsewhere (\ / : * ? " < > |, controls, U+007F to
// U+009F) as "-", trailing dots and spaces removed, at most 120 characters; empty:
// "Enregistrement".
std::string nom_enregistrement(const std::string& nom);

// Finishes a recording still running (the program is ending): its header rewritten.
void enregistrement_finir_en_cours() noexcept;

std::span<const LigneCommande> commandes_enregistrement();

}  // namespace ulma
