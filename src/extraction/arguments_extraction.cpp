/*
 * Reads the two argument records from JSON through tables that pair each key with a reader for its
 * member. Which rates, widths and speeds are accepted is decided later, by options_valides and by
 * the start of a recording.
 */
#include "extraction/arguments_extraction.h"

#include <array>

namespace ulma {
namespace lecture_json {

Resultat<Options> options(const Json& v) {
  static const std::array<Champ<Options, 4>, 4> champs{{
      {"freq", [](const Json& j, Options& o) { return ranger(j, &Options::freq, o, u32); }},
      {"bits", [](const Json& j, Options& o) { return ranger(j, &Options::bits, o, u16); }},
      {"mono", [](const Json& j, Options& o) { return ranger(j, &Options::mono, o, drapeau); }},
      {"vitesse", [](const Json& j, Options& o) { return ranger(j, &Options::vitesse, o, nombre); }},
  }};
  // The record passed last brings the defaults: 48000 Hz, 24 bits, stereo, speed 1. The 4 in the
  // types must follow the number of rows.
  return lire_record<Options, 4>(v, "Options", champs, 0, Options{});
}

Resultat<FormatPage> format_page(const Json& v) {
  static const std::array<Champ<FormatPage, 2>, 2> champs{{
      {"freq", [](const Json& j, FormatPage& f) { return ranger(j, &FormatPage::freq, f, u32); }},
      {"canaux", [](const Json& j, FormatPage& f) { return ranger(j, &FormatPage::canaux, f, u16); }},
  }};
  return lire_record<FormatPage, 2>(v, "FormatPage", champs, 2, FormatPage{});
}

}  // namespace lecture_json
}  // namespace ulma
