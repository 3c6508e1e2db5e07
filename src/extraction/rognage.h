// Trimming a file to its selected passage, as a new WAV "{stem} (rogné)": a PCM or float
// WAV is copied byte for byte with its own fmt chunk; any other source is decoded at its
// own rate, channels and depth.
#pragma once

#include <string>

#include "commun/resultat.h"
#include "extraction/plage.h"

namespace ulma {

// Into `dossier`, under a name created exclusively. The partial file is removed on error.
Resultat<FichierExtrait> rogner(const std::string& source, double debut, double fin, const std::string& dossier);

}  // namespace ulma
