// The system decoder on files made by ffmpeg: WMA, AC-3, E-AC-3 and the sound of an MP4
// video open at their own rate and layout, read to their length, and seek to the frame a
// linear decode holds; a stream whose format changes midway stops with its text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/decodeur_systeme.h"
#include "outils_dossier.h"

namespace {
namespace formats_decodeur_systeme_test {

namespace fs = std::filesystem;
using namespace ulma;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "systeme";

// Made once per fixtures folder by ffmpeg from a 2 s chirp (`entree` is the lavfi
// source, `options` the output's codec and container).
std::string fabriquer(const std::string& nom, const std::string& entree, const std::string& options) {
  const fs::path p = kDossier / nom;
  if (!fs::exists(p)) {
    fs::create_directories(kDossier);
    const fs::path tmp = kDossier / ("tmp-" + nom);
    const std::string c = "ffmpeg -nostdin -y " + entree + " " + options + " '" + tmp.string() + "' >/dev/null 2>&1 && mv '" +
                          tmp.string() + "' '" + p.string() + "'";
    EXPECT_EQ(std::system(c.c_str()), 0) << c;
  }
  return p.string();
}

// A 2 s chirp as ffmpeg's first input, and the layout its output gets.
std::string son(int freq) {
  return "-f lavfi -i 'aevalsrc=0.4*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*500*t):s=" + std::to_string(freq) + ":d=2'";
}
std::string disposition(int canaux) {
  return canaux == 6 ? "-af 'pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1'" : "-af 'pan=stereo|c0=c0|c1=c1'";
}

std::vector<float> tout_lire(FluxSysteme& f) {
  std::vector<float> o;
  while (true) {
    auto n = f.lire(o, 4096);
    EXPECT_TRUE(n.ok()) << (n.ok() ? "" : n.erreur().message);
    if (!n.ok() || *n == 0) break;
  }
  return o;
}

}  // namespace

TEST(DecodeurSysteme, EveryFormatOpensAtItsLayoutAndSeeksExactly) {
  struct Cas {
    std::string nom;
    std::string fichier;
    std::uint32_t freq, canaux;
    std::uint64_t masque;
    std::string codec;
  } cas[] = {
      {"WMA", fabriquer("son.wma", son(44100), disposition(2) + " -c:a wmav2 -b:a 128k"), 44100, 2, 0x3, "WMA"},
      {"AC-3 5.1", fabriquer("son.ac3", son(48000), disposition(6) + " -c:a ac3 -b:a 384k"), 48000, 6, 0x3F, "AC-3"},
      {"E-AC-3", fabriquer("son.ec3", son(48000), disposition(2) + " -c:a eac3 -b:a 192k -f eac3"), 48000, 2, 0x3, "E-AC-3"},
      {"MP4 video",
       fabriquer("video.mp4", son(44100) + " -f lavfi -i testsrc=size=64x48:rate=10:duration=2",
                 disposition(2) + " -map 1:v -map 0:a -c:v mpeg4 -c:a aac -shortest"),
       44100, 2, 0x3, "AAC"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    auto o = decodeur_systeme_ouvrir(c.fichier);
    ASSERT_TRUE(o.ok()) << o.erreur().message;
    EXPECT_EQ(o->freq, c.freq);
    EXPECT_EQ(o->canaux, c.canaux);
    EXPECT_EQ(o->masque, c.masque);
    EXPECT_EQ(note_decodeur_systeme(c.fichier), c.codec);
    const auto tout = tout_lire(*o->flux);
    const std::uint64_t lues = tout.size() / c.canaux;
    // The framework's duration (estimated from the bit rate for bare AC-3) and the decoded
    // frames agree within a few packets.
    EXPECT_NEAR(static_cast<double>(lues), static_cast<double>(o->images), 0.04 * c.freq * 2);
    EXPECT_NEAR(static_cast<double>(lues) / c.freq, 2.0, 0.1);

    // Forward, backward, forward again.
    for (std::uint64_t f : {std::uint64_t{c.freq / 2}, std::uint64_t{12345}, std::uint64_t{c.freq}, std::uint64_t{0}}) {
      ASSERT_TRUE(o->flux->aller(f).ok());
      std::vector<float> b;
      while (b.size() < 256 * c.canaux) {
        auto n = o->flux->lire(b, 256);
        ASSERT_TRUE(n.ok());
        if (*n == 0) break;
      }
      ASSERT_GE(b.size(), 256u * c.canaux);
      for (std::size_t i = 0; i < 256 * c.canaux; ++i) ASSERT_EQ(b[i], tout[f * c.canaux + i]) << "frame " << f << " sample " << i;
    }
  }
}

TEST(DecodeurSysteme, AFormatChangeMidwayStops) {
  const auto stereo = fabriquer("partie_20.ac3", son(48000), disposition(2) + " -c:a ac3 -b:a 192k");
  const auto six = fabriquer("partie_51.ac3", son(48000), disposition(6) + " -c:a ac3 -b:a 384k");
  const fs::path p = kDossier / "change.ac3";
  {
    std::ofstream o(p, std::ios::binary);
    o << std::ifstream(stereo, std::ios::binary).rdbuf() << std::ifstream(six, std::ios::binary).rdbuf();
  }
  auto o = decodeur_systeme_ouvrir(p.string());
  ASSERT_TRUE(o.ok()) << o.erreur().message;
  EXPECT_EQ(o->canaux, 2u);
  std::vector<float> b;
  std::string message;
  while (true) {
    auto n = o->flux->lire(b, 4096);
    if (!n.ok()) {
      message = n.erreur().message;
      break;
    }
    if (*n == 0) break;
  }
  EXPECT_EQ(message, "Décodeur du système : le format change en cours de fichier");
}

// The notes the openings leave for the inspection report: the newest for a path wins,
// paths are compared by components, and only the last 64 are kept.
TEST(DecodeurSysteme, NotesKeepTheLast64) {
  noter_decodeur_systeme("/musique/a.wma", "WMA");
  noter_decodeur_systeme("/musique/a.wma", "WMA Pro");
  struct Cas {
    const char* chemin;
    std::optional<std::string> codec;
  } cas[] = {
      {"/musique/a.wma", "WMA Pro"},   {"/musique/./a.wma", "WMA Pro"}, {"//musique//a.wma", "WMA Pro"},
      {"\\musique\\a.wma", "WMA Pro"}, {"/musique/A.wma", std::nullopt}, {"musique/a.wma", std::nullopt},
  };
  for (const auto& c : cas) EXPECT_EQ(note_decodeur_systeme(c.chemin), c.codec) << c.chemin;
  noter_decodeur_systeme("/premier.wma", "WMA");
  for (int i = 1; i < 64; ++i) noter_decodeur_systeme("/autre" + std::to_string(i) + ".ac3", "AC-3");
  EXPECT_EQ(note_decodeur_systeme("/premier.wma"), "WMA");
  noter_decodeur_systeme("/dernier.ec3", "E-AC-3");
  EXPECT_EQ(note_decodeur_systeme("/premier.wma"), std::nullopt);
  EXPECT_EQ(note_decodeur_systeme("/autre1.ac3"), "AC-3");
  EXPECT_EQ(note_decodeur_systeme("/dernier.ec3"), "E-AC-3");
}

TEST(DecodeurSysteme, RefusalsAndNotes) {
  essais::Temporaire t("ulma-systeme");
  const auto texte = (t / "texte.wma").string();
  std::ofstream(texte) << "rien de sonore ici";
  EXPECT_FALSE(decodeur_systeme_ouvrir(texte).ok());
  EXPECT_FALSE(decodeur_systeme_ouvrir((t / "absent.wma").string()).ok());
  EXPECT_EQ(note_decodeur_systeme(texte), std::nullopt);

  // Files the framework's demuxers end without an error: a WAVE header with a negative
  // rate (its pad can never be converted) and a RealMedia header that asks for more
  // bytes than the file has (no pad at all). Both are refused, not waited on.
  const std::string kSansTaux(
      "\x52\x49\x46\x46\x74\x00\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x20\x10\x00\x00\x00\x01\x00\x01\x00"
      "\x40\x1f\x00\xe5\x80\x3e\x00\x00\x02\x00\x10\x00\x64\x61\x74\x61\x50\x00\x00\x00\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
      "\x10\x10\x10\x10",
      124);
  const std::string kRealCoupe(
      "\x2e\x52\x4d\x46\xa4\x00\x00\x00\x57\x41\xff\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e"
      "\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x76\x69\x64\x65\x6f\x2f\x78\x9e\x9e\x9e\x9e"
      "\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x9e\x62\x62\x62\x62\x62\x62\x62\x62\x62",
      68);
  for (const auto& [nom, octets] : {std::pair{"taux.wav", kSansTaux}, std::pair{"coupe.rm", kRealCoupe}}) {
    const auto chemin = (t / nom).string();
    std::ofstream(chemin, std::ios::binary) << octets;
    const auto o = decodeur_systeme_ouvrir(chemin);
    ASSERT_FALSE(o.ok()) << nom;
    EXPECT_EQ(o.erreur().message, "Aucune piste audio lisible") << nom;
  }
}

TEST(DecodeurSysteme, CodecNamesAndMasks) {
  struct Cas {
    FluxNatif f;
    std::string nom;
  } cas[] = {
      {{"audio/x-wma", 2}, "WMA"},        {{"audio/x-wma", 3}, "WMA Pro"},
      {{"audio/x-wma", 4}, "WMA Lossless"}, {{"audio/x-ac3"}, "AC-3"},
      {{"audio/x-eac3"}, "E-AC-3"},       {{"audio/mpeg", 1, 3}, "MP3"},
      {{"audio/mpeg", 1, 2}, "MPEG"},     {{"audio/mpeg", 4}, "AAC"},
      {{"audio/x-raw", 0, 0, "S16LE"}, "PCM"}, {{"audio/x-raw", 0, 0, "F32LE"}, "PCM flottant"},
      {{"audio/x-vorbis"}, "Vorbis"},     {{"audio/AMR"}, "AMR-NB"},
      {{"video/x-h264"}, "?"},            {{""}, "?"},
  };
  for (const auto& c : cas) EXPECT_EQ(nom_codec_systeme(c.f), c.nom) << c.f.type;
  struct CasMasque {
    std::uint64_t masque;
    std::uint32_t canaux;
    std::optional<std::uint64_t> attendu;
  } masques[] = {
      {0, 1, 1},          {0, 2, 3},        {0, 6, 0x3F},  {0x60F, 6, 0x60F}, {0x7, 2, 3},
      {0, 18, 0x3FFFF},   {0, 19, std::nullopt}, {0, 0, std::nullopt}, {0x04000000, 1, std::nullopt},
  };
  for (const auto& m : masques) EXPECT_EQ(masque_systeme(m.masque, m.canaux), m.attendu) << m.masque << " " << m.canaux;
}

}  // namespace formats_decodeur_systeme_test
}  // namespace
