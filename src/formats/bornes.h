// Declared sizes bounded by the file: patches that shrink every chunk, block and tag size a
// container declares to what the file really holds, so that no library reading it
// through our byte source allocates what a size claims before reading it (a cut download,
// a hostile file). Laid over the reads like the WAV header repair; the file is never written.
#pragma once

#include <vector>

#include "commun/resultat.h"
#include "formats/wav_entete.h"

namespace ulma {

// The patches for RIFF/WAVE, RF64 and BW64 (the RIFF size, top-level chunks, LIST
// entries, the ds64 sizes), AIFF and AIFF-C (the FORM size and its chunks), CAF chunks,
// FLAC metadata blocks, and ID3v2 tags (at the start of the file, ahead of MPEG audio or
// FLAC, or in an "ID3 " chunk). A patched size reaches exactly to the end of the file or
// of its enclosing chunk. Empty for other files or when every size fits. The error is a
// failed length.
Resultat<std::vector<Reparation>> bornes_tailles(FichierLu& fichier);

}  // namespace ulma
