// The WAV writer, range decoding with its mixing and resampling, peaks, and the extract
// and slice commands through the test driver.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "commun/base64.h"
#include "extraction/enregistrement.h"
#include "extraction/extraction.h"
#include "extraction/plage.h"
#include "extraction/wav.h"
#include "outils_commande.h"
#include "outils_formats.h"
#include "outils_pilote.h"

// A disk that fails under one file: `read` of the file whose inode is `panne_inode` answers
// EIO from byte `panne_octet` on, and every other read goes to the C library. Defined here,
// it stands for the C library's `read` in this whole test program.
namespace {
std::atomic<ino_t> panne_inode{0};
std::atomic<off_t> panne_octet{0};
}  // namespace

extern "C" ssize_t read(int fd, void* tampon, size_t n) {
  using Lire = ssize_t (*)(int, void*, size_t);
  static const Lire suivant = reinterpret_cast<Lire>(dlsym(RTLD_NEXT, "read"));
  struct stat st;
  const ino_t cible = panne_inode.load();
  if (cible != 0 && fstat(fd, &st) == 0 && st.st_ino == cible && S_ISREG(st.st_mode)) {
    const off_t ici = lseek(fd, 0, SEEK_CUR);
    const off_t limite = panne_octet.load();
    if (ici >= limite) {
      errno = EIO;
      return -1;
    }
    n = std::min<size_t>(n, static_cast<size_t>(limite - ici));
  }
  return suivant(fd, tampon, n);
}

namespace ulma {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string lire(const fs::path& p) {
  std::ifstream e(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(e), {});
}
std::uint32_t u32_a(const std::string& o, std::size_t i) {
  std::uint32_t v;
  std::memcpy(&v, o.data() + i, 4);
  return v;
}
std::uint16_t u16_a(const std::string& o, std::size_t i) {
  std::uint16_t v;
  std::memcpy(&v, o.data() + i, 2);
  return v;
}
int executer(const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()); }

// The data chunk of a WAV file, found by walking the chunks.
std::string donnees_wav(const std::string& o) {
  for (std::size_t i = 12; i + 8 <= o.size();) {
    const std::uint32_t n = u32_a(o, i + 4);
    if (o.compare(i, 4, "data") == 0) return o.substr(i + 8, std::min<std::size_t>(n, o.size() - i - 8));
    i += 8 + n + (n & 1);
  }
  return {};
}

fs::path dossier_essai(const std::string& nom) {
  fs::path d = essai::dossier_fixtures("extraction") / nom;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One file written with `echantillons`, its bytes.
std::string ecrire_wav(const fs::path& p, std::uint32_t freq, std::uint16_t canaux, FormatEchantillon f,
                       const std::vector<float>& echantillons) {
  auto e = wav_ouvrir(p.string(), freq, canaux, f);
  EXPECT_TRUE(e.ok()) << e.erreur().message;
  EXPECT_TRUE(wav_ecrire(**e, echantillons).ok());
  auto fin = wav_terminer(std::move(*e));
  EXPECT_TRUE(fin.ok());
  const std::string o = lire(p);
  EXPECT_EQ(fin->octets, o.size());
  return o;
}

TEST(EcrivainWav, EntetesDesTroisFormats) {
  const fs::path d = dossier_essai("entetes");
  // 16-bit stereo, no frame: 44 bytes.
  std::string o = ecrire_wav(d / "a.wav", 48000, 2, FormatEchantillon::Entier16, {});
  ASSERT_EQ(o.size(), 44u);
  EXPECT_EQ(o.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_a(o, 4), 36u);
  EXPECT_EQ(o.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_a(o, 16), 16u);
  EXPECT_EQ(u16_a(o, 20), 1u);
  EXPECT_EQ(u16_a(o, 22), 2u);
  EXPECT_EQ(u32_a(o, 24), 48000u);
  EXPECT_EQ(u32_a(o, 28), 192000u);
  EXPECT_EQ(u16_a(o, 32), 4u);
  EXPECT_EQ(u16_a(o, 34), 16u);
  EXPECT_EQ(o.substr(36, 4), "data");
  EXPECT_EQ(u32_a(o, 40), 0u);
  // Float stereo, no frame: 58 bytes with the fact chunk.
  o = ecrire_wav(d / "b.wav", 48000, 2, FormatEchantillon::Flottant32, {});
  ASSERT_EQ(o.size(), 58u);
  EXPECT_EQ(u32_a(o, 4), 50u);
  EXPECT_EQ(u32_a(o, 16), 18u);
  EXPECT_EQ(u16_a(o, 20), 3u);
  EXPECT_EQ(u16_a(o, 34), 32u);
  EXPECT_EQ(u16_a(o, 36), 0u);
  EXPECT_EQ(o.substr(38, 4), "fact");
  EXPECT_EQ(u32_a(o, 42), 4u);
  EXPECT_EQ(u32_a(o, 46), 0u);
  EXPECT_EQ(o.substr(50, 4), "data");
  EXPECT_EQ(u32_a(o, 54), 0u);
  // 24-bit mono, 3 frames: 9 data bytes and a pad byte.
  o = ecrire_wav(d / "c.wav", 44100, 1, FormatEchantillon::Entier24, {0.f, 0.f, 0.f});
  EXPECT_EQ(o.size(), 54u);
  EXPECT_EQ(u32_a(o, 4), 46u);
  EXPECT_EQ(u32_a(o, 40), 9u);
  // Float with frames: the fact chunk counts them; 5 samples on 2 channels are 2 frames.
  o = ecrire_wav(d / "d.wav", 48000, 2, FormatEchantillon::Flottant32, {1, 2, 3, 4, 5});
  EXPECT_EQ(u32_a(o, 46), 2u);
  // An existing file is never replaced.
  auto r = wav_ouvrir((d / "a.wav").string(), 48000, 2, FormatEchantillon::Entier16);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.erreur().message.starts_with("Impossible d'écrire « a.wav » : ")) << r.erreur().message;
}

