// The WAV header repair: which sizes are patched, from the real length, and the reads
// through the repaired source.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "formats/source.h"
#include "formats/wav_entete.h"

namespace {
namespace formats_wav_entete_test {

using namespace ulma;

namespace {

// A file held in memory, whose length may be declared larger than its bytes (a big
// file whose tail the scan never reads).
class Memoire : public FichierLu {
 public:
  // A longueur of 0 stands for the real byte count; another value is reported as given, even past
  // the bytes held.
  explicit Memoire(std::string o, std::uint64_t longueur = 0) : o_(std::move(o)), l_(longueur ? longueur : o_.size()) {}
  Resultat<std::size_t> lire_a(std::uint64_t p, std::uint8_t* t, std::size_t n) override {
    // Past the held bytes a read gives 0, as at the end of a file, even where longueur() promises
    // more.
    if (p >= o_.size()) return std::size_t{0};
    const std::size_t k = std::min<std::size_t>(n, o_.size() - p);
    std::memcpy(t, o_.data() + p, k);
    return k;
  }
  Resultat<std::uint64_t> longueur() override { return l_; }

 private:
  // Must stay declared before l_: members are initialised in this order, and l_ takes its default
  // from o_.size() once o has been moved in.
  std::string o_;
  std::uint64_t l_;
};

// Little-endian, low byte first, as RIFF stores its sizes: 4000 is 0xFA0 and gives the bytes A0 0F
// 00 00.
std::string u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (8 * k));
  return s;
}

std::string fmt(std::uint16_t alignement) {
  std::string f = "fmt " + u32(16);
  // The explicit length 4 keeps the zero bytes, at which a plain C string would stop. The fields
  // are PCM, two channels, 44100 Hz and the byte rate.
  f += std::string("\x01\x00\x02\x00", 4) + u32(44100) + u32(44100u * alignement);
  f += std::string(1, static_cast<char>(alignement)) + std::string("\x00\x10\x00", 3);
  return f;
}

// riff and data are the sizes the header declares, octets the payload really present, so the two
// can disagree. A non-empty avant_data shifts the data size away from offset 40.
std::string wav(std::uint32_t riff, std::uint32_t data, std::size_t octets, std::uint16_t alignement = 4,
                const std::string& avant_data = "") {
  return "RIFF" + u32(riff) + "WAVE" + fmt(alignement) + avant_data + "data" + u32(data) + std::string(octets, '\x11');
}

}  // namespace

TEST(FormatsWavEntete, ReparationsSelonLesTailles) {
  const std::size_t entete = 12 + 24 + 8;  // RIFF header, fmt chunk, data header
  std::string bloc_vide;
  for (int i = 0; i < 64; ++i) bloc_vide += "junk" + u32(0);
  const struct {
    const char* nom;
    std::string octets;
    std::uint64_t longueur;
    // Expected patches as (offset, value), data size before RIFF size. With 10,000,002 payload
    // bytes and 4-byte frames, the data size rounds down to 10,000,000, while the RIFF size is the
    // whole length less 8: 10,000,038.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> attendu;
  } cas[] = {
      {"coupé par un plantage", wav(0, 0, 10'000'002), 0, {{40, 10'000'000}, {4, 10'000'002 + entete - 8}}},
      {"taille annoncée trop grande", wav(100'000'000, 100'000'000, 6'000'003), 0,
       {{40, 6'000'000}, {4, 6'000'003 + entete - 8}}},
      {"données vides suivies d'un LIST", wav(0, 0, 0) + "LIST" + u32(4) + "INFO", 0, {}},
      {"seule la taille RIFF déborde", wav(999'999, 1000, 1000), 0, {{4, 1000 + entete - 8}}},
      {"sain", wav(static_cast<std::uint32_t>(1000 + entete - 8), 1000, 1000), 0, {}},
      {"plus de 4 Gio sans taille", wav(0, 0, 64), 5'000'000'000ull, {}},
      {"données après 64 blocs", wav(0, 0, 4000, 4, bloc_vide), 0, {}},
      {"pas du RIFF", "FORM" + u32(0) + "AIFF" + std::string(100, '\0'), 0, {}},
      {"RF64", "RF64" + u32(0xFFFFFFFF) + "WAVE" + std::string(100, '\0'), 0, {}},
      {"trop court", "RIFF", 0, {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Memoire m(c.octets, c.longueur);
    auto r = wav_reparations(m);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), c.attendu.size());
    for (std::size_t i = 0; i < c.attendu.size(); ++i) {
      EXPECT_EQ((*r)[i].position, c.attendu[i].first);
      EXPECT_EQ((*r)[i].valeur, c.attendu[i].second);
    }
  }
}

TEST(FormatsWavEntete, LaSourceMontreLesTaillesSansToucherAuFichier) {
  const auto dossier = std::filesystem::path(ULMA_DOSSIER_FIXTURES) / "wav_entete";
  std::filesystem::create_directories(dossier);
  const auto chemin = dossier / "coupe.wav";
  const std::string octets = wav(0, 0, 4002);
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // file is opened for reading.
  std::ofstream(chemin, std::ios::binary) << octets;
  const int fd = ::open(chemin.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto s = ouvrir_source(fd);
  // Reads in small steps so that a patch is split across two reads.
  std::string lu;
  std::uint8_t t[3];
  for (;;) {
    auto r = s->lire(t, sizeof t);
    ASSERT_TRUE(r.ok());
    if (*r == 0) break;
    lu.append(reinterpret_cast<char*>(t), *r);
  }
  ASSERT_EQ(lu.size(), octets.size());
  EXPECT_EQ(lu.substr(4, 4), u32(static_cast<std::uint32_t>(octets.size() - 8)));
  EXPECT_EQ(lu.substr(40, 4), u32(4000));
  EXPECT_EQ(lu.substr(44), octets.substr(44));
  // Lands inside the patched field, so the patch must follow the position and not the read order:
  // bytes 41 and 42 are the 0F 00 of 4000.
  ASSERT_TRUE(s->aller(41, Origine::Debut).ok());
  ASSERT_EQ(*s->lire(t, 2), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t), 2), u32(4000).substr(1, 2));
  s.reset();
  std::ifstream e(chemin, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(e)), {}), octets);
}

}  // namespace formats_wav_entete_test
}  // namespace
