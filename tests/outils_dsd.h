// DSD test files: a second-order sigma-delta modulator, and writers of DSF and DSDIFF
// around its bytes (most significant bit first: bit 7 is the earliest sample). Used by the
// tests and the benchmarks; no test framework here.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace ulma::essais {

// `octets` bytes of one channel modulating `x(t)` (t in seconds) at `frequence` Hz.
inline std::vector<std::uint8_t> sigma_delta(std::uint32_t frequence, std::size_t octets,
                                             const std::function<double(double)>& x) {
  std::vector<std::uint8_t> o(octets);
  double i1 = 0, i2 = 0, y = 1;
  for (std::size_t b = 0; b < octets; ++b) {
    std::uint8_t v = 0;
    for (int k = 7; k >= 0; --k) {
      // Bits are filled from 7 down to 0, so time runs forward within a byte: b = 1, k = 7 is
      // sample 8.
      const double e = x(static_cast<double>(b * 8 + (7 - k)) / frequence);
      // Both integrators subtract the previous output, and the second takes the first's already
      // updated value. With x = 0 the state returns to its start every four samples, giving bits
      // 0011 and so bytes of 0x33.
      i1 += e - y;
      i2 += i1 - y;
      y = i2 >= 0 ? 1.0 : -1.0;
      if (y > 0) v = static_cast<std::uint8_t>(v | (1 << k));
    }
    o[b] = v;
  }
  return o;
}

inline std::function<double(double)> sinus_dsd(double hz, double amplitude) {
  // Captured by value, so the returned function outlives this call.
  return [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t); };
}

// Appends the low `n` bytes of `v`, lowest first, and drops the rest; `n` is at most 8, the width
// of the shifted value.
inline void ajouter_le(std::string& o, std::uint64_t v, int n) {
  for (int k = 0; k < n; ++k) o.push_back(static_cast<char>(v >> (8 * k)));
}
inline void ajouter_be(std::string& o, std::uint64_t v, int n) {
  for (int k = n - 1; k >= 0; --k) o.push_back(static_cast<char>(v >> (8 * k)));
}

// Mirrors the bit order: 0x01 becomes 0x80. Applying it twice gives the byte back.
inline std::uint8_t bits_inverses(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int k = 0; k < 8; ++k) r = static_cast<std::uint8_t>(r | ((b >> k & 1) << (7 - k)));
  return r;
}

struct OptionsDsf {
  std::uint32_t frequence = 2822400;
  std::uint32_t type_canaux = 2;
  std::uint32_t bits = 1;         // 1: least significant bit first; 8: most significant first
  std::uint64_t echantillons = 0; // per channel; 0 = bytes × 8
  std::uint32_t bloc = 4096;
  std::uint32_t format = 0;
};

// A DSF file of the channels (equal lengths), blocks of `bloc` bytes per channel.
inline std::string dsf(const std::vector<std::vector<std::uint8_t>>& canaux, const OptionsDsf& opt = {}) {
  const std::size_t n = canaux.size(), octets = canaux.empty() ? 0 : canaux[0].size();
  // Rounded up to whole blocks: 5,000 bytes in blocks of 4,096 take 2. `bloc` must not be zero.
  const std::size_t blocs = (octets + opt.bloc - 1) / opt.bloc;
  std::string donnees;
  donnees.reserve(blocs * opt.bloc * n);
  for (std::size_t g = 0; g < blocs; ++g) {
    for (std::size_t c = 0; c < n; ++c) {
      for (std::size_t i = 0; i < opt.bloc; ++i) {
        const std::size_t k = g * opt.bloc + i;
        // The first channel's length rules them all, so no other may be shorter. The last block is
        // filled up with zeros.
        std::uint8_t v = k < octets ? canaux[c][k] : 0;
        if (opt.bits == 1 && k < octets) v = bits_inverses(v);
        donnees.push_back(static_cast<char>(v));
      }
    }
  }
  std::string o = "DSD ";
  ajouter_le(o, 28, 8);
  ajouter_le(o, 28 + 52 + 12 + donnees.size(), 8);
  ajouter_le(o, 0, 8);
  o += "fmt ";
  ajouter_le(o, 52, 8);
  ajouter_le(o, 1, 4);
  ajouter_le(o, opt.format, 4);
  ajouter_le(o, opt.type_canaux, 4);
  ajouter_le(o, n, 4);
  ajouter_le(o, opt.frequence, 4);
  ajouter_le(o, opt.bits, 4);
  // Counts samples before padding, so a reader can tell sound from fill: 5,000 bytes give 40,000
  // although 8,192 bytes per channel are stored.
  ajouter_le(o, opt.echantillons ? opt.echantillons : octets * 8, 8);
  ajouter_le(o, opt.bloc, 4);
  ajouter_le(o, 0, 4);
  o += "data";
  // A DSF chunk size includes its own 12-byte header, unlike the DSDIFF sizes made by `bloc_be`.
  ajouter_le(o, 12 + donnees.size(), 8);
  return o + donnees;
}

