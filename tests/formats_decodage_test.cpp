// Opening and decoding real files of every format the decoding library is trusted with,
// made at test time by ffmpeg; the refusal texts; sample-exact seeks; the WAV repair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/decodage.h"

namespace {
namespace formats_decodage_test {

namespace fs = std::filesystem;
using namespace ulma;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "formats";

void executer(const std::string& commande) {
  ASSERT_EQ(std::system((commande + " >/dev/null 2>&1").c_str()), 0) << commande;
}

// The files ffmpeg makes: 1 kHz sines at 0.5 of full scale encoded with their options,
// and a short video. All those missing are made in one run on first use (a run costs
// about a second of start-up alone).
struct Sinus {
  const char* nom;
  int freq, canaux, secondes;
  const char* options;
};
constexpr Sinus kSinus[] = {
    {"s.flac", 44100, 2, 20, ""},
    {"s.mp3", 48000, 2, 20, "-c:a libmp3lame -b:a 192k -write_xing 0"},
    {"s.ogg", 44100, 2, 20, "-c:a libvorbis"},
    {"s.m4a", 44100, 2, 20, "-c:a aac"},
    {"alac.m4a", 44100, 2, 20, "-c:a alac"},
    {"s.aiff", 22050, 1, 20, ""},
    {"long.mka", 44100, 2, 60, "-c:a flac"},
    {"coupe_base.wav", 44100, 2, 3, "-c:a pcm_s16le -bitexact"},
};
constexpr const char* kVideo = "video.mp4";

void faire_fichiers_ffmpeg() {
  static const bool faits = [] {
    fs::create_directories(kDossier);
    std::string entrees, sorties;
    int n = 0;
    for (const Sinus& s : kSinus) {
      const fs::path p = kDossier / s.nom;
      if (fs::exists(p)) continue;
      entrees += " -f lavfi -i 'sine=frequency=1000:sample_rate=" + std::to_string(s.freq) +
                 ":duration=" + std::to_string(s.secondes) + "'";
      sorties += " -map " + std::to_string(n++) + ":a -af volume=4 -ac " + std::to_string(s.canaux) + " " +
                 s.options + " '" + p.string() + "'";
    }
    if (const fs::path v = kDossier / kVideo; !fs::exists(v)) {
      entrees += " -f lavfi -i testsrc=duration=1:size=64x64";
      sorties += " -map " + std::to_string(n++) + ":v -c:v mpeg4 '" + v.string() + "'";
    }
    if (n > 0) executer("ffmpeg -nostdin -y" + entrees + sorties);
    return true;
  }();
  (void)faits;
}

std::string sinus(const std::string& nom) {
  faire_fichiers_ffmpeg();
  return (kDossier / nom).string();
}

std::string ecrire(const std::string& nom, const std::string& contenu) {
  fs::create_directories(kDossier);
  const fs::path p = kDossier / nom;
  std::ofstream(p, std::ios::binary) << contenu;
  return p.string();
}

// A WAV as a recorder cut by a crash leaves it: RIFF and data sizes 0.
std::string wav_coupe() {
  const fs::path p = kDossier / "coupe.wav";
  if (!fs::exists(p)) {
    const std::string base = sinus("coupe_base.wav");
    std::ifstream e(base, std::ios::binary);
    std::string o((std::istreambuf_iterator<char>(e)), {});
    const auto data = o.find("data");
    EXPECT_NE(data, std::string::npos);
    for (int k = 0; k < 4; ++k) o[4 + k] = o[data + 4 + k] = 0;
    std::ofstream(p, std::ios::binary) << o;
  }
  return p.string();
}

struct Cas {
  std::string nom;
  std::string chemin;
  std::uint32_t freq;
  std::uint32_t canaux;
  double duree;
};

std::vector<Cas> cas_lisibles() {
  return {
      {"flac 44,1 kHz", sinus("s.flac"), 44100, 2, 20},
      {"mp3 48 kHz sans Xing", sinus("s.mp3"), 48000, 2, 20},
      {"ogg vorbis", sinus("s.ogg"), 44100, 2, 20},
      {"aac en m4a", sinus("s.m4a"), 44100, 2, 20},
      {"alac", sinus("alac.m4a"), 44100, 2, 20},
      {"wav coupé", wav_coupe(), 44100, 2, 3},
      {"aiff mono", sinus("s.aiff"), 22050, 1, 20},
      {"matroska entier", sinus("long.mka"), 44100, 2, 60},
  };
}

}  // namespace

TEST(FormatsDecodage, ChaqueFormatSOuvreEtSeDecodeEnEntier) {
  for (const auto& c : cas_lisibles()) {
    SCOPED_TRACE(c.nom);
    auto p = ouvrir_piste(c.chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->freq(), c.freq);
    EXPECT_EQ((*p)->canaux(), c.canaux);
    // Without a Xing header the duration is an estimate from the bit rate.
    EXPECT_NEAR((*p)->duree(), c.duree, 0.1);
    BlocAudio b;
    std::uint64_t images = 0;
    double premier = -1;
    float crete = 0;
    for (;;) {
      auto r = (*p)->decoder(b);
      ASSERT_TRUE(r.ok()) << r.erreur().message;
      if (*r == PisteAudio::Lu::Fin) break;
      if (premier < 0) premier = b.temps;
      images += b.images();
      for (float v : b.plans[0]) crete = std::max(crete, std::fabs(v));
    }
    EXPECT_NEAR(premier, 0.0, 1e-6);
    // Gapless trimming: the encoders' priming and padding are removed where the
    // container says how much (everything but the MP3 without its header).
    const double attendu = c.duree * c.freq;
    EXPECT_NEAR(static_cast<double>(images), attendu, c.nom.find("mp3") != std::string::npos ? 3000 : 1)
        << c.nom;
    EXPECT_GT(crete, 0.3);
    EXPECT_LT(crete, 0.55);
  }
}

TEST(FormatsDecodage, LesRefusDisentCeQuiNeVaPas) {
  fs::create_directories(kDossier / "x.flac");
  std::string aleatoire(20000, '\0');
  std::uint32_t g = 12345;
  for (auto& c : aleatoire) c = static_cast<char>((g = g * 1103515245u + 12345u) >> 24);
  const std::string flac = sinus("s.flac");
  std::ifstream e(flac, std::ios::binary);
  std::string tronque(4000, '\0');
  e.read(tronque.data(), 4000);
  faire_fichiers_ffmpeg();
  const std::string video = (kDossier / kVideo).string();
  // A Matroska file cut after its first kilobytes: its SeekHead points past the end.
  const std::string mka = sinus("long.mka");
  std::ifstream em(mka, std::ios::binary);
  std::string coupe(20000, '\0');
  em.read(coupe.data(), 20000);
  const struct {
    std::string chemin;
    std::string texte;
  } cas[] = {
      {(kDossier / "absent.flac").string(), "Impossible d'ouvrir « absent.flac » : No such file or directory"},
      {(kDossier / "x.flac").string(), "Impossible d'ouvrir « x.flac » : Is a directory"},
      {ecrire("vide.wav", ""), "Format non pris en charge : « vide.wav »"},
      {ecrire("bruit.mp3", aleatoire), "Format non pris en charge : « bruit.mp3 »"},
      {ecrire("bruit.flac", aleatoire), "Aucune piste audio lisible dans « bruit.flac »"},
      {ecrire("tronque.flac", tronque), "Format non pris en charge : « tronque.flac »"},
      {video, "Aucune piste audio lisible dans « video.mp4 »"},
      {ecrire("a.wma", std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) + "xxxx"),
       "Format non pris en charge : « a.wma »"},
  };
  // The cut Matroska goes to the system decoder, which plays what the file holds.
  {
    auto p = ouvrir_piste(ecrire("coupe.mka", coupe));
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    EXPECT_EQ((*p)->freq(), 44100u);
    BlocAudio b;
    auto r = (*p)->decoder(b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, PisteAudio::Lu::Bloc);
  }
  for (const auto& c : cas) {
    SCOPED_TRACE(c.chemin);
    auto p = ouvrir_piste(c.chemin);
    if (p.ok()) {
      // A reader may accept a cut file; it then ends early without crashing.
      BlocAudio b;
      for (int i = 0; i < 100000; ++i) {
        auto r = (*p)->decoder(b);
        if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
      }
      ADD_FAILURE() << "ouvert";
    } else {
      EXPECT_EQ(p.erreur().message, c.texte);
    }
  }
}