TEST(EcrivainWav, ConversionDesEchantillons) {
  const fs::path d = dossier_essai("conversion");
  const float inf = INFINITY, nan = NAN;
  std::string o = donnees_wav(ecrire_wav(d / "16.wav", 8000, 1, FormatEchantillon::Entier16,
                                         {1.0f, -1.0f, 0.5f, nan, inf, 1.5f, -0.25f, 1.0f / 65536, -1.0f / 65536,
                                          0.49999997f / 32768, -0.0f, 2.5f / 32768}));
  // Half-way cases go away from zero, on both sides.
  const std::vector<std::int16_t> attendus16{32767, -32768, 16384, 0, 0, 32767, -8192, 1, -1, 0, 0, 3};
  ASSERT_EQ(o.size(), 2 * attendus16.size());
  for (std::size_t i = 0; i < attendus16.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(u16_a(o, 2 * i)), attendus16[i]) << i;
  o = donnees_wav(ecrire_wav(d / "24.wav", 8000, 1, FormatEchantillon::Entier24, {1.5f, -1.5f, 0.5f, -1.0f / 8388608,
                                                                                       1.5f / 8388608, -2.5f / 8388608}));
  const std::vector<std::int32_t> attendus24{8388607, -8388608, 4194304, -1, 2, -3};
  for (std::size_t i = 0; i < attendus24.size(); ++i) {
    std::int32_t v = static_cast<std::uint8_t>(o[3 * i]) | static_cast<std::uint8_t>(o[3 * i + 1]) << 8 |
                     static_cast<std::int8_t>(o[3 * i + 2]) * 65536;
    EXPECT_EQ(v, attendus24[i]) << i;
  }
  o = donnees_wav(ecrire_wav(d / "32.wav", 8000, 1, FormatEchantillon::Flottant32, {2.5f, nan, -inf}));
  float f[3];
  std::memcpy(f, o.data(), 12);
  EXPECT_EQ(f[0], 2.5f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
}

TEST(EcrivainWav, LimiteDeQuatreGo) {
  // 16-bit mono: RIFF size = 36 + 2 × frames.
  const std::uint64_t juste = (0xFFFFFFFFull - 36) / 2;  // RIFF 0xFFFFFFFF - 1 (even data)
  EXPECT_TRUE(entete_wav(48000, 1, FormatEchantillon::Entier16, juste).ok());
  // 24-bit mono: RIFF = 36 + 3n + (n odd); the largest n that fits and the next one.
  EXPECT_TRUE(entete_wav(48000, 1, FormatEchantillon::Entier24, 1431655752).ok());
  auto r = entete_wav(48000, 1, FormatEchantillon::Entier24, 1431655753);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.erreur().message.starts_with("Plus de 4 Go : trop long pour un fichier WAV.")) << r.erreur().message;
  EXPECT_EQ(entete_wav(48000, 65535, FormatEchantillon::Flottant32, ~0ull).erreur().message, "Extrait trop long.");
}

// A disk that fills up while a file is written (a file size limit, in a child process):
// the writer answers the failure and leaves a valid WAV of the frames that reached the
// disk, whose header claims no byte more than the file holds, whether the header was
// last rewritten by a check or by the end.
TEST(EcrivainWav, UnDisquePleinLaisseUnFichierValide) {
  const fs::path d = dossier_essai("disque_plein");
  struct Cas {
    const char* nom;
    FormatEchantillon format;
    std::uint16_t canaux;
    rlim_t limite;
    bool valider;
  };
  const Cas cas[] = {
      {"flottant.wav", FormatEchantillon::Flottant32, 2, 100000, false},
      {"flottant_valide.wav", FormatEchantillon::Flottant32, 2, 100000, true},
      {"entier24_mono.wav", FormatEchantillon::Entier24, 1, 1500001, false},
      {"juste_l_entete.wav", FormatEchantillon::Flottant32, 2, 60, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path p = d / c.nom;
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit l{c.limite, c.limite};
      ::setrlimit(RLIMIT_FSIZE, &l);
      auto e = wav_ouvrir(p.string(), 48000, c.canaux, c.format);
      if (!e.ok()) ::_exit(2);
      const std::vector<float> bloc(4096 * c.canaux, 0.25f);
      bool echec = false;
      for (int i = 0; i < 200 && !echec; ++i) {
        echec = !wav_ecrire(**e, bloc).ok() || (c.valider && i % 10 == 9 && !(*e)->valider().ok());
      }
      auto fin = wav_terminer(std::move(*e));
      ::_exit(!fin.ok() && fin.erreur().message.ends_with("File too large") ? 0 : 1);
    }
    int statut = -1;
    ::waitpid(enfant, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "the failure is the answer";
    const std::string o = lire(p);
    const std::size_t entete = c.format == FormatEchantillon::Flottant32 ? 58 : 44;
    ASSERT_GE(o.size(), entete);
    EXPECT_EQ(u32_a(o, 4), o.size() - 8);
    EXPECT_EQ(u32_a(o, entete - 4), o.size() - entete);
    EXPECT_EQ((o.size() - entete) % (c.canaux * octets_par_echantillon(c.format)), 0u);
    EXPECT_LE(o.size(), c.limite);
  }
}

TEST(Mixage, MatricesDesDispositions) {
  constexpr std::uint64_t k51 = 0x3F;  // FL FR FC LFE BL BR
  struct Cas {
    std::uint32_t entree, sortie;
    std::uint64_t masque;
    std::vector<float> attendu;
  };
  const float g = 1.0f / (2.0f + 0.7071f);
  const std::vector<Cas> cas{
      {6, 2, k51, {g, 0, 0.7071f * g, 0, g, 0, 0, g, 0.7071f * g, 0, 0, g}},
      {6, 1, k51, {0.2f, 0.2f, 0.2f, 0, 0.2f, 0.2f}},
      {2, 1, 0x3, {0.5f, 0.5f}},
      {1, 2, 0x4, {1, 1}},
      {2, 2, 0x3, {1, 0, 0, 1}},
      // Four channels without a known layout: the further two go to both sides.
      {4, 2, 0, {1.0f / 2.4142f, 0, 0.7071f / 2.4142f, 0.7071f / 2.4142f, 0, 1.0f / 2.4142f, 0.7071f / 2.4142f, 0.7071f / 2.4142f}},
  };
  for (const auto& c : cas) {
    const auto m = matrice_mixage(c.entree, c.sortie, c.masque);
    ASSERT_EQ(m.size(), c.attendu.size());
    for (std::size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], c.attendu[i], 1e-6) << c.entree << "→" << c.sortie << " " << i;
  }
}

