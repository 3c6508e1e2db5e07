// Generated test signals: float WAV files with a channel mask, and 997 Hz sines.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ulma::essais {

// A WAVE_FORMAT_EXTENSIBLE file of 32-bit floats.
inline void ecrire_wav(const std::filesystem::path& p, std::uint32_t freq, std::uint16_t canaux, std::uint32_t masque,
                const std::vector<float>& e) {
  std::ofstream f(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t octets = static_cast<std::uint32_t>(e.size() * 4);
  f.write("RIFF", 4);
  u32(4 + 8 + 40 + 8 + octets);
  f.write("WAVEfmt ", 8);
  u32(40);
  u16(0xFFFE);
  u16(canaux);
  u32(freq);
  u32(freq * canaux * 4);
  u16(static_cast<std::uint16_t>(canaux * 4));
  u16(32);
  u16(22);
  u16(32);
  u32(masque);
  const unsigned char guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  f.write(reinterpret_cast<const char*>(guid), 16);
  f.write("data", 4);
  u32(octets);
  f.write(reinterpret_cast<const char*>(e.data()), octets);
}

// `secondes` of a 997 Hz sine at `freq`, one level in dB per channel (-INFINITY: silent).
inline std::vector<float> sinus(std::uint32_t freq, std::uint16_t canaux, double secondes, std::vector<double> niveaux_db) {
  const std::size_t n = static_cast<std::size_t>(secondes * freq);
  std::vector<float> v(n * canaux);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = std::sin(2 * M_PI * 997.0 * static_cast<double>(i) / freq);
    for (std::uint16_t c = 0; c < canaux; ++c) {
      const double db = niveaux_db[c];
      v[i * canaux + c] = std::isinf(db) ? 0.0f : static_cast<float>(s * std::pow(10.0, db / 20.0));
    }
  }
  return v;
}

}  // namespace ulma::essais
