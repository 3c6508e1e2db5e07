// Declared sizes bounded by the file: which sizes are patched in each container, the
// reads through the shared byte source, and small files whose chunks claim gigabytes
// read by the metadata service and loaded by the engine within a small bound of time
// and memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bornes.h"
#include "formats/source.h"
#include "metadonnees/metadonnees.h"
#include "moteur/moteur.h"

#include "outils_sortie_fausse.h"

namespace {
namespace formats_bornes_test {

namespace fs = std::filesystem;
using namespace ulma;

namespace {

const fs::path kDossier = fs::path(ULMA_DOSSIER_FIXTURES) / "formats_bornes";

class Memoire : public FichierLu {
 public:
  explicit Memoire(std::string o) : o_(std::move(o)) {}
  Resultat<std::size_t> lire_a(std::uint64_t p, std::uint8_t* t, std::size_t n) override {
    if (p >= o_.size()) return std::size_t{0};
    const std::size_t k = std::min<std::size_t>(n, o_.size() - p);
    std::memcpy(t, o_.data() + p, k);
    return k;
  }
  Resultat<std::uint64_t> longueur() override { return o_.size(); }

 private:
  std::string o_;
};

std::string le(std::uint64_t v, int n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int k = 0; k < n; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
  return s;
}
std::string be(std::uint64_t v, int n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int k = 0; k < n; ++k) s[static_cast<std::size_t>(n - 1 - k)] = static_cast<char>(v >> (8 * k));
  return s;
}
std::string bloc_le(const std::string& id, const std::string& d) { return id + le(d.size(), 4) + d; }
std::string bloc_be(const std::string& id, const std::string& d) { return id + be(d.size(), 4) + d; }
std::string synchsafe(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 21 & 0x7F), static_cast<char>(v >> 14 & 0x7F),
                     static_cast<char>(v >> 7 & 0x7F), static_cast<char>(v & 0x7F)};
}

// Mono 16-bit PCM at 8 kHz.
const std::string kFmt = bloc_le("fmt ", le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2));
const std::string kDonnees = bloc_le("data", std::string(80, '\x10'));
// AIFF COMM: mono, 40 frames, 16-bit, 8000 Hz as an 80-bit float.
const std::string kComm = bloc_be("COMM", be(1, 2) + be(40, 4) + be(16, 2) + std::string("\x40\x0B\xFA\0\0\0\0\0\0\0", 10));
const std::string kSsnd = bloc_be("SSND", std::string(88, '\0'));
const std::string kInfoFlac = std::string("\x00\x00\x00\x22", 4) + be(4096, 2) + be(4096, 2) + std::string(6, '\0') +
                              std::string("\x01\xF4\x00\x70", 4) + std::string(20, '\0');

std::string riff(const std::string& corps) { return "RIFF" + le(corps.size() + 4, 4) + "WAVE" + corps; }
std::string form(const std::string& corps) { return "FORM" + be(corps.size() + 4, 4) + "AIFF" + corps; }
std::string caf(const std::string& corps) { return "caff" + be(1, 2) + be(0, 2) + corps; }
std::string bloc_caf(const std::string& id, const std::string& d, std::uint64_t taille) { return id + be(taille, 8) + d; }
const std::string kDescCaf = bloc_caf("desc", be(0x40BF400000000000ull, 8) + "lpcm" + be(0, 4) + be(2, 4) + be(1, 4) +
                                                  be(1, 4) + be(16, 4), 32);
// An ID3v2.3 tag holding one picture frame; both sizes are declared as given.
std::string id3(std::uint32_t taille_tag, std::uint32_t taille_image) {
  return "ID3" + std::string("\x03\x00\x00", 3) + synchsafe(taille_tag) + "APIC" + be(taille_image, 4) +
         std::string("\0\0\0image/png\0\x03\0\x89PNG", 19);
}

struct Fichier {
  const char* nom;
  std::string octets;
};

