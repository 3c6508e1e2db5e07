// The analysis sound at 22,050 Hz: the blob's layout and scale, its slices through the
// single-entry cache, the resampler's pass band and stop band, the length refusal, and
// the one-bin-per-frame peaks the page reads passages with, all through the test driver.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "analyse/bloc_pcm.h"
#include "analyse/pcm22.h"
#include "analyse/reechantillonneur.h"
#include "commun/base64.h"
#include "extraction/wav.h"
#include "outils_commande.h"
#include "outils_pilote.h"

namespace ulma {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

int executer(const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()); }

fs::path dossier() { return essai::dossier_fixtures("analyse_pcm22"); }

// A float WAV of interleaved samples.
fs::path wav(const std::string& nom, std::uint32_t freq, std::uint16_t canaux, const std::vector<float>& x) {
  const fs::path p = dossier() / nom;
  const fs::path t = dossier() / (nom + ".part");
  fs::remove(t);
  auto e = wav_ouvrir(t.string(), freq, canaux, FormatEchantillon::Flottant32);
  EXPECT_TRUE(e.ok()) << e.erreur().message;
  EXPECT_TRUE(wav_ecrire(**e, x).ok());
  EXPECT_TRUE(wav_terminer(std::move(*e)).ok());
  fs::rename(t, p);
  return p;
}

std::vector<float> sinus(double f, std::uint32_t freq, std::size_t n, double a, std::uint16_t canaux = 1) {
  std::vector<float> x(n * canaux);
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint16_t c = 0; c < canaux; ++c)
      x[i * canaux + c] = static_cast<float>(a * std::sin(2 * M_PI * f * static_cast<double>(i) / freq + c));
  return x;
}

struct Bloc {
  std::uint32_t freq = 0, canaux = 0, n = 0;
  float echelle = 0;
  std::vector<std::int16_t> p0, p1;
  std::size_t octets = 0;
};
Bloc lire_bloc(const std::string& o) {
  Bloc b;
  b.octets = o.size();
  if (o.size() < 16) return b;
  std::memcpy(&b.freq, o.data(), 4);
  std::memcpy(&b.canaux, o.data() + 4, 4);
  std::memcpy(&b.n, o.data() + 8, 4);
  std::memcpy(&b.echelle, o.data() + 12, 4);
  if (o.size() != 16 + 4ull * b.n) return b;
  b.p0.resize(b.n);
  b.p1.resize(b.n);
  std::memcpy(b.p0.data(), o.data() + 16, 2ull * b.n);
  std::memcpy(b.p1.data(), o.data() + 16 + 2ull * b.n, 2ull * b.n);
  return b;
}

class Pcm22 : public ::testing::Test {
 protected:
  essais::Pilote pilote;
  Json appel(const fs::path& p, std::optional<std::uint64_t> debut = {}, std::optional<std::uint64_t> taille = {}) {
    Json a{{"chemin", p.string()}};
    if (debut) a["debut"] = *debut;
    if (taille) a["taille"] = *taille;
    return pilote.appeler("moteur_pcm22", a);
  }
  std::string octets(const Json& r) {
    EXPECT_TRUE(r.contains("binaire")) << r.dump().substr(0, 300);
    auto o = base64_decoder(r.value("binaire", std::string()));
    return o ? std::string(o->begin(), o->end()) : std::string();
  }
  Bloc bloc(const fs::path& p) { return lire_bloc(octets(appel(p))); }
};

// |DFT| at bin k of x[0..n), relative to full scale.
double niveau(const std::vector<double>& x, double k) {
  std::complex<double> s = 0;
  for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * std::polar(1.0, -2 * M_PI * k * static_cast<double>(i) / x.size());
  return 2 * std::abs(s) / static_cast<double>(x.size());
}

