// MIDI files (".mid", ".midi", ".kar", RIFF ".rmi"): analysed by our parser, rendered
// with the SoundFont in force on the thread "ulma-midi", at 44,100 Hz stereo, plus a
// tail of 1.5 s, into a render shared per (file content, SoundFont). At most 3 idle
// renders are kept; a song is cut after 30 minutes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "commun/resultat.h"
#include "formats/rendu_partage.h"
#include "formats/synthese.h"

namespace ulma {

// The sound that still rings after the last event, and the longest song rendered.
inline constexpr double kQueueMidi = 1.5;
inline constexpr double kDureeMaxMidi = 1800;

// Frames of a song of `duree` seconds: round((min(duree, 30 min) + 1.5) × 44,100).
std::uint64_t images_midi(double duree);

struct MidiOuvert {
  std::unique_ptr<SourceRendu<float>> source;
  std::uint64_t images = 0;
  std::optional<std::string> titre;
};

// Opens the MIDI or RMI file held in `octets`. Errors: those of `midi_analyser`, of the
// SoundFont in force, "Synthétiseur : {}", "Rendu MIDI : {}", the memory budget's.
Resultat<MidiOuvert> midi_ouvrir(std::span<const std::uint8_t> octets);

// The format facts of a MIDI file, for the metadata record and the inspection report.
struct InfoMidi {
  std::uint64_t images = 0;  // at 44,100 Hz, tail included
  double duree = 0;
  std::optional<std::string> titre;
  std::uint16_t type = 0;
  std::uint16_t pistes = 0;
  bool rmi = false;
};
std::optional<InfoMidi> midi_infos(const std::string& chemin);

// The renders kept for MIDI files (tests look at it).
ListeRendus<float>& rendus_midi();

}  // namespace ulma
