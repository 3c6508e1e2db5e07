// The one video file the page writes at a time: created under a clean, free name in the
// videos folder, written in chunks at the positions the muxer gives, then kept or
// deleted; and the folder it goes to, and showing it in the file manager.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "commun/json_sortie.h"
#include "commun/resultat.h"
#include "extraction/travail.h"

namespace ulma {

struct VideoOuverte {
  std::string chemin;
  bool hors_choix = false;
};
void ecrire_json(SortieJson& s, const VideoOuverte& v);

// The largest chunk the page sends in one write, and so how far past the bytes written so
// far a chunk may start: a write can neither leave a huge hole nor fill the disk.
inline constexpr std::uint64_t kMorceauVideoMax = 64ull << 20;

// A file name's base is at most this many bytes, so that " (99999).mp4" (or a process
// number in its place) still fits the 255 bytes of a name.
inline constexpr std::size_t kOctetsNomVideoMax = 255 - 12;

// Every control character (below 32, 127 to 159) and each of \ / : * ? " < > | becomes a
// space; an invalid UTF-8 byte becomes U+FFFD.
std::string filtrer_nom(const std::string& nom);

// The file name's base (without extension) for `nom`: filtered, its words joined by one
// space, at most 120 characters and kOctetsNomVideoMax bytes (cut on a character), no
// trailing spaces or dots; a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9
// before the first dot) gets "Ulma " before it; nothing left gives "Ulma".
std::string base_nom_video(const std::string& nom);

// "Le disque est plein : « {} » n'a pas pu être écrit en entier." for ENOSPC and
// EDQUOT, else "Écriture impossible dans « {} » : {}" with the system's text.
Erreur erreur_ecriture(const std::string& chemin, int code);

// Creates "{base}.mp4" (else "{base} (n).mp4", n from 2 to 99999, else "{base} {pid}.mp4")
// in the chosen videos folder and holds it as the video being written; a video still
// held is deleted first.
Resultat<VideoOuverte> video_ouvrir(const std::optional<std::string>& vers, const std::string& nom);

// `corps`: a u64 little-endian position, then the bytes to write there. The position may
// not pass the bytes written so far by more than kMorceauVideoMax.
Resultat<void> video_ecrire(std::span<const std::uint8_t> corps);

// Flushes and closes the video being written. Kept: its path (a failed flush deletes it
// and is the error). Not kept: deleted. Nothing held: nothing.
Resultat<std::optional<std::string>> video_fermer(bool garder);

// The video being written, if any, deleted (at the window's close).
void video_abandonner();

// `chemin` must be an existing file ending in ".mp4" (any case): opened in its player, or
// shown selected in its folder.
Resultat<void> video_montrer(const std::string& chemin, bool ouvrir);

// The default videos folder, and the chosen one when usable.
Resultat<EtatDossier> video_dossier(const std::optional<std::string>& vers);

}  // namespace ulma