// Files of a few hundred bytes whose chunks, blocks or tags claim up to gigabytes.
std::vector<Fichier> fichiers_hostiles() {
  const std::string info = "INFO" + bloc_le("INAM", std::string("titre\0", 6)) + "IART" + le(2'000'000'000, 4) + "x";
  return {
      {"liste_info.wav", riff(kFmt + kDonnees + "LIST" + le(0x7FFFFFF0, 4) + "INFO" + "INAM" + le(1'900'000'000, 4) +
                              "titre" + "IART" + le(2'000'000'000, 4) + "x")},
      {"liste_avant_donnees.wav", riff(kFmt + "LIST" + le(info.size(), 4) + info + kDonnees)},
      {"bext.wav", riff(kFmt + kDonnees + "bext" + le(0x7FFFFFF0, 4) + std::string(40, 'b'))},
      {"ds64.wav", "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + bloc_le("ds64", le(1ull << 40, 8) + le(1ull << 40, 8) +
                                                                           le(1ull << 39, 8) + le(0, 4)) +
                       kFmt + "data" + le(0xFFFFFFFF, 4) + std::string(80, '\x10')},
      {"nom.aif", form(kComm + kSsnd + "NAME" + be(0x7FFFFFF0, 4) + "titre")},
      {"id3.aif", form(kComm + kSsnd + bloc_be("ID3 ", id3(0x0FFFFFFF, 0x0FFFFFF0)))},
      {"id3.mp3", id3(0x0FFFFFFF, 0x0FFFFFF0) + std::string("\xFF\xFB\x90\x00", 4) + std::string(400, '\0')},
      {"kuki.caf", caf(kDescCaf + bloc_caf("data", std::string(84, '\0'), 84) +
                       bloc_caf("kuki", std::string(16, '\0'), 0x7FFFFFF0))},
      {"image.flac", "fLaC" + kInfoFlac + std::string("\x86\xFF\xFF\xF0", 4) + std::string(30, '\0')},
  };
}

std::string ecrire(const Fichier& f) {
  fs::create_directories(kDossier);
  const fs::path p = kDossier / f.nom;
  std::ofstream(p, std::ios::binary) << f.octets;
  return p.string();
}

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long memoire_ko(const char* champ) {
  std::ifstream e("/proc/self/status");
  std::string ligne;
  while (std::getline(e, ligne)) {
    if (ligne.rfind(champ, 0) == 0) return std::stol(ligne.substr(std::strlen(champ)));
  }
  return -1;
}

// Peak resident memory growth of the whole process while `f` runs, in megabytes: the
// kernel's high-water mark is reset first.
template <class F>
double croissance_pic_mo(F&& f) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long avant = memoire_ko("VmRSS:");
  f();
  return static_cast<double>(memoire_ko("VmHWM:") - avant) / 1024.0;
}

}  // namespace

TEST(FormatsBornes, ChaqueTailleDeborderEstRameneeALaFin) {
  const std::string liste = riff(kFmt + kDonnees + "LIST" + le(0x7FFFFFF0, 4) + "INFO" +
                                 bloc_le("INAM", std::string("titre\0", 6)) + "IART" + le(2'000'000'000, 4) +
                                 std::string("x\0", 2));
  const std::string aiff = form(kComm + kSsnd + "NAME" + be(0x7FFFFFF0, 4) + "titre");
  const std::string aiff_id3 = form(kComm + kSsnd + bloc_be("ID3 ", id3(0x0FFFFFFF, 8)));
  const std::string rf64 = "RF64" + le(0xFFFFFFFF, 4) + "WAVE" +
                           bloc_le("ds64", le(1ull << 40, 8) + le(1ull << 40, 8) + le(1ull << 39, 8) + le(0, 4)) + kFmt +
                           "data" + le(0xFFFFFFFF, 4) + std::string(100, '\x10');
  const std::string kuki = caf(kDescCaf + bloc_caf("kuki", std::string(16, '\0'), 0x7FFFFFF0));
  const std::string flac = "fLaC" + kInfoFlac + std::string("\x86\xFF\xFF\xF0", 4) + std::string(30, '\0');
  const std::string mp3 = id3(0x0FFFFFFF, 0x0FFFFFF0) + std::string(400, '\0');
  const std::string sain = riff(kFmt + kDonnees + "LIST" + le(4 + 14, 4) + "INFO" + bloc_le("INAM", std::string("titre\0", 6)));
  struct Attendu {
    std::uint64_t position;
    std::uint64_t valeur;
    int octets;
    bool gros_boutiste;
  };
  const struct {
    const char* nom;
    std::string octets;
    std::vector<Attendu> attendu;
  } cas[] = {
      // The LIST reaches to the end; in it the second entry, which claims 2 GB.
      {"entrée INFO de 2 Go", liste, {{128, liste.size() - 132, 4, false}, {154, 2, 4, false}}},
      {"taille RIFF trop grande", "RIFF" + le(1'000'000'000, 4) + "WAVE" + kFmt,
       {{4, 12 + kFmt.size() - 8, 4, false}}},
      {"tailles ds64 d'un RF64", rf64, {{20, rf64.size() - 8, 8, false}, {28, 100, 8, false}}},
      {"bloc NAME d'un AIFF", aiff, {{aiff.size() - 9, 5, 4, true}}},
      {"FORM trop grand", "FORM" + be(0xFFFFFF00, 4) + "AIFF" + kComm, {{4, 4 + kComm.size(), 4, true}}},
      {"étiquette ID3 d'un bloc AIFF", aiff_id3, {{aiff_id3.size() - 37 + 6, 27, 4, true}}},
      {"étiquette ID3 en tête", mp3, {{6, 0x0000032B, 4, true}}},
      {"bloc kuki d'un CAF", kuki, {{8 + kDescCaf.size() + 4, 16, 8, true}}},
      // Cut inside its header: the picture block is no longer the last.
      {"bloc d'image FLAC", flac, {{42, 0x0600001E, 4, true}}},
      {"WAV sain", sain, {}},
      {"données CAF jusqu'à la fin", caf(kDescCaf + bloc_caf("data", std::string(20, '\0'), ~0ull)), {}},
      {"ni conteneur ni étiquette", std::string(300, 'x'), {}},
      {"trop court", "RIFF", {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Memoire m(c.octets);
    auto r = bornes_tailles(m);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), c.attendu.size());
    for (std::size_t i = 0; i < c.attendu.size(); ++i) {
      EXPECT_EQ((*r)[i].position, c.attendu[i].position);
      EXPECT_EQ((*r)[i].valeur, c.attendu[i].valeur);
      EXPECT_EQ((*r)[i].octets, c.attendu[i].octets);
      EXPECT_EQ((*r)[i].gros_boutiste, c.attendu[i].gros_boutiste);
    }
  }
}

TEST(FormatsBornes, LaSourceMontreLesTaillesReparéesEtBornees) {
  // Cut by a crash (RIFF and data sizes 0) with a LIST ahead whose entry claims 2 GB.
  const std::string liste = "INFO" + std::string("IART") + le(2'000'000'000, 4) + std::string("x\0", 2);
  const std::string octets =
      "RIFF" + le(0, 4) + "WAVE" + kFmt + bloc_le("LIST", liste) + "data" + le(0, 4) + std::string(4000, '\x11');
  const std::string chemin = ecrire({"coupe_liste.wav", octets});
  auto s = ouvrir_fichier(chemin);
  ASSERT_TRUE(s.ok()) << s.erreur().message;
  std::string lu(octets.size(), '\0');
  std::size_t n = 0;
  while (n < lu.size()) {
    auto r = (*s)->lire(reinterpret_cast<std::uint8_t*>(lu.data()) + n, 7);
    ASSERT_TRUE(r.ok());
    if (*r == 0) break;
    n += *r;
  }
  ASSERT_EQ(n, octets.size());
  const std::size_t entree = 12 + kFmt.size() + 8 + 4;
  const std::size_t donnees = 12 + kFmt.size() + 8 + liste.size();
  EXPECT_EQ(lu.substr(4, 4), le(octets.size() - 8, 4));
  EXPECT_EQ(lu.substr(entree + 4, 4), le(2, 4));
  EXPECT_EQ(lu.substr(donnees + 4, 4), le(4000, 4));
  s->reset();
  std::ifstream e(chemin, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(e)), {}), octets);

  EXPECT_EQ(ouvrir_fichier((kDossier / "absent.wav").string()).erreur().message, "No such file or directory");
  EXPECT_EQ(ouvrir_fichier(kDossier.string()).erreur().message, "Is a directory");
}

// The bound the fault asks for: such a file once cost 8 s and 1.9 GB to each of these
// readers. The time bound is ten times the target, for loaded machines and sanitizers.
TEST(FormatsBornes, UnPetitFichierQuiAnnonceDesGigaoctetsNeCouteRien) {
  auto pilote = std::make_shared<essais::SortieFausse>();
  auto moteur = moteur_nouveau(pilote);
  CacheMetadonnees cache(std::nullopt);
  // First use of the libraries, outside the measure: a sound file, and a refused one that
  // reaches the last fall-back (the system decoder loads its plugins on first use).
  const std::string sain = ecrire({"sain.wav", riff(kFmt + kDonnees)});
  ASSERT_EQ(metadonnees(cache, {sain}).size(), 1u);
  ASSERT_TRUE(demande_charger(*moteur, sain).ok());
  const std::string refuse = ecrire({"refuse.wav", riff(std::string(64, '\x7f'))});
  ASSERT_EQ(metadonnees(cache, {refuse}).size(), 1u);
  (void)demande_charger(*moteur, refuse);

  for (const auto& f : fichiers_hostiles()) {
    SCOPED_TRACE(f.nom);
    ASSERT_LT(f.octets.size(), 1000u);
    const std::string chemin = ecrire(f);
    for (const char* lecteur : {"metadonnees", "moteur_charger"}) {
      SCOPED_TRACE(lecteur);
      const auto debut = std::chrono::steady_clock::now();
      const double mo = croissance_pic_mo([&] {
        if (std::string_view(lecteur) == "metadonnees") {
          const auto fiches = metadonnees(cache, {chemin});
          ASSERT_EQ(fiches.size(), 1u);
        } else {
          (void)demande_charger(*moteur, chemin);  // a refusal is an answer too
        }
      });
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
      EXPECT_LT(mo, 50.0);
      EXPECT_LT(ms, 500.0);
    }
  }
}

}  // namespace formats_bornes_test
}  // namespace