TEST(Noms, TempsNomsEtCreationsExclusives) {
  EXPECT_EQ(temps_nomme(61.25), "1m01s250");
  EXPECT_EQ(temps_nomme(65.5), "1m05s500");
  EXPECT_EQ(temps_nomme(0.0004), "0m00s000");
  EXPECT_EQ(temps_nomme(3600.9996), "60m01s000");
  EXPECT_EQ(radical_source("/x/Chanson.flac"), "Chanson");
  EXPECT_EQ(radical_source("/"), "Extrait");
  const fs::path d = dossier_essai("noms");
  EXPECT_EQ(nom_unique(d.string(), "a", ".wav"), (d / "a.wav").string());
  std::ofstream(d / "a.wav") << "x";
  EXPECT_EQ(nom_unique(d.string(), "a", ".wav"), (d / "a (2).wav").string());
  // Ten creations at once: ten distinct files, the one already there left as it was.
  std::vector<std::string> noms(10);
  std::vector<std::thread> fils;
  for (auto& n : noms)
    fils.emplace_back([&n, &d] {
      auto r = creer_unique(d.string(), "a", ".wav");
      if (r.ok()) n = r->chemin, ::close(r->fd);
    });
  for (auto& f : fils) f.join();
  EXPECT_EQ(std::set<std::string>(noms.begin(), noms.end()).size(), 10u);
  EXPECT_EQ(std::set<std::string>(noms.begin(), noms.end()).count((d / "a.wav").string()), 0u);
  EXPECT_EQ(lire(d / "a.wav"), "x");
  // Slice folders take the next free name too.
  auto t1 = dossier_tranches(d.string(), "Chanson");
  auto t2 = dossier_tranches(d.string(), "Chanson");
  ASSERT_TRUE(t1.ok() && t2.ok());
  EXPECT_EQ(*t1, (d / "Chanson").string());
  EXPECT_EQ(*t2, (d / "Chanson (2)").string());
}

double sinus(double f, std::size_t i) { return std::sin(2 * M_PI * f * static_cast<double>(i) / 48000.0) / 8; }
constexpr double kFrequencesSix[6] = {200, 300, 400, 50, 500, 600};

// One second of 5.1 (FL FR FC LFE BL BR) float at 48 kHz, one sine per channel, in an
// extensible header that carries the channel mask.
void ecrire_six(const fs::path& p) {
  essais::Octets o;
  const std::uint32_t n = 48000, donnees = n * 6 * 4;
  o.texte("RIFF").le(4 + 48 + 8 + donnees, 4).texte("WAVEfmt ").le(40, 4).le(0xFFFE, 2).le(6, 2).le(48000, 4);
  o.le(48000 * 24, 4).le(24, 2).le(32, 2).le(22, 2).le(32, 2).le(0x3F, 4);
  o.le(3, 4).le(0x00100000, 4).le(0xAA000080, 4).le(0x719B3800, 4).texte("data").le(donnees, 4);
  for (std::uint32_t i = 0; i < n; ++i)
    for (double f : kFrequencesSix) {
      const float x = static_cast<float>(sinus(f, i));
      o.brut(&x, 4);
    }
  essais::ecrire_fichier(p.string(), o.o);
}