// A game-music header (GBS) in a file named .wav: the decoding library's console emulator
// crashed on it while the metadata reader asked for the file's facts; no reader takes it.
TEST(FormatsDecodage, UnEnTeteDeMusiqueDeConsoleNEstLuParAucunLecteur) {
  const std::string gbs(
      "\x47\x42\x53\x01\xff\xff\xff\xff\x57\x41\x56\x45\x64\x73\x36\x34\x1c\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x57\x41\x56\x45\x64\x73\x36"
      "\x34\x1c\x00\x0b\x49\x44\x33\x0c\x66\x4c\x61\x43\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x01"
      "\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\xff\xff\xff\xff\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9"
      "\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\xc9\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10",
      218);
  const std::string chemin = ecrire("console.wav", gbs);
  EXPECT_FALSE(lire_infos(chemin).has_value());
  EXPECT_FALSE(ouvrir_piste(chemin).ok());
}

// A 16-bit ramp whose sample value is its frame index modulo 65,536: every decoded
// frame says where it is.
TEST(FormatsDecodage, UnSautTombeSurLaBonneImage) {
  const fs::path wav = kDossier / "rampe.wav";
  const int freq = 44100;
  const int n = freq * 10;
  {
    fs::create_directories(kDossier);
    std::string o = "RIFF    WAVEfmt ";
    auto u32 = [&](std::uint32_t v) { for (int k = 0; k < 4; ++k) o.push_back(static_cast<char>(v >> (8 * k))); };
    auto u16 = [&](std::uint16_t v) { for (int k = 0; k < 2; ++k) o.push_back(static_cast<char>(v >> (8 * k))); };
    u32(16); u16(1); u16(1); u32(freq); u32(freq * 2); u16(2); u16(16);
    o += "data"; u32(static_cast<std::uint32_t>(n * 2));
    for (int i = 0; i < n; ++i) u16(static_cast<std::uint16_t>(i & 0xFFFF));
    const std::uint32_t riff = static_cast<std::uint32_t>(o.size() - 8);
    for (int k = 0; k < 4; ++k) o[4 + k] = static_cast<char>(riff >> (8 * k));
    std::ofstream(wav, std::ios::binary) << o;
  }
  const std::string flac = (kDossier / "rampe.flac").string();
  const std::string m4a = (kDossier / "rampe_alac.m4a").string();
  executer("ffmpeg -nostdin -y -i '" + wav.string() + "' '" + flac + "' -c:a alac '" + m4a + "'");
  for (const std::string& chemin : {wav.string(), flac, m4a}) {
    SCOPED_TRACE(chemin);
    auto p = ouvrir_piste(chemin);
    ASSERT_TRUE(p.ok()) << p.erreur().message;
    for (double cible : {0.0, 0.5, 3.25, 3.3333, 7.77777, 9.99}) {
      BlocAudio b;
      auto a = (*p)->aller_exact(cible, b);
      ASSERT_TRUE(a.ok()) << a.erreur().message;
      ASSERT_TRUE(a->atteinte);
      const long long image = std::llround(cible * freq);
      // The frame's own seconds, exactly: the engine reports them as the position.
      EXPECT_EQ(a->position, static_cast<double>(image) / freq);
      ASSERT_GT(b.images(), 0u);
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(b.plans[0][0] * 32768.0f)));
      EXPECT_EQ(v, static_cast<std::uint16_t>(image & 0xFFFF)) << cible;
    }
    BlocAudio b;
    auto a = (*p)->aller_exact(30.0, b);
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(a->hors_limites);
    EXPECT_DOUBLE_EQ(a->position, (*p)->duree());
  }
}

