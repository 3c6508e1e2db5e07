// The player's presence on the desktop outside its window, over the session bus: the
// media controls (MPRIS `org.mpris.MediaPlayer2` and `.Player`) and the launcher's
// progress (`com.canonical.Unity.LauncherEntry`). All on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ulma {

// What the desktop shows of a file beyond the page's state: its tags and the path of its
// picture written out as a file (the desktop reads art by address).
struct FicheBureau {
  std::optional<std::string> album;
  std::optional<std::string> artiste;
  std::optional<std::string> image;
};

struct ParametresBureau {
  // The bus name after "org.mpris.MediaPlayer2.": "ulma", or "ulma.instance{pid}" for a
  // build that is not the product's own, so that both can run side by side.
  std::string nom;
  std::string identite;        // shown by the desktop's player list
  std::string fichier_bureau;  // the desktop entry's name, without ".desktop"
  // The page's order for a control ("suivant", "basculer", "t:volume:40"...). Called on
  // the user-interface thread.
  std::function<void(std::string_view)> ordre;
  // The engine's volume now, 0 to 1.
  std::function<double()> volume;
  // A file's tags and picture; called on the user-interface thread once per new track.
  std::function<FicheBureau(const std::string& chemin)> fiche;
};

// Takes the bus name and exports the objects once the session bus answers; without a
// session bus nothing is shown and nothing fails.
void bureau_demarrer(ParametresBureau p);
// A new packed playback word (see coquille/barre.h): status and launcher progress.
void bureau_progression(std::uint32_t mot);
// The current track's name; nothing when no track is loaded.
void bureau_morceau(std::optional<std::string> nom);
// The page's reported state (its JSON text): track, position, duration, volume. The
// desktop hears of a new track, a new duration and a new volume.
void bureau_etat(std::string_view etat);

}  // namespace ulma