// The sources, made once with sox.
struct Sources {
  fs::path dossier = essai::dossier_fixtures("extraction_sources");
  fs::path stereo48 = dossier / "Chanson.wav";
  fs::path stereo44 = dossier / "quarante-quatre.flac";
  fs::path six = dossier / "six.wav";
  fs::path mono = dossier / "mono.wav";
  fs::path mp3 = dossier / "bruit.mp3";
  // AAC of pink noise, whose encoder fills some bands with substituted noise.
  fs::path m4a = dossier / "bruit.m4a";
  fs::path adts = dossier / "bruit.aac";
  Sources() {
    if (!fs::exists(stereo48))
      EXPECT_EQ(executer("sox -n -r 48000 -c 2 -b 24 '" + stereo48.string() + "' synth 70 whitenoise vol 0.5"), 0);
    if (!fs::exists(stereo44))
      EXPECT_EQ(executer("sox -n -r 44100 -c 2 -b 16 '" + stereo44.string() + "' synth 3 sine 440 sine 660 vol 0.5"), 0);
    if (!fs::exists(six)) ecrire_six(six);
    if (!fs::exists(mono))
      EXPECT_EQ(executer("sox -n -r 48000 -c 1 -e floating-point -b 32 '" + mono.string() + "' synth 1 sine 330 vol 0.5"), 0);
    if (!fs::exists(mp3))
      EXPECT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i anoisesrc=d=8:c=pink:r=44100 -ac 2 -b:a 128k '" + mp3.string() + "'"), 0);
    for (const fs::path& aac : {m4a, adts})
      if (!fs::exists(aac))
        EXPECT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i anoisesrc=d=8:c=pink:r=44100:seed=3 -ac 2 -c:a aac -b:a 128k '" +
                           aac.string() + "'"),
                  0);
  }
};
const Sources& sources() {
  static const Sources s;
  return s;
}

std::vector<float> flottants(const std::string& donnees) {
  std::vector<float> v(donnees.size() / 4);
  std::memcpy(v.data(), donnees.data(), v.size() * 4);
  return v;
}

class ExtractionPilote : public ::testing::Test {
 protected:
  essais::Pilote pilote;
  Json extraire(const fs::path& source, double debut, double fin, const Json& options, const fs::path& vers) {
    return pilote.appeler("extraction_extraire", {{"chemin", source.string()}, {"debut", debut}, {"fin", fin},
                                                  {"options", options}, {"vers", vers.string()}});
  }
};

TEST_F(ExtractionPilote, SelectionEgaleAuDecoupageDeSox) {
  const auto& s = sources();
  const fs::path d = dossier_essai("egale");
  const Json r = extraire(s.stereo48, 61.25, 65.5, Json::object(), d);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  const Json& f = r["ok"];
  EXPECT_EQ(f["nom"], "Chanson – 1m01s250 à 1m05s500.wav");
  EXPECT_EQ(f["dossier"], d.string());
  EXPECT_EQ(f["freq"], 48000);
  EXPECT_EQ(f["bits"], 24);
  EXPECT_EQ(f["canaux"], 2);
  EXPECT_EQ(f["flottant"], false);
  EXPECT_EQ(f["converti"], true);
  EXPECT_EQ(f["hors_choix"], false);
  EXPECT_DOUBLE_EQ(f["duree"].get<double>(), 4.25);
  const std::string o = lire(f["chemin"].get<std::string>());
  EXPECT_EQ(f["octets"], o.size());
  ASSERT_EQ(executer("sox '" + s.stereo48.string() + "' '" + (d / "sox.wav").string() + "' trim 61.25 4.25"), 0);
  const std::string attendu = donnees_wav(lire(d / "sox.wav"));
  ASSERT_EQ(attendu.size(), 204000u * 6);
  EXPECT_TRUE(donnees_wav(o) == attendu);
  // The same range twice more: the next free names.
  EXPECT_EQ(extraire(s.stereo48, 61.25, 65.5, Json::object(), d)["ok"]["nom"], "Chanson – 1m01s250 à 1m05s500 (2).wav");
  EXPECT_EQ(extraire(s.stereo48, 61.25, 65.5, Json::object(), d)["ok"]["nom"], "Chanson – 1m01s250 à 1m05s500 (3).wav");
  // Ten extractions of one range at once: ten distinct files, each the whole range.
  const fs::path dix = dossier_essai("egale_dix");
  std::vector<Resultat<FichierExtrait>> faits(10, erreur("pas lancé"));
  std::vector<std::thread> fils;
  for (auto& f : faits) fils.emplace_back([&f, &s, &dix] { f = extraire_selection(s.stereo48.string(), 61.25, 65.5, Options{}, dix.string()); });
  for (auto& f : fils) f.join();
  std::set<std::string> chemins;
  for (const auto& f : faits) {
    ASSERT_TRUE(f.ok()) << f.erreur().message;
    chemins.insert(f->chemin);
    EXPECT_TRUE(donnees_wav(lire(f->chemin)) == attendu) << f->nom;
  }
  EXPECT_EQ(chemins.size(), 10u);
}

