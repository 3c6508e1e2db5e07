// The labels of the user's keyboard layout for physical keys, as the page's keyboard
// events name them ("KeyQ"): what the web view cannot tell the page by itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ulma {

// The letter keys of the main block ("KeyA" … "KeyZ"), each with the character its key
// types without a modifier in the first group of the current layout, upper-cased; a key
// that types no single visible character is left out. `affichage`: a display to open
// for this reading (its keymap then read fresh); none: the default display of the
// running shell (user-interface thread only). Empty when no display answers.
std::vector<std::pair<std::string, std::string>> etiquettes_clavier(const char* affichage = nullptr);

}  // namespace ulma
