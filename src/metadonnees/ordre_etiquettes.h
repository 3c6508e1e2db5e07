// The order a file holds its tag fields in. The tag library gives Vorbis comments, APE
// items, MP4 atoms and RIFF INFO fields sorted by key; these walks read the keys in the
// file's own order, bounded, so that a family can be laid out as the file has it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "metadonnees/chunks.h"
#include "metadonnees/fiche_detaillee.h"

namespace ulma {

// The keys of a Vorbis comment block (vendor length, vendor, count, "KEY=value" entries),
// without any packet magic before it; empty when the block is cut or malformed at its
// start.
std::vector<std::string> cles_commentaire_vorbis(std::span<const std::uint8_t> bloc);
// The keys of a native FLAC file's comment block (after an ID3v2 tag, if any).
std::vector<std::string> cles_vorbis_flac(FichierInspecte& f, std::uint64_t debut);
// The keys of the APEv2 tag at the end of the file (before an ID3v1 tag, if any).
std::vector<std::string> cles_ape(FichierInspecte& f);
// The keys of an MP4 file's `moov/udta/meta/ilst` atoms, as the tag library names them:
// the four bytes read as Latin-1, "----:mean:name" for free-form atoms.
std::vector<std::string> cles_ilst(FichierInspecte& f);

// Lays the family's fields out in the order of `ordre` (keys compared without case, by
// their first place there); fields whose key is not there keep their order, after them.
void ordonner_champs(FamilleEtiquettes& famille, const std::vector<std::string>& ordre);

}  // namespace ulma
