// The picture a file carries in its tags (the front cover when it says which), as its
// bytes and media type: ID3v2 (MP3, WAV, AIFF), FLAC and Ogg picture blocks, MP4 "covr".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ulma {

struct Pochette {
  std::string type;  // "image/jpeg", "image/png"…; from the bytes when the tag gives none
  std::vector<unsigned char> octets;
};

// None for a file without a picture, an unreadable file or one TagLib does not open.
std::optional<Pochette> lire_pochette(const std::string& chemin);

// ".jpg", ".png", ".gif", ".webp", ".bmp"; ".img" for another type.
std::string extension_pochette(const Pochette& p);

}  // namespace ulma
