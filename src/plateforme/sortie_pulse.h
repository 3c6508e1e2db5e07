// The output back end over the PulseAudio client API (also served by pipewire-pulse):
// the device list from the server's sinks (named by their descriptions), the default
// sink, shared float streams with a short buffer, and the loss when a sink goes away.
#pragma once

#include <memory>

#include "moteur/sortie.h"

namespace ulma {

std::shared_ptr<PiloteSortie> pilote_sortie_pulse();

}  // namespace ulma
