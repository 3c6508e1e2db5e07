// Writers of the containers our own readers take (byte by byte, so that every header
// field is the test's choice), and the checks every reader shares: a whole linear decode,
// and seeks that must land on what the linear decode gives at the same frame.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/decodage.h"

namespace ulma::essais {

// Little- and big-endian appenders.
struct Octets {
  std::string o;
  Octets& le(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) o.push_back(static_cast<char>(v >> (8 * k)));
    return *this;
  }
  Octets& be(std::uint64_t v, int n) {
    for (int k = n - 1; k >= 0; --k) o.push_back(static_cast<char>(v >> (8 * k)));
    return *this;
  }
  Octets& texte(const std::string& t) {
    o += t;
    return *this;
  }
  Octets& brut(const void* p, std::size_t n) {
    o.append(static_cast<const char*>(p), n);
    return *this;
  }
  void poser(std::size_t position, std::uint64_t v, int n, bool gros = false) {
    for (int k = 0; k < n; ++k) o[position + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * (gros ? n - 1 - k : k)));
  }
};

inline void ecrire_fichier(const std::string& chemin, const std::string& contenu) {
  std::ofstream(chemin, std::ios::binary) << contenu;
}

// A deterministic 16-bit signal: frame i, channel c.
inline std::int16_t signal16(std::uint64_t i, std::uint32_t c) {
  std::uint32_t x = static_cast<std::uint32_t>(i * 2654435761u) ^ (c * 40503u + 0x9E37u);
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<std::int16_t>(x & 0xFFFF);
}

// Interleaved 16-bit little-endian frames of `signal16`.
inline std::string pcm16le(std::uint64_t images, std::uint32_t canaux) {
  Octets o;
  for (std::uint64_t i = 0; i < images; ++i) {
    for (std::uint32_t c = 0; c < canaux; ++c) o.le(static_cast<std::uint16_t>(signal16(i, c)), 2);
  }
  return o.o;
}

// The whole track, channel by channel, from its start.
struct Decode {
  std::vector<std::vector<float>> plans;
  std::vector<std::size_t> blocs;  // frames of each block
  std::uint64_t masque = 0;
  std::uint32_t freq = 0;
  std::size_t images() const { return plans.empty() ? 0 : plans[0].size(); }
};

inline Decode decoder_tout(PisteAudio& p) {
  Decode d;
  BlocAudio b;
  for (;;) {
    auto r = p.decoder(b);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.erreur().message);
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    if (d.plans.empty()) d.plans.resize(b.plans.size());
    for (std::size_t c = 0; c < b.plans.size() && c < d.plans.size(); ++c) {
      d.plans[c].insert(d.plans[c].end(), b.plans[c].begin(), b.plans[c].end());
    }
    d.blocs.push_back(b.images());
    d.masque = b.masque;
    d.freq = b.freq;
  }
  return d;
}

// Seeks to each frame of `images` (in this order) and checks that the next `n` frames
// are those of the linear decode.
inline void verifier_sauts(PisteAudio& p, const Decode& lineaire, const std::vector<std::uint64_t>& images,
                           std::size_t n = 2000) {
  for (const std::uint64_t f : images) {
    SCOPED_TRACE("image " + std::to_string(f));
    BlocAudio b;
    auto a = p.aller_exact(static_cast<double>(f) / p.freq(), b);
    ASSERT_TRUE(a.ok()) << a.erreur().message;
    ASSERT_TRUE(a->atteinte);
    EXPECT_NEAR(a->position * p.freq(), static_cast<double>(f), 1e-6);
    std::vector<std::vector<float>> lu(b.plans.size());
    for (std::size_t c = 0; c < b.plans.size(); ++c) lu[c] = b.plans[c];
    while (lu[0].size() < n) {
      auto r = p.decoder(b);
      ASSERT_TRUE(r.ok());
      if (*r == PisteAudio::Lu::Fin) break;
      for (std::size_t c = 0; c < b.plans.size(); ++c) lu[c].insert(lu[c].end(), b.plans[c].begin(), b.plans[c].end());
    }
    const std::size_t k = std::min<std::size_t>(n, lineaire.images() - f);
    ASSERT_GE(lu[0].size(), k);
    for (std::size_t c = 0; c < lu.size(); ++c) {
      for (std::size_t i = 0; i < k; ++i) {
        ASSERT_NEAR(lu[c][i], lineaire.plans[c][f + i], 1e-6) << "canal " << c << " image " << f + i;
      }
    }
  }
}

inline int executer(const std::string& commande) { return std::system((commande + " >/dev/null 2>&1").c_str()); }

// What ffmpeg decodes from `chemin`, as interleaved 32-bit floats.
inline std::vector<float> decode_ffmpeg(const std::string& chemin, const std::string& sortie) {
  EXPECT_EQ(executer("ffmpeg -nostdin -y -i '" + chemin + "' -f f32le -c:a pcm_f32le '" + sortie + "'"), 0);
  std::ifstream e(sortie, std::ios::binary);
  std::string o((std::istreambuf_iterator<char>(e)), {});
  std::vector<float> v(o.size() / 4);
  std::memcpy(v.data(), o.data(), v.size() * 4);
  return v;
}

// What ffmpeg decodes from each of `chemins`, in one run (a run costs more than the
// decoding of a few seconds): the floats of `chemins[i]` go through `dossier`/i.f32.
inline std::vector<std::vector<float>> decode_ffmpeg_tous(const std::vector<std::string>& chemins,
                                                         const std::string& dossier) {
  std::string entrees, sorties;
  for (std::size_t i = 0; i < chemins.size(); ++i) {
    entrees += " -i '" + chemins[i] + "'";
    sorties += " -map " + std::to_string(i) + ":a -f f32le -c:a pcm_f32le '" + dossier + "/" + std::to_string(i) + ".f32'";
  }
  EXPECT_EQ(executer("ffmpeg -nostdin -y" + entrees + sorties), 0);
  std::vector<std::vector<float>> r;
  for (std::size_t i = 0; i < chemins.size(); ++i) {
    std::ifstream e(dossier + "/" + std::to_string(i) + ".f32", std::ios::binary);
    std::string o((std::istreambuf_iterator<char>(e)), {});
    std::vector<float>& v = r.emplace_back(o.size() / 4);
    std::memcpy(v.data(), o.data(), v.size() * 4);
  }
  return r;
}

}  // namespace ulma::essais
