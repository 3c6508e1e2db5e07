// The SoundFont in force for MIDI files: the bank set in the page's settings; else the
// first ".sf2" of the folder "SoundFont" beside the program; else the bank built into
// the program (FluidR3 Mono GM, linked in at build time). One lock guards the setting
// and the cache of the last loaded file bank; the built-in bank is made once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commun/resultat.h"

namespace ulma {

// The built-in bank's facts, as the page and the About box show them.
inline constexpr const char* kNomSoundFontIntegree = "FluidR3 Mono GM";
inline constexpr const char* kEtiquetteSoundFontIntegree =
    "FluidR3 Mono GM v2.315 · Frank Wen, Michael Cowgill (MIT)";
inline constexpr std::uint64_t kOctetsSoundFontIntegree = 23614353;

// A bank loaded and checked: its bytes (shared, never copied per synthesizer), its
// preset count, and the key text that names it in render keys.
struct BanqueSoundFont {
  std::shared_ptr<const std::vector<std::uint8_t>> possede;  // empty for the built-in bank
  const std::uint8_t* octets = nullptr;
  std::size_t taille = 0;
  int presets = 0;
};
struct SoundFontEnForce {
  std::shared_ptr<const BanqueSoundFont> banque;
  std::string cle;  // "integree|{label}" or "{path}|{size}|{mtime}"
};

// The bank in force, loaded (cached while the file keeps its size and time), or the
// French reason it cannot be used.
Resultat<SoundFontEnForce> soundfont_charger();

// What the page shows of the bank in force (the reply of `midi_soundfont_etat` and
// `midi_soundfont_regler`).
struct EtatSoundFont {
  std::optional<std::string> chemin;
  std::optional<std::string> nom;
  std::uint64_t octets = 0;
  std::uint64_t presets = 0;
  std::string source;  // "reglage", "exe" or "integree"
  std::optional<std::string> erreur;
  std::optional<std::string> dossier;
};
EtatSoundFont soundfont_resoudre();
class SortieJson;
void ecrire_json(SortieJson& s, const EtatSoundFont& e);

// Sets (or clears, also for an empty or blank path) the chosen bank; the cached bank is
// dropped in every case. Answers whether the setting changed.
bool soundfont_regler(std::optional<std::string> chemin);
// What the program does when the setting changed (the loudness service forgets its MIDI
// measurements); set once at start-up, run by the setting command.
void apres_changement_soundfont(std::function<void()> rappel);
void signaler_changement_soundfont();

// The folder "SoundFont" beside the program file, and its first ".sf2" (any letter
// case, by path order, no sub-folders).
std::optional<std::string> dossier_soundfont();
std::optional<std::string> soundfont_du_dossier();
// Tests put the folder elsewhere (an empty value restores the program's).
void fixer_dossier_soundfont(std::optional<std::string> dossier);

// The built-in bank, made on first need.
Resultat<std::shared_ptr<const BanqueSoundFont>> soundfont_integree();

// The preset count of a SoundFont image by its "phdr" chunk (0 when none is found).
int presets_phdr(const std::uint8_t* octets, std::size_t taille);

}  // namespace ulma