TEST_F(Pcm22, DispositionDuBloc) {
  const fs::path flac = dossier() / "dix.flac";
  if (!fs::exists(flac)) {
    ASSERT_EQ(executer("sox -n -r 44100 -c 2 -b 16 '" + flac.string() + "' synth 10 sine 440 sine 660 vol 0.5"), 0);
  }
  Bloc b = bloc(flac);
  EXPECT_EQ(b.octets, 882016u);
  EXPECT_EQ(b.freq, 22050u);
  EXPECT_EQ(b.canaux, 2u);
  EXPECT_EQ(b.n, 220500u);
  EXPECT_FLOAT_EQ(b.echelle, 1.0f / 32767);

  const fs::path mono = wav("mono.wav", 48000, 1, sinus(300, 48000, 48000, 0.5));
  b = bloc(mono);
  EXPECT_EQ(b.canaux, 1u);
  EXPECT_EQ(b.n, 22050u);  // ceil(48000 × 22050 / 48000)
  EXPECT_EQ(b.p0, b.p1);
  EXPECT_GT(*std::max_element(b.p0.begin(), b.p0.end()), 16000);

  // 5.1: the first two channels, 0.25 and −0.25, whatever the four others hold.
  std::vector<float> six(48000 * 6);
  for (std::size_t i = 0; i < 48000; ++i) {
    const float v[6] = {0.25f, -0.25f, 0.9f, 0.9f, -0.9f, 0.9f};
    std::copy(v, v + 6, six.begin() + static_cast<std::ptrdiff_t>(6 * i));
  }
  b = bloc(wav("six.wav", 48000, 6, six));
  EXPECT_EQ(b.canaux, 6u);
  ASSERT_EQ(b.n, 22050u);
  EXPECT_EQ(b.p0[11025], 8192);
  EXPECT_EQ(b.p1[11025], -8192);

  // A sample of 0.5 at full scale is 16383.5, rounded away from zero; a peak of 2.0 is
  // scaled to ±32767, never clipped.
  b = bloc(wav("demi.wav", 22050, 1, std::vector<float>(22050, 0.5f)));
  EXPECT_FLOAT_EQ(b.echelle, 1.0f / 32767);
  EXPECT_EQ(b.p0[11025], 16384);
  // Faded in and out, so that the filter's ringing at the ends adds no peak of its own.
  std::vector<float> deux(22050 * 2, 0.5f);
  for (std::size_t i = 0; i < 22050; ++i) {
    const double bord = static_cast<double>(std::min<std::size_t>(i, 22049 - i));
    deux[2 * i + 1] = static_cast<float>(bord < 4000 ? -1 + std::cos(M_PI * bord / 4000) : -2.0);
  }
  b = bloc(wav("deux.wav", 22050, 2, deux));
  EXPECT_NEAR(b.echelle, 2.0f / 32767, 1e-5f * 2 / 32767);
  EXPECT_EQ(*std::min_element(b.p1.begin(), b.p1.end()), -32767);
  EXPECT_EQ(b.p1[11025], -32767);
  EXPECT_EQ(b.p0[5000], 8192);
  // Nothing to decode.
  const fs::path vide = wav("vide.wav", 44100, 2, {});
  EXPECT_EQ(appel(vide)["erreur"], "Rien à décoder dans « vide.wav »");
  EXPECT_EQ(appel(dossier() / "absent.wav")["erreur"].get<std::string>().starts_with("Impossible d'ouvrir « absent.wav »"),
            true);
}

TEST_F(Pcm22, TranchesDuCache) {
  // 60 s: three slices of 2 MiB.
  const fs::path p = wav("soixante.wav", 44100, 2, sinus(220, 44100, 44100 * 60, 0.3, 2));
  const std::string tout = octets(appel(p));
  ASSERT_EQ(tout.size(), 16u + 4 * 1323000);
  const std::uint64_t T = 2097152;
  std::string recolle;
  for (std::uint64_t d = 0; d < tout.size(); d += T) recolle += octets(appel(p, d, T));
  EXPECT_TRUE(recolle == tout);
  EXPECT_EQ(octets(appel(p, 0, 0)).size(), 1u);
  EXPECT_EQ(octets(appel(p, 0)).size(), 1u);  // no size: one byte
  EXPECT_EQ(octets(appel(p, tout.size() + 5, 10)).size(), 0u);
  EXPECT_EQ(octets(appel(p, tout.size() - 3, ~0ull)), tout.substr(tout.size() - 3));
}