TEST_F(ExtractionPilote, ReechantillonnageEtMixages) {
  const auto& s = sources();
  const fs::path d = dossier_essai("mixages");
  // 44.1 kHz to 48 kHz: exactly round(48000 / 44100 × frames), the sine in phase.
  Json r = extraire(s.stereo44, 0.5, 2.5, {{"bits", 32}}, d);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  auto x = flottants(donnees_wav(lire(r["ok"]["chemin"].get<std::string>())));
  const std::size_t images = 88200;
  ASSERT_EQ(x.size() / 2, static_cast<std::size_t>(std::llround(48000.0 / 44100.0 * images)));
  double ecart = 0;
  for (std::size_t i = 2000; i < x.size() / 2 - 2000; ++i)
    ecart = std::max(ecart, std::fabs(x[2 * i] - 0.5 * std::sin(2 * M_PI * 440 * (0.5 + i / 48000.0))));
  EXPECT_LT(ecart, 2e-3);
  // 5.1 to stereo: left = (FL + 0.7071 FC + BL) / 2.7071, no LFE.
  r = extraire(s.six, 0, 0.5, {{"bits", 32}}, d);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  x = flottants(donnees_wav(lire(r["ok"]["chemin"].get<std::string>())));
  ASSERT_EQ(x.size(), 48000u);
  double pire = 0;
  for (std::size_t i = 0; i < 24000; ++i) {
    const double g = (sinus(200, i) + 0.7071 * sinus(400, i) + sinus(500, i)) / 2.7071;
    const double dr = (sinus(300, i) + 0.7071 * sinus(400, i) + sinus(600, i)) / 2.7071;
    pire = std::max({pire, std::fabs(x[2 * i] - g), std::fabs(x[2 * i + 1] - dr)});
  }
  EXPECT_LT(pire, 1e-4);
  // Mono to stereo: both sides equal the source; stereo to mono: the mean.
  r = extraire(s.mono, 0, 0.5, {{"bits", 32}}, d);
  x = flottants(donnees_wav(lire(r["ok"]["chemin"].get<std::string>())));
  ASSERT_EQ(x.size(), 48000u);
  for (std::size_t i = 0; i < 24000; i += 97) EXPECT_EQ(x[2 * i], x[2 * i + 1]);
  r = extraire(s.six, 0, 0.5, {{"bits", 32}, {"mono", true}}, d);
  EXPECT_EQ(r["ok"]["canaux"], 1);
  x = flottants(donnees_wav(lire(r["ok"]["chemin"].get<std::string>())));
  ASSERT_EQ(x.size(), 24000u);
  pire = 0;
  for (std::size_t i = 0; i < 24000; ++i)
    pire = std::max(pire, std::fabs(x[i] - 0.2 * (sinus(200, i) + sinus(300, i) + sinus(400, i) + sinus(500, i) + sinus(600, i))));
  EXPECT_LT(pire, 1e-4);
  // Speed 2 from 48 kHz: half as many frames, labelled 48 kHz.
  r = extraire(s.stereo48, 1, 3, {{"vitesse", 2.0}, {"bits", 16}}, d);
  EXPECT_EQ(r["ok"]["freq"], 48000);
  EXPECT_DOUBLE_EQ(r["ok"]["duree"].get<double>(), 1.0);
}

// A trim decodes what it cannot copy, in a format that follows the source: linear PCM
// keeps its depth (8 bits widened to 16), and companded A-law and µ-law, like lossy
// codecs, become 32-bit float.
TEST_F(ExtractionPilote, UnRognageDecodeSuitLeCodageDeLaSource) {
  const fs::path d = dossier_essai("format_source");
  const struct {
    const char* nom;
    const char* options;
    int bits;
    bool flottant;
  } cas[] = {
      {"u8.au", "-c:a pcm_s8", 16, false},
      {"s24.aiff", "-c:a pcm_s24be", 24, false},
      {"alaw.wav", "-c:a pcm_alaw", 32, true},
      {"mulaw.wav", "-c:a pcm_mulaw", 32, true},
      {"mulaw.au", "-c:a pcm_mulaw", 32, true},
  };
  std::string sorties;
  for (const auto& c : cas) sorties += std::string(" ") + c.options + " '" + (d / c.nom).string() + "'";
  ASSERT_EQ(executer("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=1'" + sorties), 0);
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const Json r = pilote.appeler("extraction_rogner", {{"chemin", (d / c.nom).string()}, {"debut", 0}, {"fin", 0.5}, {"vers", nullptr}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["converti"], true);
    EXPECT_EQ(r["ok"]["bits"], c.bits);
    EXPECT_EQ(r["ok"]["flottant"], c.flottant);
  }
}

// An AAC range is the very frames of a decode from the start (here the decoding library's
// own command-line decode): the substituted noise of some bands included, which a decoder
// that starts at a seek draws otherwise.
TEST_F(ExtractionPilote, PlageAacEgaleAuDecodageEntier) {
  const auto& s = sources();
  const fs::path d = dossier_essai("aac");
  for (const fs::path& source : {s.m4a, s.adts}) {
    const fs::path entier = d / (source.stem().string() + source.extension().string() + ".f32");
    ASSERT_EQ(executer("ffmpeg -nostdin -y -i '" + source.string() + "' -f f32le -c:a pcm_f32le '" + entier.string() + "'"), 0);
    const auto tout = flottants(lire(entier));
    for (const auto& [debut, fin] : std::vector<std::pair<double, double>>{{0.3, 2.9}, {3.7, 7.5}, {0.01, 0.4}}) {
      const Json r = extraire(source, debut, fin, {{"freq", 44100}, {"bits", 32}}, d);
      ASSERT_TRUE(r.contains("ok")) << r.dump();
      const auto x = flottants(donnees_wav(lire(r["ok"]["chemin"].get<std::string>())));
      const auto S = static_cast<std::size_t>(std::llround(debut * 44100)), E = static_cast<std::size_t>(std::llround(fin * 44100));
      ASSERT_EQ(x.size(), 2 * (E - S)) << source.filename() << " " << debut;
      ASSERT_LE(2 * E, tout.size());
      std::size_t differentes = 0, premiere = 0;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != tout[2 * S + i] && differentes++ == 0) premiere = i / 2;
      EXPECT_EQ(differentes, 0u) << source.filename() << " [" << debut << ", " << fin << ") : la première à l'image "
                                 << S + premiere;
    }
  }
}

