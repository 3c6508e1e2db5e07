// Standard MIDI files, read by our own parser: the MIDI data (bare, or inside a RIFF
// "RMID" file), the header, every track's events with the tempo map that gives the
// song's length, and the title. Pure: bytes in, facts out; never allocates by what a
// delta time claims.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

struct MidiAnalyse {
  std::optional<std::string> titre;
  std::span<const std::uint8_t> donnees;  // the MIDI data inside the given bytes
  double duree = 0;                       // seconds, by the tempo map
  std::uint16_t type = 0;
  std::uint16_t pistes = 0;
  bool rmi = false;
  // Offsets in `donnees` of the channel events' data bytes that have their top bit set:
  // players read data bytes as 7 bits, so a renderer masks these.
  std::vector<std::size_t> octets_hauts;
};

// Errors: "Pas un fichier MIDI", "RMI sans MIDI dans son bloc data", "MIDI abîmé :
// en-tête trop court", "MIDI à division SMPTE : non pris en charge", "MIDI abîmé : {}".
Resultat<MidiAnalyse> midi_analyser(std::span<const std::uint8_t> octets);

}  // namespace ulma