// Headers of the library's readers that declare a rate no sound has: no reader takes them
// for a track, and their facts never carry that rate.
TEST(FormatsDecodage, UneFrequenceAberranteNEstPasUnePiste) {
  const auto be = [](std::uint64_t v, int n) {
    std::string o;
    for (int k = n - 1; k >= 0; --k) o.push_back(static_cast<char>(v >> (8 * k)));
    return o;
  };
  const auto le = [](std::uint64_t v, int n) {
    std::string o;
    for (int k = 0; k < n; ++k) o.push_back(static_cast<char>(v >> (8 * k)));
    return o;
  };
  const std::string donnees(4000, '\0');
  const auto wav = [&](std::uint32_t freq) {
    const std::string fmt = le(1, 2) + le(2, 2) + le(freq, 4) + le(std::uint64_t{freq} * 4, 4) + le(4, 2) + le(16, 2);
    const std::string corps = "WAVEfmt " + le(16, 4) + fmt + "data" + le(donnees.size(), 4) + donnees;
    return "RIFF" + le(corps.size(), 4) + corps;
  };
  // AIFF's rate is an 80-bit extended float: 2.1e9 = (2,100,000,000 << 33) × 2^(30 − 63).
  const auto aiff = [&](std::uint64_t mantisse, int exposant) {
    const std::string comm = be(1, 2) + be(2000, 4) + be(16, 2) + be(16383 + exposant, 2) + be(mantisse, 8);
    const std::string corps = "AIFFCOMM" + be(comm.size(), 4) + comm + "SSND" + be(donnees.size() + 8, 4) +
                              be(0, 8) + donnees;
    return "FORM" + be(corps.size(), 4) + corps;
  };
  const auto caf = [&](double freq) {
    std::uint64_t bits;
    std::memcpy(&bits, &freq, 8);
    const std::string desc = be(bits, 8) + "lpcm" + be(2, 4) + be(2, 4) + be(1, 4) + be(1, 4) + be(16, 4);
    return "caff" + be(1, 2) + be(0, 2) + "desc" + be(desc.size(), 8) + desc + "data" + be(donnees.size() + 4, 8) +
           be(0, 4) + donnees;
  };
  const struct {
    std::string nom, contenu;
    bool piste;
  } cas[] = {
      {"juste.wav", wav(1536000), true},
      {"ghz.wav", wav(2100000000), false},
      {"juste.aiff", aiff(std::uint64_t{48000} << 48, 15), true},
      {"ghz.aiff", aiff(std::uint64_t{2100000000} << 33, 30), false},
      {"juste.caf", caf(44100), true},
      {"ghz.caf", caf(2.1e9), false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string chemin = ecrire(c.nom, c.contenu);
    auto p = ouvrir_piste(chemin);
    EXPECT_EQ(p.ok(), c.piste) << (p.ok() ? std::to_string((*p)->freq()) : p.erreur().message);
    if (!c.piste && !p.ok()) EXPECT_EQ(p.erreur().message, "Aucune piste audio lisible dans « " + c.nom + " »");
    const auto infos = lire_infos(chemin);
    if (infos) EXPECT_LE(infos->frequence, 1536000u);
    EXPECT_EQ(infos.has_value(), c.piste);
  }
}

}  // namespace formats_decodage_test
}  // namespace
