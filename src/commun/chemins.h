// Paths as the page holds them. A name that is not valid UTF-8 reaches the page with
// U+FFFD in place of each bad byte; such a path is mapped back to the file it shows
// when exactly one entry of each folder reads that way.
#pragma once

#include <string>

namespace ulma {

// `affiche` itself when it exists or holds no U+FFFD; otherwise the on-disk path whose
// every component reads as the shown one, when each is unique in its folder; otherwise
// `affiche` unchanged (so the caller's "not found" path runs).
std::string chemin_sur_disque(const std::string& affiche);

}  // namespace ulma