struct OptionsDff {
  std::uint32_t frequence = 2822400;
  std::vector<std::string> ids;  // one 4-byte identifier per channel; empty: SLFT, SRGT...
  std::string compression = "DSD ";
  std::string titre, artiste;
  bool bloc_dst = false;         // a "DST " chunk in place of the sound
};

// The size leaves out the 12-byte header and the pad byte that keeps chunks even: a 3-byte payload
// records 3 but takes 16 bytes.
inline std::string bloc_be(const std::string& id, const std::string& charge) {
  std::string o = id;
  ajouter_be(o, charge.size(), 8);
  o += charge;
  if (charge.size() & 1) o.push_back('\0');
  return o;
}

inline std::string dff(const std::vector<std::vector<std::uint8_t>>& canaux, const OptionsDff& opt = {}) {
  const std::size_t n = canaux.size(), octets = canaux.empty() ? 0 : canaux[0].size();
  std::string prop = "SND ";
  std::string fs;
  ajouter_be(fs, opt.frequence, 4);
  prop += bloc_be("FS  ", fs);
  std::string chnl;
  ajouter_be(chnl, n, 2);
  static const char* const kDefaut[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  ", "MLFT", "MRGT"};
  // Channels beyond the given identifiers take the default of their position, starting over after
  // eight.
  for (std::size_t c = 0; c < n; ++c) chnl += c < opt.ids.size() ? opt.ids[c] : kDefaut[c % 8];
  prop += bloc_be("CHNL", chnl);
  // 0x0E is the length, 14, of the text that follows it.
  prop += bloc_be("CMPR", opt.compression + "\x0E" + "not compressed");
  // The explicit length keeps the two zero bytes, which would otherwise end the string early.
  std::string corps = "DSD " + bloc_be("FVER", std::string("\x01\x05\x00\x00", 4)) + bloc_be("PROP", prop);
  if (!opt.titre.empty() || !opt.artiste.empty()) {
    std::string diin;
    auto texte = [&](const std::string& id, const std::string& t) {
      if (t.empty()) return;
      std::string c;
      // The text carries its own count inside the chunk: "abc" records 3 here and 7 as the chunk
      // size.
      ajouter_be(c, t.size(), 4);
      diin += bloc_be(id, c + t);
    };
    texte("DITI", opt.titre);
    texte("DIAR", opt.artiste);
    corps += bloc_be("DIIN", diin);
  }
  std::string son;
  son.reserve(octets * n);
  // Channels alternate byte by byte here, where DSF alternates whole blocks; bits stay most
  // significant first.
  for (std::size_t i = 0; i < octets; ++i) {
    for (std::size_t c = 0; c < n; ++c) son.push_back(static_cast<char>(canaux[c][i]));
  }
  corps += bloc_be(opt.bloc_dst ? "DST " : "DSD ", son);
  std::string o = "FRM8";
  // Counts the "DSD " form type at the head of `corps`, but not these first 12 bytes.
  ajouter_be(o, corps.size(), 8);
  return o + corps;
}

}  // namespace ulma::essais
