// The argument records of the extraction's commands, read from a JSON value (the detail
// text on failure, not yet wrapped by the request's reader).
#pragma once

#include <cstdint>

#include "commandes/arguments.h"
#include "commun/resultat.h"

namespace ulma {

// The WAV output asked for an extract, a slice or a converted transfer.
struct Options {
  std::uint32_t freq = 48000;
  std::uint16_t bits = 24;
  bool mono = false;
  double vitesse = 1.0;
};

// The page's own audio format, for a recording of what it plays.
struct FormatPage {
  std::uint32_t freq = 0;
  std::uint16_t canaux = 0;
};

namespace lecture_json {
Resultat<Options> options(const Json& v);
Resultat<FormatPage> format_page(const Json& v);
}  // namespace lecture_json

}  // namespace ulma
