// Which files the program lists, serves, plays and converts: decided by the extension
// alone, never by touching the disk.
#pragma once

#include <array>
#include <string_view>

namespace ulma {

// The 45 accepted extensions, lower case, in their reference order.
inline constexpr std::array<std::string_view, 45> kExtensionsAudio{
    "wav",  "mp3", "flac", "ogg", "oga", "opus", "m4a", "aac", "aif", "aiff", "webm", "wma",
    "mp4",  "caf", "mid",  "midi", "kar", "rmi", "dsf", "dff", "mogg", "mod", "xm",  "s3m",
    "it",   "mtm", "au",   "snd", "voc", "w64", "mp2", "mpa", "aifc", "mka", "mkv", "m4b",
    "mov",  "m4v", "3gp",  "3g2", "wmv", "asf", "avi", "ac3", "ec3"};

// True when the last component of `chemin` has an extension (after its last '.') that,
// lower-cased in ASCII, is one of the 45. A name starting with its only '.' (".flac")
// has no extension.
bool est_audio(std::string_view chemin);

// The extension of the last component, as written (empty when there is none).
std::string_view extension(std::string_view chemin);

}  // namespace ulma
