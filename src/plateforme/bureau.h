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
};

// Takes the bus name and exports the objects once the session bus answers; without a
// session bus nothing is shown and nothing fails.
void bureau_demarrer(ParametresBureau p);
// A new packed playback word (see coquille/barre.h): status and launcher progress.
void bureau_progression(std::uint32_t mot);
// The current track's name; nothing when no track is loaded.
void bureau_morceau(std::optional<std::string> nom);

}  // namespace ulma
