// MIDI input ports: listing them by name and opening one with a callback that receives
// each message's bytes on the library's own thread. The system's ports are the ALSA
// sequencer's (through RtMidi); the tests put a fake in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// An open input port; destroying it closes it.
class EntreeMidi {
 public:
  virtual ~EntreeMidi() = default;
};

using RecuMidi = std::function<void(std::span<const std::uint8_t>)>;

class PortsMidi {
 public:
  virtual ~PortsMidi() = default;
  // The input ports' names, in the system's order, or the system's error text.
  virtual Resultat<std::vector<std::string>> lister() = 0;
  // Opens the port of that name under the client name "ulma-entree".
  virtual Resultat<std::unique_ptr<EntreeMidi>> ouvrir(const std::string& nom, RecuMidi recu) = 0;
};

std::unique_ptr<PortsMidi> ports_midi_systeme();

}  // namespace ulma