TEST_F(ExtractionPilote, RefusEtTranches) {
  const auto& s = sources();
  const fs::path d = dossier_essai("refus");
  struct Cas {
    double debut, fin;
    Json options;
    std::string debut_texte;
  };
  const std::vector<Cas> cas{
      {1, 2, {{"freq", 22050}}, "Fréquence de 22050 Hz non proposée."},
      {1, 2, {{"bits", 8}}, "Format de 8 bits non proposé (16, 24 ou 32 flottants)."},
      {1, 2, {{"vitesse", 4.01}}, "Vitesse hors limites."},
      {1, 1.004, Json::object(), "Sélection vide : "},
      {-1, 2, Json::object(), "Sélection vide : "},
      // Past the end of the file: not one frame to write, and no empty file left behind.
      {1e6, 1e6 + 1, Json::object(), "Rien à extraire : le passage choisi ne tient aucun échantillon du fichier."},
  };
  for (const auto& c : cas) {
    const Json r = extraire(s.stereo48, c.debut, c.fin, c.options, d);
    ASSERT_TRUE(r.contains("erreur")) << r.dump();
    EXPECT_TRUE(r["erreur"].get<std::string>().starts_with(c.debut_texte)) << r.dump();
  }
  EXPECT_TRUE(fs::is_empty(d));
  const Json bref = extraire(s.stereo48, 1, 1.005, {{"vitesse", 4.0}}, d);
  EXPECT_TRUE(bref.contains("ok")) << bref.dump();
  Json r = extraire(d / "absent.wav", 1, 2, Json::object(), d);
  EXPECT_EQ(r["erreur"], "Fichier introuvable : « absent.wav »");
  // Three ranges, the second too short: slices 01 and 03.
  r = pilote.appeler("extraction_tranches", {{"chemin", s.stereo48.string()},
                                             {"plages", Json::array({{0, 10}, {10, 10.003}, {10.003, 20}})},
                                             {"options", {{"bits", 16}}}, {"dossier", false}, {"vers", d.string()}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  ASSERT_EQ(r["ok"].size(), 2u);
  EXPECT_EQ(r["ok"][0]["nom"], "Chanson – tranche 01.wav");
  EXPECT_EQ(r["ok"][1]["nom"], "Chanson – tranche 03.wav");
  EXPECT_NEAR(r["ok"][1]["duree"].get<double>(), 9.997, 1e-9);
  r = pilote.appeler("extraction_tranches", {{"chemin", s.stereo48.string()}, {"plages", Json::array()},
                                             {"dossier", false}, {"vers", d.string()}});
  EXPECT_TRUE(r["erreur"].get<std::string>().starts_with("Aucune tranche : Alt + clic sur l")) << r.dump();
  // Into a new folder next to the source.
  const fs::path copie = d / "source" / "Chanson.wav";
  fs::create_directories(copie.parent_path());
  fs::copy_file(s.stereo48, copie);
  r = pilote.appeler("extraction_tranches", {{"chemin", copie.string()}, {"plages", Json::array({{1, 2}})},
                                             {"dossier", true}, {"vers", nullptr}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"][0]["dossier"], (d / "source" / "Chanson").string());
  EXPECT_EQ(r["ok"][0]["repli"], false);
  // The folder command: a writable choice is used as it stands.
  EXPECT_EQ(pilote.appeler("extraction_dossier", {{"vers", d.string()}})["ok"], d.string());
  EXPECT_EQ(pilote.appeler("extraction_montrer", {{"chemin", (d / "rien.txt").string()}, {"dossier", true}})["erreur"],
            "Introuvable : « rien.txt »");
}

// The disk fails under the source 5 s in: an extract across that point is an error naming
// where the decoding stopped, and leaves no file; slices written before it are named.
TEST(Extraction, PanneDeLectureAuMilieuDUnePlage) {
  const fs::path d = dossier_essai("panne");
  const fs::path source = d / "Panne.wav";
  ASSERT_EQ(executer("sox -n -r 48000 -c 2 -b 16 '" + source.string() + "' synth 10 sine 440 vol 0.5"), 0);
  struct stat st;
  ASSERT_EQ(stat(source.c_str(), &st), 0);
  const fs::path vers = d / "extraits";
  fs::create_directories(vers);
  panne_octet = 44 + 5 * 48000 * 4;
  panne_inode = st.st_ino;
  auto r = extraire_selection(source.string(), 2, 8, Options{}, vers.string());
  auto t = exporter_tranches(source.string(), {{0, 2}, {2, 4}, {4, 8}}, Options{}, vers.string());
  panne_inode = 0;
  ASSERT_FALSE(r.ok()) << r->nom << " is " << r->duree << " s long";
  const std::string& m = r.erreur().message;
  const std::string debut = "Décodage de « Panne.wav » interrompu à ";
  ASSERT_TRUE(m.starts_with(debut)) << m;
  // "0m05s000", where the readable bytes end, or a little sooner when a block was held back.
  const double s = std::stod(m.substr(debut.size() + 2, 2)) + std::stod(m.substr(debut.size() + 5, 3)) / 1000;
  EXPECT_GT(s, 4) << m;
  EXPECT_LE(s, 5) << m;
  ASSERT_FALSE(t.ok()) << t->size() << " slices";
  EXPECT_TRUE(t.erreur().message.starts_with(debut)) << t.erreur().message;
  EXPECT_TRUE(t.erreur().message.ends_with(" Tranches déjà écrites : « Panne – tranche 01.wav », « Panne – tranche 02.wav »."))
      << t.erreur().message;
  std::set<std::string> ecrits;
  for (const auto& e : fs::directory_iterator(vers)) ecrits.insert(e.path().filename().string());
  EXPECT_EQ(ecrits, (std::set<std::string>{"Panne – tranche 01.wav", "Panne – tranche 02.wav"}));
}

TEST_F(ExtractionPilote, Cretes) {
  const auto& s = sources();
  const auto cretes = [&](const fs::path& p, double debut, double fin, std::uint32_t n) {
    return pilote.appeler("extraction_cretes", {{"chemin", p.string()}, {"debut", debut}, {"fin", fin}, {"n", n}});
  };
  EXPECT_EQ(cretes_plage(s.stereo48.string(), 0, INFINITY, 10).erreur().message, "Plage vide.");
  EXPECT_EQ(cretes_plage(s.stereo48.string(), NAN, 1, 10).erreur().message, "Plage vide.");
  for (const auto& [debut, fin] : std::vector<std::pair<double, double>>{{1, 1}, {2, 1}}) {
    const Json r = cretes(s.stereo48, debut, fin, 10);
    EXPECT_EQ(r["erreur"], "Plage vide.") << debut << " " << fin << r.dump();
  }
  const auto corps = [](const Json& r) {
    EXPECT_TRUE(r.contains("binaire")) << r.dump();
    auto o = base64_decoder(r.value("binaire", std::string()));
    return o ? std::string(o->begin(), o->end()) : std::string();
  };
  std::string o = corps(cretes(s.stereo48, -1, 1, 0));
  ASSERT_EQ(o.size(), 24u + 16);
  double t0;
  std::memcpy(&t0, o.data(), 8);
  EXPECT_EQ(t0, 0.0);
  EXPECT_EQ(u32_a(o, 16), 2u);
  EXPECT_EQ(u32_a(o, 20), 1u);
  o = corps(cretes(s.stereo48, 0, 1, 100000));
  EXPECT_EQ(u32_a(o, 20), 65536u);
  // Ten frames in 100 buckets: no hole after the first filled bucket.
  o = corps(cretes(s.mono, 0.5, 0.5 + 10 / 48000.0, 100));
  ASSERT_EQ(o.size(), 24u + 1600);
  EXPECT_EQ(u32_a(o, 16), 1u);
  auto v = flottants(o.substr(24));
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_LE(v[i], v[100 + i]) << i;
    EXPECT_EQ(v[i], v[200 + i]);
  }
  // 5 s past the end of a 1 s file: those buckets carry no data.
  o = corps(cretes(s.mono, 0, 6, 6));
  v = flottants(o.substr(24));
  EXPECT_LT(v[0], v[6]);
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(v[i] == 1.0f && v[6 + i] == -1.0f) << i;
  // Float samples beyond full scale are peaks like any other.
  const fs::path fort = dossier_essai("cretes") / "fort.wav";
  ecrire_wav(fort, 48000, 1, FormatEchantillon::Flottant32, std::vector<float>(480, 1.5f));
  o = corps(cretes(fort, 0, 0.01, 2));
  EXPECT_EQ(flottants(o.substr(24)), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}));
}

// The range split across decoders gives the reply of one walk, bucket bounds falling on
// either side of the parts' joins, gaps and the part past the end included.
TEST(Cretes, PartsEgalesAUneSeuleMarche) {
  const auto& s = sources();
  struct Cas {
    fs::path source;
    double debut, fin;
    std::uint32_t n;
  };
  const std::vector<Cas> cas{
      {s.stereo48, 0, 70, 8192},
      {s.stereo48, 1.2345, 66.6, 7},
      {s.stereo48, 10, 10.5, 65536},
      {s.stereo44, 0.5, 8, 1000},
      {s.six, 0, 1, 333},
      {s.mono, 0.5, 0.5 + 10 / 48000.0, 100},
      {s.mp3, 0.3, 7.9, 4096},
  };
  for (const auto& c : cas) {
    auto un = cretes_plage(c.source.string(), c.debut, c.fin, c.n, 1);
    ASSERT_TRUE(un.ok()) << un.erreur().message;
    for (std::uint32_t parts : {2u, 3u, 4u, 7u}) {
      auto r = cretes_plage(c.source.string(), c.debut, c.fin, c.n, parts);
      ASSERT_TRUE(r.ok()) << r.erreur().message;
      EXPECT_TRUE(*r == *un) << c.source.filename() << " " << c.debut << ".." << c.fin << " n=" << c.n << " en " << parts;
    }
  }
}


TEST_F(ExtractionPilote, Rognage) {
  const auto& s = sources();
  const fs::path d = dossier_essai("rognage");
  // A 24-bit source: its fmt chunk and the passage's bytes copied as they are.
  const fs::path pcm = d / "Chanson.wav";
  fs::copy_file(s.stereo48, pcm);
  const std::string source = lire(pcm);
  const auto rogner = [&](const fs::path& p, double debut, double fin, const Json& vers = nullptr) {
    return pilote.appeler("extraction_rogner", {{"chemin", p.string()}, {"debut", debut}, {"fin", fin}, {"vers", vers}});
  };
  Json r = rogner(pcm, 1.5, 2.25);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["nom"], "Chanson (rogné).wav");
  EXPECT_EQ(r["ok"]["converti"], false);
  EXPECT_EQ(r["ok"]["bits"], 24);
  std::string o = lire(r["ok"]["chemin"].get<std::string>());
  const std::string donnees = donnees_wav(source);
  EXPECT_EQ(o.substr(12, 4), "fmt ");
  EXPECT_EQ(o.substr(20, u32_a(o, 16)), source.substr(20, u32_a(source, 16)));
  EXPECT_TRUE(donnees_wav(o) == donnees.substr(72000 * 6, 36000 * 6));
  EXPECT_EQ(u32_a(o, 4), o.size() - 8);
  EXPECT_EQ(rogner(pcm, 1.5, 2.25)["ok"]["nom"], "Chanson (rogné) (2).wav");
  // A float source keeps its fmt chunk and gets a fact chunk counting the frames.
  r = rogner(s.mono, 0.25, 0.5);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  o = lire(r["ok"]["chemin"].get<std::string>());
  EXPECT_EQ(r["ok"]["flottant"], true);
  const std::size_t fmt = u32_a(o, 16);
  EXPECT_EQ(o.substr(20 + fmt + (fmt & 1), 4), "fact");
  EXPECT_EQ(u32_a(o, 28 + fmt + (fmt & 1)), 12000u);
  EXPECT_TRUE(donnees_wav(o) == donnees_wav(lire(s.mono)).substr(12000 * 4, 12000 * 4));
  fs::remove(r["ok"]["chemin"].get<std::string>());
  // A FLAC is decoded at its own rate and depth.
  r = rogner(s.stereo44, 0.5, 1.0);
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["converti"], true);
  EXPECT_EQ(r["ok"]["freq"], 44100);
  EXPECT_EQ(r["ok"]["bits"], 16);
  fs::remove(r["ok"]["chemin"].get<std::string>());
  EXPECT_TRUE(rogner(pcm, 1, 1.004)["erreur"].get<std::string>().starts_with("Sélection vide : "));
  // Past the end, copied or decoded: nothing to write is an error, and no file is left.
  for (const fs::path& p : {pcm, s.stereo44}) {
    const auto avant = std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator());
    EXPECT_EQ(rogner(p, 1e6, 1e6 + 1)["erreur"], kRienAExtraire) << p;
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), avant) << p;
  }
  // A folder that takes no new file: the extracts folder instead.
  if (::geteuid() != 0) {
    const fs::path ferme = d / "ferme";
    fs::create_directories(ferme);
    fs::copy_file(s.stereo48, ferme / "Chanson.wav");
    fs::create_directories(d / "repli");
    fs::permissions(ferme, fs::perms::owner_read | fs::perms::owner_exec);
    r = rogner(ferme / "Chanson.wav", 1, 2, (d / "repli").string());
    fs::permissions(ferme, fs::perms::owner_all);
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["dossier"], (d / "repli").string());
    EXPECT_EQ(r["ok"]["repli"], true);
  }
}


