// The desktop launcher of the program: one ".desktop" entry in the user's applications
// folder, so that the desktop names the window, shows its icon and offers it for audio
// files. Written once, never over an entry that is already there (the user's own or an
// earlier one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ulma {

enum class EtatLanceur { Ecrit, Present, Refuse, Echec };

// The entry's text for `executable` (an absolute path), or nothing when the path cannot be
// written in an Exec line (not absolute, or a control character such as a line break).
std::optional<std::string> texte_lanceur(std::string_view executable);

// Writes `dossier`/`identifiant`.desktop (creating `dossier`) through a temporary file of
// that folder linked to its final name, so the entry appears whole or not at all and an
// existing one is never replaced: Present then. Refuse: no text for that executable.
EtatLanceur installer_lanceur(const std::string& dossier, std::string_view identifiant, std::string_view executable);

// Once per process, from the page's first remote-control sync of the product's own build:
// $XDG_DATA_HOME/applications/<application id>.desktop for `executable`.
void installer_lanceur_une_fois(std::string_view executable);

}  // namespace ulma