// The cache decodes once per read and lets go of the blob with the last slice.
TEST(CachePcm, UneFabricationParLecture) {
  CacheBloc cache;
  int faits = 0;
  const auto fabriquer = [&](char c) {
    return [&faits, c]() -> Resultat<Octets> {
      ++faits;
      return Octets(10, static_cast<std::uint8_t>(c));
    };
  };
  struct Cas {
    std::string cle;
    std::uint64_t debut, taille;
    std::size_t longueur;
    int faits;
    bool tenu;
  };
  const Cas cas[] = {
      {"a", 0, 4, 4, 1, true},  {"a", 4, 4, 4, 1, true},   {"a", 8, 4, 2, 1, false},  // the last slice frees it
      {"a", 0, 4, 4, 2, true},  {"b", 0, 4, 4, 3, true},   {"a", 0, 4, 4, 4, true},   // another file replaces it
      {"a", 3, 0, 1, 4, true},  {"a", 20, 1, 0, 4, false}, {"a", 0, ~0ull, 10, 5, false},
  };
  for (const auto& c : cas) {
    auto r = cache.tranche(c.cle, c.debut, c.taille, fabriquer(c.cle[0]));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), c.longueur) << c.cle << " " << c.debut;
    EXPECT_EQ(faits, c.faits) << c.cle << " " << c.debut;
    EXPECT_EQ(cache.tient(c.cle), c.tenu) << c.cle << " " << c.debut;
  }
  const auto echec = [] { return Resultat<Octets>(erreur("non")); };
  EXPECT_EQ(cache.tranche("c", 0, 1, echec).erreur().message, "non");
}

TEST_F(Pcm22, PlusDeVingtCinqMinutes) {
  // 26 minutes declared: refused before anything is decoded, as a truncated file whose
  // header declares that length shows (decoding it would answer the second it holds).
  const fs::path longue = dossier() / "longue.flac";
  if (!fs::exists(longue)) {
    ASSERT_EQ(executer("sox -n -r 8000 -c 1 -b 16 '" + longue.string() + "' synth 1560 sine 100 vol 0.01"), 0);
  }
  EXPECT_EQ(appel(longue)["erreur"], "« longue.flac » dure plus de 25 minutes");
  EXPECT_EQ(appel(longue, 0, 10)["erreur"], "« longue.flac » dure plus de 25 minutes");
  // A track that does not declare its length is refused as the decoded frames pass 25
  // minutes: the same file with its length in the stream header zeroed.
  const fs::path muette = dossier() / "sans-longueur.flac";
  {
    std::ifstream e(longue, std::ios::binary);
    std::string o(std::istreambuf_iterator<char>(e), {});
    ASSERT_EQ(o.compare(0, 4, "fLaC"), 0);
    o[21] = static_cast<char>(o[21] & 0xF0);  // the 36-bit total sample count, from bit 4 of byte 21
    for (std::size_t i = 22; i < 26; ++i) o[i] = 0;
    std::ofstream(muette, std::ios::binary) << o;
  }
  EXPECT_EQ(appel(muette)["erreur"], "« sans-longueur.flac » dure plus de 25 minutes");
  // 24 minutes pass.
  const fs::path vingt = dossier() / "vingt-quatre.flac";
  if (!fs::exists(vingt)) {
    ASSERT_EQ(executer("sox -n -r 8000 -c 1 -b 16 '" + vingt.string() + "' synth 1440 sine 100 vol 0.01"), 0);
  }
  EXPECT_EQ(lire_bloc(octets(appel(vingt, 0, 16))).freq, 22050u);
}