TEST(Enregistrement, NomsNettoyes) {
  const std::vector<std::pair<std::string, std::string>> cas{
      {"Concert: 12/05 ...", "Concert- 12-05"},
      {"", "Enregistrement"},
      {"...", "Enregistrement"},
      {"a*b?c\"d<e>f|g\\h\x01i\x7fj\u0085k", "a-b-c-d-e-f-g-h-i-j-k"},
      {std::string(300, 'x'), std::string(120, 'x')},
      {std::string(130, 'e') + "\u00e9", std::string(120, 'e')},
  };
  for (const auto& [nom, attendu] : cas) EXPECT_EQ(nom_enregistrement(nom), attendu) << nom;
}

TEST_F(ExtractionPilote, EnregistrementDeLaPage) {
  const fs::path d = dossier_essai("enregistrement");
  const auto demarrer = [&](const Json& page) {
    return pilote.appeler("enregistrement_demarrer", {{"nom", "Prise: 1"}, {"page", page}, {"vers", d.string()}});
  };
  for (const Json& page : {Json{{"freq", 7999}, {"canaux", 2}}, Json{{"freq", 44100}, {"canaux", 3}}})
    EXPECT_EQ(demarrer(page)["erreur"], "Format du son de la page inattendu.");
  EXPECT_EQ(pilote.appeler("enregistrement_arreter")["erreur"], "Aucun enregistrement en cours.");
  Json r = demarrer({{"freq", 44100}, {"canaux", 2}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["attente"], false);
  EXPECT_EQ(r["ok"]["page"], true);
  const std::string chemin = r["ok"]["chemin"];
  EXPECT_EQ(chemin, (d / "Prise- 1.wav").string());
  EXPECT_TRUE(fs::exists(chemin));
  EXPECT_EQ(demarrer({{"freq", 44100}, {"canaux", 2}})["erreur"], "Un enregistrement est déjà en cours.");
  std::vector<float> x(2 * 4410);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
  const auto base64 = base64_encoder(std::span(reinterpret_cast<const std::uint8_t*>(x.data()), x.size() * 4));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(pilote.appeler_octets("enregistrement_page", base64).contains("ok"));
  // While it runs the file on disk is already a valid WAV of what came.
  EXPECT_EQ(u32_a(lire(chemin), 54), 3 * x.size() * 4);
  r = pilote.appeler("enregistrement_arreter");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_DOUBLE_EQ(r["ok"]["duree"].get<double>(), 0.3);
  EXPECT_EQ(r["ok"]["raison"], nullptr);
  const auto v = flottants(donnees_wav(lire(chemin)));
  ASSERT_EQ(v.size(), 3 * x.size());
  EXPECT_TRUE(std::equal(x.begin(), x.end(), v.begin() + static_cast<std::ptrdiff_t>(2 * x.size())));
  // The engine source: nothing played, nothing written, no file left.
  r = pilote.appeler("enregistrement_demarrer", {{"nom", "Vide"}, {"page", nullptr}, {"vers", d.string()}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["attente"], true);
  EXPECT_EQ(pilote.appeler_octets("enregistrement_page", base64)["erreur"], "L'enregistrement en cours vient du moteur.");
  EXPECT_EQ(pilote.appeler("enregistrement_arreter")["erreur"],
            "Rien n'est sorti d'Ulma pendant l'enregistrement : lancez la lecture, puis enregistrez.");
  EXPECT_FALSE(fs::exists(d / "Vide.wav"));
}

}  // namespace
}  // namespace ulma
