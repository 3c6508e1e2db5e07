// The registry's entries for the songs we render (tracker modules, MIDI and RMI files)
// and for the system decoder of last resort.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/lecteur.h"

namespace ulma {

// A tracker module, told by its path (signature and extension): its answer is final.
bool chemin_module(std::string_view chemin);
OuvertureLecteur module_entree(ContexteOuverture& c);

// "MThd", and RIFF files of form "RMID".
bool tete_midi(std::span<const std::uint8_t> tete);
bool tete_rmi(std::span<const std::uint8_t> tete);
OuvertureLecteur midi_entree(ContexteOuverture& c);

// The system decoder, by path.
OuvertureLecteur systeme_entree(ContexteOuverture& c);

}  // namespace ulma