// A 1 kHz sine passes clean; one above the cut-off (0.92 of 11,025 Hz) is stopped.
TEST_F(Pcm22, BandePassanteEtCoupure) {
  const auto sortie = [&](double f, std::uint32_t freq) {
    const Bloc b = bloc(wav("sinus-" + std::to_string(static_cast<int>(f)) + "-" + std::to_string(freq) + ".wav", freq, 1,
                            sinus(f, freq, freq * 2, 0.5)));
    std::vector<double> x(22050);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = b.p0[5512 + i] * static_cast<double>(b.echelle);
    return x;
  };
  for (std::uint32_t freq : {44100u, 48000u, 22050u}) {
    const auto x = sortie(1000, freq);
    const double fondamentale = niveau(x, 1000);
    EXPECT_NEAR(fondamentale, 0.5, 0.5 * 1e-3) << freq;
    for (int h = 2; h <= 11; ++h) EXPECT_LT(20 * std::log10(niveau(x, 1000.0 * h) / fondamentale), -80) << freq << " " << h;
  }
  // 10.5 kHz lies in the filter's transition band; 13 kHz, past the output's Nyquist
  // frequency, would fold onto 9,050 Hz.
  EXPECT_LT(20 * std::log10(niveau(sortie(10500, 44100), 10500) / 0.5), -9);
  EXPECT_LT(20 * std::log10(niveau(sortie(13000, 44100), 9050) / 0.5), -70);
  EXPECT_LT(20 * std::log10(niveau(sortie(13000, 48000), 9050) / 0.5), -70);
}

// The table the page's own resampler builds the same way: cut-off and half-width.
TEST(TablePcm22, LargeursEtGainUnite) {
  for (const auto& [freq, P] : std::vector<std::pair<std::uint32_t, std::uint64_t>>{
           {44100, 32}, {11025, 16}, {22050, 16}, {48000, 35}, {96000, 70}}) {
    std::uint64_t p = 0;
    const auto t = table_pcm22(freq, p);
    EXPECT_EQ(p, P) << freq;
    ASSERT_EQ(t.size(), 512 * (2 * P + 1));
    for (std::size_t m = 0; m < 512; m += 37) {
      double s = 0;
      for (std::size_t i = 0; i < 2 * P + 1; ++i) s += t[m * (2 * P + 1) + i];
      EXPECT_NEAR(s, 1.0, 1e-6) << freq << " " << m;
    }
  }
}

// Asked with one bin per frame, the peaks of a range are the samples themselves, and the
// bins past the end carry no data.
TEST_F(Pcm22, CretesUneCasePourUneImage) {
  std::vector<float> x(2 * 44100);
  for (std::size_t i = 0; i < 44100; ++i) {
    x[2 * i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * i % 100003)));
    x[2 * i + 1] = static_cast<float>(i % 7) / 8;
  }
  const fs::path p = wav("images.wav", 44100, 2, x);
  struct Cas {
    std::uint64_t i, m;
  };
  for (const Cas c : {Cas{0, 1000}, Cas{12345, 65536}, Cas{44000, 300}, Cas{30001, 7}}) {
    const double debut = (static_cast<double>(c.i) + 0.25) / 44100, fin = (static_cast<double>(c.i + c.m) - 0.25) / 44100;
    const Json r = pilote.appeler("extraction_cretes", {{"chemin", p.string()}, {"debut", debut}, {"fin", fin}, {"n", c.m}});
    const std::string o = octets(r);
    ASSERT_EQ(o.size(), 24 + 16 * c.m);
    std::vector<float> v(4 * c.m);
    std::memcpy(v.data(), o.data() + 24, o.size() - 24);
    for (std::uint64_t k = 0; k < c.m; ++k) {
      const std::uint64_t j = c.i + k;
      if (j < 44100) {
        ASSERT_EQ(v[k], x[2 * j]) << c.i << " " << k;
        ASSERT_EQ(v[c.m + k], x[2 * j]) << c.i << " " << k;
        ASSERT_EQ(v[2 * c.m + k], x[2 * j + 1]) << c.i << " " << k;
        ASSERT_EQ(v[3 * c.m + k], x[2 * j + 1]) << c.i << " " << k;
      } else {
        ASSERT_GT(v[k], v[c.m + k]) << c.i << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace ulma
