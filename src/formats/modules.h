// Tracker modules (MOD, XM, S3M, IT, MTM): recognised by their signatures, loaded and
// played by the tracker engine, rendered once at 48,000 Hz in 16-bit stereo on the
// thread "ulma-module" into a render the readers share (formats/rendu_partage.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commun/resultat.h"
#include "formats/rendu_partage.h"

namespace ulma {

enum class GenreModule { Mod = 0, Xm = 1, S3m = 2, It = 3, Mtm = 4 };

// "MOD", "XM", "S3M", "IT", "MTM".
std::string_view nom_genre(GenreModule g);
// "ProTracker", "FastTracker 2", "Scream Tracker 3", "Impulse Tracker", "MultiTracker".
std::string_view codec_genre(GenreModule g);

// The module kind of the file at `chemin` by its first 1084 bytes and its extension;
// nothing for a file that is no module or cannot be read.
std::optional<GenreModule> module_genre(const std::string& chemin);

inline constexpr std::uint32_t kFrequenceModule = 48000;
// A song is cut after 30 minutes.
inline constexpr double kDureeMaxModule = 1800;

// One opened module: its render (shared) read from frame 0, the song's name.
struct ModuleOuvert {
  std::unique_ptr<SourceRendu<std::int16_t>> source;
  std::uint64_t images = 0;
  std::optional<std::string> titre;
};

// Opens a module of kind `g`. Errors: "Module {} abîmé : {}", "Module vide : aucune
// ligne à jouer", the MTM converter's, the memory budget's, the file's read error.
Resultat<ModuleOuvert> module_ouvrir(const std::string& chemin, GenreModule g);

// The format facts of a module, for the metadata record and the inspection report.
struct InfoModule {
  GenreModule genre;
  std::uint64_t images = 0;  // at 48,000 Hz
  double duree = 0;
  std::optional<std::string> titre;
  std::uint16_t pistes = 0;  // the module's channel count
};
std::optional<InfoModule> module_infos(const std::string& chemin);

// The renders kept for modules (tests look at it).
ListeRendus<std::int16_t>& rendus_modules();

}  // namespace ulma
