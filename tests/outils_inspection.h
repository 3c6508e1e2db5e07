// Byte generators of the inspection tests: WAVE (RIFF, RF64), AIFF/AIFC and CAF files
// chunk by chunk, ID3v2 and APE tags, so that each test states the bytes it inspects.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ulma::essai {

using Octets = std::string;

// The integer writers append to the buffer they are given, and their shifts make the byte order
// independent of the host. The other builders return new strings, composed from the inside out:
// bodies go into chunks, and joined chunks into a file header, because sizes are taken from
// finished bytes.
inline void le16(Octets& o, std::uint16_t v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>(v >> 8);
}
inline void le32(Octets& o, std::uint32_t v) {
  le16(o, static_cast<std::uint16_t>(v & 0xFFFF));
  le16(o, static_cast<std::uint16_t>(v >> 16));
}
inline void le64(Octets& o, std::uint64_t v) {
  le32(o, static_cast<std::uint32_t>(v));
  le32(o, static_cast<std::uint32_t>(v >> 32));
}
inline void be16(Octets& o, std::uint16_t v) {
  o += static_cast<char>(v >> 8);
  o += static_cast<char>(v & 0xFF);
}
inline void be32(Octets& o, std::uint32_t v) {
  be16(o, static_cast<std::uint16_t>(v >> 16));
  be16(o, static_cast<std::uint16_t>(v & 0xFFFF));
}
inline void be64(Octets& o, std::uint64_t v) {
  be32(o, static_cast<std::uint32_t>(v >> 32));
  be32(o, static_cast<std::uint32_t>(v));
}
// A fixed-width text field, zero-padded.
inline void champ(Octets& o, const std::string& texte, std::size_t largeur) {
  // A longer text is cut to the width and then has no zero at its end.
  Octets t = texte.substr(0, largeur);
  t.resize(largeur, '\0');
  o += t;
}

// One little-endian chunk: id, 32-bit size (the body's, unless given), body, pad byte.
inline Octets bloc_le(const std::string& id, const Octets& corps, bool remplir = true) {
  Octets o = id;
  le32(o, static_cast<std::uint32_t>(corps.size()));
  o += corps;
  // The pad byte is not counted in the size: a 3-byte body declares 3 and the chunk takes 12
  // bytes. Without it, the next chunk starts at an odd offset.
  if (remplir && (corps.size() & 1)) o += '\0';
  return o;
}
inline Octets bloc_be(const std::string& id, const Octets& corps) {
  Octets o = id;
  be32(o, static_cast<std::uint32_t>(corps.size()));
  o += corps;
  if (corps.size() & 1) o += '\0';
  return o;
}

inline Octets riff(const Octets& blocs, const std::string& tete = "RIFF") {
  Octets o = tete;
  // Counts the form type and the chunks, not the 8 bytes before them; another head gets the same
  // 32-bit size and no extra chunk.
  le32(o, static_cast<std::uint32_t>(4 + blocs.size()));
  return o + "WAVE" + blocs;
}

// A plain PCM "fmt " body.
inline Octets fmt_pcm(std::uint16_t canaux, std::uint32_t freq, std::uint16_t bits, std::uint16_t code = 1) {
  Octets o;
  le16(o, code);
  le16(o, canaux);
  le32(o, freq);
  // Bits round up to whole bytes: 20-bit stereo at 44100 Hz gives 6 bytes per frame and 264600 per
  // second.
  le32(o, freq * canaux * ((bits + 7) / 8));
  le16(o, static_cast<std::uint16_t>(canaux * ((bits + 7) / 8)));
  le16(o, bits);
  return o;
}

inline Octets aiff(const Octets& blocs, const std::string& forme = "AIFF") {
  Octets o = "FORM";
  be32(o, static_cast<std::uint32_t>(4 + blocs.size()));
  return o + forme + blocs;
}

// 80-bit extended float of a whole sample rate.
inline Octets etendu(std::uint32_t freq) {
  Octets o;
  // Finds the highest set bit, the unbiased exponent: 15 for 44100, stored as 16398.
  int e = 31;
  while (e > 0 && !((freq >> e) & 1)) --e;
  be16(o, static_cast<std::uint16_t>(16383 + e));
  // This format stores its leading 1, so the highest set bit must land on bit 63: 44100 becomes
  // 0xAC44 followed by zeros.
  be64(o, static_cast<std::uint64_t>(freq) << (63 - e));
  return o;
}

inline Octets comm(std::uint16_t canaux, std::uint32_t images, std::uint16_t bits, std::uint32_t freq) {
  Octets o;
  be16(o, canaux);
  be32(o, images);
  be16(o, bits);
  return o + etendu(freq);
}

inline Octets bloc_caf(const std::string& type, const Octets& corps, std::int64_t taille = -2) {
  Octets o = type;
  // -2 stands for the body's real size; other values are written as given, so -1 becomes all ones,
  // CAF's unknown length.
  be64(o, static_cast<std::uint64_t>(taille == -2 ? static_cast<std::int64_t>(corps.size()) : taille));
  return o + corps;
}

// ID3v2 (version 3 or 4) with text frames; `cadres` already encoded.
inline Octets syncsafe(std::uint32_t n) {
  Octets o;
  // Seven bits per byte, top bit clear: 300 becomes 00 00 02 2C. Bits from 28 up are dropped.
  o += static_cast<char>((n >> 21) & 0x7F);
  o += static_cast<char>((n >> 14) & 0x7F);
  o += static_cast<char>((n >> 7) & 0x7F);
  o += static_cast<char>(n & 0x7F);
  return o;
}
inline Octets cadre_id3(int version, const std::string& id, const Octets& corps) {
  Octets o = id;
  // The two encodings differ from 128 bytes on: 200 is 00 00 01 48 in version 4, 00 00 00 C8
  // otherwise.
  if (version == 4) {
    o += syncsafe(static_cast<std::uint32_t>(corps.size()));
  } else {
    be32(o, static_cast<std::uint32_t>(corps.size()));
  }
  o += std::string(2, '\0');
  return o + corps;
}
inline Octets id3v2(int version, const Octets& cadres) {
  Octets o = "ID3";
  o += static_cast<char>(version);
  o += '\0';
  o += '\0';
  // The tag size leaves out this 10-byte header.
  return o + syncsafe(static_cast<std::uint32_t>(cadres.size())) + cadres;
}

// APEv2 tag (items then footer), text items.
inline Octets ape(const std::vector<std::pair<std::string, std::string>>& items) {
  Octets corps;
  for (const auto& [k, v] : items) {
    le32(corps, static_cast<std::uint32_t>(v.size()));
    le32(corps, 0);
    corps += k;
    // The zero ends the key; the value has none, its length being in the item's first field.
    corps += '\0';
    corps += v;
  }
  Octets pied = "APETAGEX";
  le32(pied, 2000);
  // The size includes the 32-byte footer: one item with a 5-byte key and a 3-byte value takes 17
  // bytes, so 49 is written.
  le32(pied, static_cast<std::uint32_t>(corps.size() + 32));
  le32(pied, static_cast<std::uint32_t>(items.size()));
  le32(pied, 0);
  pied += std::string(8, '\0');
  return corps + pied;
}

inline void ecrire_fichier(const std::filesystem::path& p, const Octets& o) {
  // Binary mode keeps the bytes unchanged, and an existing file is replaced.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(o.data(), static_cast<std::streamsize>(o.size()));
}

}  // namespace ulma::essai
