// The video file of the exports through the test driver: its clean and free names, the
// chunk writes and their bound, keeping and deleting, a full disk, showing it in the file
// manager, the videos folder; and the track's samples at full rate (`pcm_plein`).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commun/base64.h"
#include "extraction/wav.h"
#include "outils_commande.h"
#include "outils_maison.h"
#include "outils_pilote.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ulma::essais::g_maison;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ulma::essais::Maison("ulma-video"));

int executer(const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()); }

fs::path dossier(const std::string& nom) {
  const fs::path d = ulma::essai::dossier_fixtures("atelier_video") / nom;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::vector<std::string> noms(const fs::path& d) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

std::string lire(const fs::path& p) {
  std::ifstream e(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(e), {}};
}

// A `MorceauVideo`: the position, little-endian, then the bytes, in base64.
std::string morceau(std::uint64_t position, const std::string& donnees) {
  std::vector<std::uint8_t> o(8);
  for (int i = 0; i < 8; ++i) o[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(position >> (8 * i));
  o.insert(o.end(), donnees.begin(), donnees.end());
  return ulma::base64_encoder(o);
}

class Video : public ::testing::Test {
 protected:
  ulma::essais::Pilote pilote;
  Json ouvrir(const fs::path& vers, const std::string& nom) {
    return pilote.appeler("video_ouvrir", {{"vers", vers.string()}, {"nom", nom}});
  }
  Json ecrire(std::uint64_t position, const std::string& donnees) {
    return pilote.appeler_octets("video_ecrire", morceau(position, donnees));
  }
  Json fermer(bool garder) { return pilote.appeler("video_fermer", {{"garder", garder}}); }
};

TEST_F(Video, NomsPropresEtLibres) {
  const fs::path d = dossier("noms");
  struct Cas {
    std::string nom, fichier;
  };
  const Cas cas[] = {
      {"  Ma  vidéo: finale...", "Ma vidéo finale.mp4"},
      {"con", "Ulma con.mp4"},
      {"COM3.test", "Ulma COM3.test.mp4"},
      {"COM10", "COM10.mp4"},
      {"lpt0", "Ulma lpt0.mp4"},
      {"a\tb\x7f"
       "c\xc2\x85"
       "d<e>f|g?h*i\"j\\k/l",
       "a b c d e f g h i j k l.mp4"},
      {"", "Ulma.mp4"},
      {" . . ", "Ulma.mp4"},  // the second: taken, so the next free one
  };
  std::vector<std::string> attendus;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Json r = ouvrir(d, c.nom);
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    const std::string pris = fs::path(r["ok"]["chemin"].get<std::string>()).filename().string();
    EXPECT_EQ(r["ok"]["hors_choix"], false);
    const bool deja = std::find(attendus.begin(), attendus.end(), c.fichier) != attendus.end();
    EXPECT_EQ(pris, deja ? "Ulma (2).mp4" : c.fichier);
    attendus.push_back(pris);
    EXPECT_EQ(fermer(true)["ok"], (d / pris).string());
  }
  std::sort(attendus.begin(), attendus.end());
  EXPECT_EQ(noms(d), attendus);

  // Long names: at most 120 characters and few enough bytes that " (99999).mp4" still
  // fits a 255-byte name, cut between two characters.
  const fs::path l = dossier("longs");
  std::string emojis, accents(300, 'x');
  for (int i = 0; i < 130; ++i) emojis += "\xf0\x9f\x8e\xac";  // U+1F3AC, 4 bytes
  accents.replace(0, 2, "\xc3\xa9");                           // é, then 298 'x'
  struct Long {
    std::string nom;
    std::size_t octets;
  };
  std::string euros = "ab";
  for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac";  // €, 3 bytes
  const Long longs[] = {{emojis, 60 * 4}, {accents, 121}, {euros, 2 + 80 * 3}};
  for (const Long& c : longs) {
    for (const char* suite : {".mp4", " (2).mp4"}) {
      const Json r = ouvrir(l, c.nom);
      ASSERT_TRUE(r.contains("ok")) << r.dump();
      const std::string pris = fs::path(r["ok"]["chemin"].get<std::string>()).filename().string();
      EXPECT_EQ(pris, c.nom.substr(0, c.octets) + suite);
      EXPECT_LE(pris.size() - std::strlen(suite) + std::strlen(" (99999).mp4"), 255u);
      EXPECT_TRUE(fermer(true).contains("ok"));
    }
  }
}

TEST_F(Video, EcrituresEtFermetures) {
  // Nothing open yet.
  EXPECT_EQ(ecrire(0, "abc")["erreur"], "Aucune vidéo en cours d'écriture.");
  EXPECT_EQ(fermer(true), Json({{"ok", nullptr}}));
  EXPECT_EQ(fermer(false), Json({{"ok", nullptr}}));
  EXPECT_EQ(pilote.appeler_octets("video_ecrire", "AAAAAAAAAA==")["erreur"], "Écriture vide.");  // 7 bytes
  EXPECT_EQ(pilote.appeler("video_ecrire", {{"position", 0}})["erreur"], "Octets bruts attendus.");

  const fs::path d = dossier("ecritures");
  std::string chemin = ouvrir(d, "Film")["ok"]["chemin"];
  EXPECT_EQ(chemin, (d / "Film.mp4").string());
  EXPECT_EQ(pilote.appeler_octets("video_ecrire", morceau(0, ""))["ok"], nullptr);  // 8 bytes: nothing written
  EXPECT_EQ(ecrire(0, "moov")["ok"], nullptr);
  EXPECT_EQ(ecrire(10, "mdat")["ok"], nullptr);  // past the end: the file grows, the gap reads zeros
  EXPECT_EQ(ecrire(0, "ftyp")["ok"], nullptr);   // the header rewritten at the end
  EXPECT_EQ(lire(chemin), std::string("ftyp") + std::string(6, '\0') + "mdat");
  EXPECT_EQ(fermer(true)["ok"], chemin);
  EXPECT_EQ(lire(chemin), std::string("ftyp") + std::string(6, '\0') + "mdat");

  // Not kept: deleted. A new video while one is open: the old one is deleted.
  chemin = ouvrir(d, "Abandon")["ok"]["chemin"];
  EXPECT_EQ(ecrire(0, "x")["ok"], nullptr);
  const std::string suivant = ouvrir(d, "Suivant")["ok"]["chemin"];
  EXPECT_FALSE(fs::exists(chemin));
  EXPECT_EQ(ecrire(0, "y")["ok"], nullptr);
  EXPECT_EQ(fermer(false)["ok"], nullptr);
  EXPECT_FALSE(fs::exists(suivant));
  EXPECT_EQ(noms(d), std::vector<std::string>{"Film.mp4"});

  // A chunk may start at most 64 MiB past the bytes written so far: the file grows up to
  // that bound (a hole, no disk used) and no further.
  constexpr std::uint64_t kBorne = 64ull << 20;
  chemin = ouvrir(d, "Borne")["ok"]["chemin"];
  EXPECT_EQ(ecrire(0, "abcd")["ok"], nullptr);
  EXPECT_EQ(ecrire(4 + kBorne, "efgh")["ok"], nullptr);
  EXPECT_EQ(fs::file_size(chemin), 8 + kBorne);
  for (const std::uint64_t loin : {16 + 2 * kBorne + 1, std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
    const Json r = ecrire(loin, "ijkl");
    ASSERT_TRUE(r.contains("erreur")) << loin;
    EXPECT_TRUE(r["erreur"].get<std::string>().starts_with("Écriture hors du fichier « " + chemin + " »")) << r.dump();
  }
  EXPECT_EQ(fs::file_size(chemin), 8 + kBorne);
  EXPECT_EQ(ecrire(8 + 2 * kBorne, "ijkl")["ok"], nullptr);  // the bound moved with the last write
  EXPECT_EQ(fs::file_size(chemin), 12 + 2 * kBorne);
  // A video a write failed for is incomplete: asked to be kept, it is deleted and the
  // failure is the answer.
  const Json r = fermer(true);
  ASSERT_TRUE(r.contains("erreur")) << r.dump();
  EXPECT_TRUE(r["erreur"].get<std::string>().starts_with("Écriture hors du fichier")) << r.dump();
  EXPECT_FALSE(fs::exists(chemin));
}

// A full disk (a 1 MiB tmpfs): the disk-full text, and no file left whether the page then
// keeps or drops the video.
TEST_F(Video, DisquePlein) {
  const fs::path d = dossier("plein");
  if (::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "tmpfs mounts are not permitted here";
  struct Demonter {
    fs::path d;
    ~Demonter() { ::umount2(d.c_str(), MNT_DETACH); }
  } demonter{d};
  const std::string deux_mo(2 << 20, 'v');
  for (const bool garder : {false, true}) {
    SCOPED_TRACE(garder);
    const Json o = ouvrir(d, "Pleine");
    ASSERT_TRUE(o.contains("ok")) << o.dump();
    const std::string chemin = o["ok"]["chemin"];
    EXPECT_EQ(ecrire(0, "ftyp")["ok"], nullptr);
    const std::string plein = "Le disque est plein : « " + chemin + " » n'a pas pu être écrit en entier.";
    EXPECT_EQ(ecrire(4, deux_mo)["erreur"], plein);
    EXPECT_EQ(ecrire(4 + (1 << 20), deux_mo)["erreur"], plein);  // the video stays open for more
    const Json f = fermer(garder);
    if (garder) EXPECT_EQ(f["erreur"], plein);
    else EXPECT_EQ(f["ok"], nullptr);
    EXPECT_TRUE(noms(d).empty());
  }
}

// The file manager on the session bus (the test tool standing for it): a video is shown
// selected in its folder; anything but an existing ".mp4" file is refused first.
TEST_F(Video, MontrerDansLeGestionnaire) {
  const fs::path d = dossier("montrer");
  std::ofstream(d / "Film.MP4") << "ftyp";
  std::ofstream(d / "Film.mkv") << "\x1a\x45\xdf\xa3";
  fs::create_directories(d / "Dossier.mp4");
  struct Refus {
    fs::path chemin;
    std::string nom;
  };
  for (const Refus& c : {Refus{d / "Film.mkv", "Film.mkv"}, Refus{d / "Absente.mp4", "Absente.mp4"},
                         Refus{d / "Dossier.mp4", "Dossier.mp4"}, Refus{d / "mp4", "mp4"}}) {
    for (const bool ouvrir : {false, true}) {
      EXPECT_EQ(pilote.appeler("video_montrer", {{"chemin", c.chemin.string()}, {"ouvrir", ouvrir}})["erreur"],
                "Introuvable : « " + c.nom + " »");
    }
  }
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  const std::string outil = (fs::path(ULMA_PILOTE).parent_path() / "ulma-source-glisser").string();
  if (!fs::exists(outil)) GTEST_SKIP() << "the test tool standing for the file manager is not built";
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  posix_spawn_file_actions_t a;
  posix_spawn_file_actions_init(&a);
  posix_spawn_file_actions_adddup2(&a, tube[1], 1);
  posix_spawn_file_actions_addclose(&a, tube[0]);
  char* argv[] = {const_cast<char*>(outil.c_str()), const_cast<char*>("--gestionnaire"), nullptr};
  pid_t pid = 0;
  const int lance = posix_spawn(&pid, outil.c_str(), &a, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&a);
  ::close(tube[1]);
  if (lance != 0) ::close(tube[0]);
  ASSERT_EQ(lance, 0);
  struct Fin {
    pid_t pid;
    int fd;
    ~Fin() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      ::close(fd);
    }
  } fin{pid, tube[0]};
  FILE* sortie = ::fdopen(::dup(tube[0]), "r");
  const auto ligne = [&] {
    std::string l;
    for (int c; (c = std::fgetc(sortie)) != EOF && c != '\n';) l.push_back(static_cast<char>(c));
    return l;
  };
  ASSERT_EQ(ligne(), "pret");
  EXPECT_EQ(pilote.appeler("video_montrer", {{"chemin", (d / "Film.MP4").string()}, {"ouvrir", false}})["ok"], nullptr);
  EXPECT_EQ(ligne(), "ShowItems file://" + (d / "Film.MP4").string());
  std::fclose(sortie);
}

TEST_F(Video, DossierDesVideos) {
  // The XDG videos folder, with "Ulma" under it, made on first use.
  fs::create_directories(g_maison / "Videos");
  const std::string defaut = (g_maison / "Videos" / "Ulma").string();
  EXPECT_EQ(pilote.appeler("video_dossier"),
            Json({{"ok", {{"chemin", defaut}, {"defaut", defaut}, {"hors_choix", false}}}}));
  EXPECT_TRUE(fs::is_directory(defaut));
  const fs::path choisi = dossier("choisi");
  EXPECT_EQ(pilote.appeler("video_dossier", {{"vers", "  " + choisi.string() + " "}}),
            Json({{"ok", {{"chemin", choisi.string()}, {"defaut", defaut}, {"hors_choix", false}}}}));
  const std::string absent = (choisi / "absent").string();
  EXPECT_EQ(pilote.appeler("video_dossier", {{"vers", absent}}),
            Json({{"ok", {{"chemin", defaut}, {"defaut", defaut}, {"hors_choix", true}}}}));
  // A video asked into a folder that cannot be used goes to the default one.
  const Json r = ouvrir(absent, "Repli");
  EXPECT_EQ(r, Json({{"ok", {{"chemin", defaut + "/Repli.mp4"}, {"hors_choix", true}}}}));
  EXPECT_EQ(fermer(false)["ok"], nullptr);
  EXPECT_FALSE(fs::exists(defaut + "/Repli.mp4"));
}

struct Bloc {
  std::uint32_t freq = 0, canaux = 0, n = 0;
  float echelle = 0;
  std::vector<std::int16_t> p0, p1;
};
Bloc lire_bloc(const std::string& o) {
  Bloc b;
  if (o.size() < 16) return b;
  std::memcpy(&b.freq, o.data(), 4);
  std::memcpy(&b.canaux, o.data() + 4, 4);
  std::memcpy(&b.n, o.data() + 8, 4);
  std::memcpy(&b.echelle, o.data() + 12, 4);
  EXPECT_EQ(o.size(), 16 + 4ull * b.n);
  if (o.size() != 16 + 4ull * b.n) return b;
  b.p0.resize(b.n);
  b.p1.resize(b.n);
  std::memcpy(b.p0.data(), o.data() + 16, 2ull * b.n);
  std::memcpy(b.p1.data(), o.data() + 16 + 2ull * b.n, 2ull * b.n);
  return b;
}

// Frame i of the ramp files: left (i mod 997) / 997 × 0.5, right its opposite.
float rampe(std::uint64_t i) { return static_cast<float>(static_cast<double>(i % 997) / 997 * 0.5); }
std::int16_t plan(float x) { return static_cast<std::int16_t>(std::round(static_cast<double>(x) * 32767.0)); }

fs::path fichier_rampe(const fs::path& d, const std::string& nom, std::uint32_t freq, std::uint16_t canaux,
                       std::uint64_t images) {
  std::vector<float> x(images * canaux);
  for (std::uint64_t i = 0; i < images; ++i)
    for (std::uint16_t c = 0; c < canaux; ++c) x[i * canaux + c] = c == 0 ? rampe(i) : -rampe(i);
  const fs::path p = d / nom;
  auto e = ulma::wav_ouvrir(p.string(), freq, canaux, ulma::FormatEchantillon::Flottant32);
  EXPECT_TRUE(e.ok()) << e.erreur().message;
  EXPECT_TRUE(ulma::wav_ecrire(**e, x).ok());
  EXPECT_TRUE(ulma::wav_terminer(std::move(*e)).ok());
  return p;
}

class PcmPlein : public ::testing::Test {
 protected:
  ulma::essais::Pilote pilote;
  Json appel(const fs::path& p, Json args) {
    args["chemin"] = p.string();
    return pilote.appeler("pcm_plein", args);
  }
  std::string octets(const Json& r) {
    EXPECT_TRUE(r.contains("binaire")) << r.dump().substr(0, 300);
    auto o = ulma::base64_decoder(r.value("binaire", std::string()));
    return o ? std::string(o->begin(), o->end()) : std::string();
  }
};

// Ranges at the file's own rate: [floor(de × R), ceil(a × R)), a bound of 0, below or not
// finite counting as absent; the frames exactly those of the file there.
TEST_F(PcmPlein, PlagesALaFrequenceDuFichier) {
  const fs::path d = dossier("pcm");
  const fs::path f44 = fichier_rampe(d, "rampe44.wav", 44100, 2, 25 * 44100);
  const fs::path f48 = fichier_rampe(d, "rampe48.wav", 48000, 1, 3 * 48000);
  struct Cas {
    const char* nom;
    fs::path fichier;
    Json args;
    std::uint32_t freq, canaux;
    std::uint64_t premiere, n;
  };
  const Cas cas[] = {
      {"10 à 20 s", f44, {{"de", 10}, {"a", 20}, {"taille", 1 << 24}}, 44100, 2, 441000, 441000},
      {"bornes au milieu d'une image", f44, {{"de", 0.00001}, {"a", 0.0001}}, 44100, 2, 0, 5},
      {"de 0", f44, {{"de", 0}, {"a", 1}}, 44100, 2, 0, 44100},
      {"de négatif", f44, {{"de", -3}, {"a", 1}}, 44100, 2, 0, 44100},
      {"a seul, au-delà de la fin", f44, {{"a", 1e300}, {"taille", 1 << 24}}, 44100, 2, 0, 25 * 44100},
      {"de seul", f44, {{"de", 24.5}}, 44100, 2, 24 * 44100 + 22050, 22050},
      {"a nul", f44, {{"de", 24}, {"a", 0}}, 44100, 2, 24 * 44100, 44100},
      {"mono à 48 kHz", f48, {{"de", 1}, {"a", 2}}, 48000, 1, 48000, 48000},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Bloc b = lire_bloc(octets(appel(c.fichier, c.args)));
    EXPECT_EQ(b.freq, c.freq);
    EXPECT_EQ(b.canaux, c.canaux);
    ASSERT_EQ(b.n, c.n);
    EXPECT_FLOAT_EQ(b.echelle, 1.0f / 32767);
    bool juste = true;
    for (std::uint64_t k = 0; k < c.n && juste; ++k) {
      const std::int16_t g = plan(rampe(c.premiere + k));
      juste = b.p0[k] == g && b.p1[k] == (c.canaux == 1 ? g : -g);
      EXPECT_TRUE(juste) << "image " << c.premiere + k << ": " << b.p0[k] << " " << b.p1[k];
    }
  }
  // Nothing in the range.
  for (const Json& args : {Json{{"de", 30}, {"a", 40}}, Json{{"de", 5}, {"a", 5}}}) {
    EXPECT_EQ(appel(f44, args)["erreur"], "Rien à décoder dans « rampe44.wav »") << args.dump();
  }
  EXPECT_TRUE(appel(d / "absent.wav", {})["erreur"].get<std::string>().find("absent.wav") != std::string::npos);
}

// The whole file in 4 MiB slices by default, decoded once, the slices end to end equal to
// the blob asked at once.
TEST_F(PcmPlein, TranchesParDefaut) {
  const fs::path d = dossier("tranches");
  const fs::path f = fichier_rampe(d, "rampe.wav", 44100, 2, 25 * 44100);
  const std::string tout = octets(appel(f, {{"taille", 1 << 24}}));
  ASSERT_EQ(tout.size(), 16 + 4ull * 25 * 44100);
  std::string bouts;
  for (std::uint64_t debut = 0; debut < tout.size(); debut += 4194304) {
    const std::string t = octets(appel(f, {{"debut", debut}}));
    EXPECT_EQ(t.size(), std::min<std::uint64_t>(4194304, tout.size() - debut));
    bouts += t;
  }
  EXPECT_EQ(bouts, tout);
  EXPECT_EQ(octets(appel(f, {{"taille", 0}})).size(), 1u);
  EXPECT_EQ(octets(appel(f, {{"debut", tout.size() + 5}})).size(), 0u);
}

// More than 125,829,116 frames in the blob is refused (before decoding when the file
// declares its length); a passage of the same file is not.
TEST_F(PcmPlein, TropLongPourLaVideo) {
  const fs::path d = ulma::essai::dossier_fixtures("atelier_video");
  const fs::path f = d / "long.flac";  // 125,829,120 frames of silence at 192 kHz
  if (!fs::exists(f)) {
    ASSERT_EQ(executer("sox -D -n -r 192000 -c 1 -b 16 '" + (d / "long.part.flac").string() + "' trim 0 125829120s"), 0);
    fs::rename(d / "long.part.flac", f);
  }
  EXPECT_EQ(appel(f, {})["erreur"], "« long.flac » est trop long pour être exporté en vidéo");
  const Bloc b = lire_bloc(octets(appel(f, {{"de", 1}, {"a", 2}, {"taille", 1 << 24}})));
  EXPECT_EQ(b.freq, 192000u);
  EXPECT_EQ(b.n, 192000u);
}

}  // namespace
