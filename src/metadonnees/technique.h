// The technical values of one file as the decoder choice reads them from its headers (no
// audio decoded beyond what stream probing needs), and the reader's tags.
// Private to the metadata service. The file is read through `lire_infos`, so its
// declared sizes are bounded like the engine's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/decodage.h"

namespace ulma {

struct TechniqueLue {
  std::optional<double> duree;  // seconds, > 0
  std::optional<std::uint32_t> frequence;
  std::optional<std::uint8_t> canaux;
  std::optional<std::uint8_t> resolution;
  std::optional<std::uint32_t> debit;  // kbit/s
  // The container's tags then the audio track's, raw keys as the library gives them.
  std::vector<std::pair<std::string, std::string>> etiquettes;
  // The facts, when the file is one whose format the program reads itself
  // (`reconnaitre_format`).
  std::optional<InfoFormat> propres;
};

// Nothing when the library cannot open the file or finds no audio track.
std::optional<TechniqueLue> lire_technique(const std::string& chemin);

}  // namespace ulma
