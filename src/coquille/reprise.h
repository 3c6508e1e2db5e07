// The resume state: one opaque JSON text of the page, kept in "reprise.json" of the local
// data folder, replaced whole through a temporary file and a rename.
#pragma once

#include <optional>
#include <string>

#include "commun/resultat.h"

namespace ulma {

inline constexpr std::size_t kLimiteReprise = 262144;  // bytes of UTF-8 text

// The stored text as it was written, or nothing (missing, unreadable, not UTF-8, not JSON).
std::optional<std::string> reprise_lire(const std::string& dossier);

// Checks the size and that the text is JSON, then replaces the file. Concurrent writes,
// of this process or of others on the same folder, each go through a temporary file of
// their own, so the file always holds one whole text; temporary files of writers that
// were killed are removed.
Resultat<void> reprise_ecrire(const std::string& dossier, const std::string& etat);

}  // namespace ulma
