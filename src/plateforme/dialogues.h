// The desktop's file and folder pickers. Call on the user-interface thread only: each
// runs modally (its own main-loop turn) and returns when the user closes it. The owner
// is the given window when it still has its native window; otherwise (no window, or its
// native window is gone) the dialog opens without an owner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulma {

class Fenetre;

// Several audio files, filter "Audio" over the 45 audio extensions in any letter case.
// An empty title leaves the dialog's own; an empty start folder leaves the system's
// place (so does a start folder that no longer exists). Cancel gives the empty list.
std::vector<std::string> choisir_fichiers_audio(Fenetre* proprietaire, const std::string& titre,
                                                const std::string& depart);

// One folder; cancel gives nothing.
std::optional<std::string> choisir_dossier(Fenetre* proprietaire, const std::string& titre,
                                           const std::string& depart);

// One SoundFont file, filter "SoundFont (*.sf2)" in any letter case; cancel gives nothing.
std::optional<std::string> choisir_soundfont(Fenetre* proprietaire, const std::string& titre);

// The dialog's filter pattern for one extension in every letter case: "mp3" → "*.[mM][pP]3".
std::string motif_toutes_casses(std::string_view extension);

}  // namespace ulma
