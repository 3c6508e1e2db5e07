// Open requests: file URLs, the argument rules against a real folder, the request's
// JSON, the launch slot taken once, and the relay that merges later launches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "coquille/boite_aux_lettres.h"
#include "demarrage/ouverture.h"

namespace ulma {
namespace {
namespace ouverture_test {

namespace fs = std::filesystem;

TEST(UrlFichier, Cas) {
  const std::pair<const char*, std::optional<std::string>> cas[] = {
      {"file:///home/a.flac", "/home/a.flac"},
      {"FILE:///home/a.flac", "/home/a.flac"},
      {"File:///home/a.flac", std::nullopt},
      {"file:///", "/"},
      {"file://", std::nullopt},
      {"file://hote/a.flac", std::nullopt},
      {"file:/a.flac", std::nullopt},
      {"/home/a.flac", std::nullopt},
      {"file:///x%2", "/x%2"},
      {"file:///x%", "/x%"},
      {"file:///x%zz", "/x%zz"},
      {"file:///%41%62", "/Ab"},
      {"file:///a+b.flac", "/a+b.flac"},
      {"file:///a%20b.flac", "/a b.flac"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///Musique/Caf%C3%A9.flac", "/Musique/Café.flac"},
      {"file:///a\\b.flac", "/a\\b.flac"},  // a backslash is a character of the name
      {"file:///a.flac%00.txt", std::nullopt},
      {"file:///%00", std::nullopt},
  };
  for (const auto& [url, chemin] : cas) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_fichier_vers_chemin(url), chemin);
  }
}

TEST(MemesChemins, ParComposants) {
  EXPECT_TRUE(memes_chemins("/a/b.flac", "/a/./b.flac"));
  EXPECT_TRUE(memes_chemins("/a//b.flac", "/a/b.flac"));
  EXPECT_TRUE(memes_chemins("/a/b/", "/a/b"));
  EXPECT_FALSE(memes_chemins("/a/B.flac", "/a/b.flac"));
  EXPECT_FALSE(memes_chemins("/a/b.flac", "a/b.flac"));
  EXPECT_FALSE(memes_chemins("/a/../a/b.flac", "/a/b.flac"));  // ".." may cross a link
}

class ArgumentsLancement : public ::testing::Test {
 protected:
  void SetUp() override {
    char modele[] = "/tmp/ulma-ouverture-XXXXXX";
    d = ::mkdtemp(modele);
    for (const char* n : {"a.flac", "b.mp3", "notes.txt", "avec espace.wav", "guillemet\"dedans.ogg", "\xff\xfe.wav",
                          "Maj.FLAC", "-tiret.wav"}) {
      std::ofstream(d / n) << "x";
    }
    fs::create_directory(d / "sous");
    fs::create_directory(d / "sous.wav");
    fs::create_symlink(d / "a.flac", d / "lien.flac");
    fs::create_symlink(d / "absent.flac", d / "casse.flac");
  }
  void TearDown() override { fs::remove_all(d); }

  Lot lot(std::vector<std::string> a, std::string travail = "") const {
    return chemins_depuis_arguments(a, travail.empty() ? d.string() : travail);
  }
  std::string p(const char* n) const { return (d / n).string(); }

  fs::path d;
};

TEST_F(ArgumentsLancement, LeCasDuLanceur) {
  // A quoted absolute path, an option, a relative path, with the working folder.
  const auto o = ouverture_depuis_lancement({"\"" + p("a.flac") + "\"", "-x", "b.mp3"}, d.string());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->fichiers, (std::vector<std::string>{p("a.flac"), p("b.mp3")}));
  EXPECT_EQ(o->dossier, d.string());
  EXPECT_EQ(message_ouvrir(*o), "ouvrir:{\"fichiers\":[\"" + p("a.flac") + "\",\"" + p("b.mp3") + "\"],\"dossier\":\"" +
                                    d.string() + "\"}");
}

TEST_F(ArgumentsLancement, Regles) {
  struct Cas {
    std::vector<std::string> arguments;
    std::vector<std::string> fichiers, dossiers;
  };
  const std::string fd = "file://" + d.string();
  const Cas cas[] = {
      // The same file in several spellings is listed once.
      {{"a.flac", "./a.flac", p("a.flac"), d.string() + "//a.flac", fd + "/a.flac", "\"a.flac\""}, {p("a.flac")}, {}},
      // Quotes: every leading and trailing one goes, those inside stay; blanks trimmed outside only.
      {{"  \"\"\"avec espace.wav\"\"  ", "\"guillemet\"dedans.ogg\""},
       {p("avec espace.wav"), p("guillemet\"dedans.ogg")}, {}},
      {{"\" avec espace.wav\""}, {}, {}},
      // Options, whatever they are, and empty arguments are skipped.
      {{"-", "--automation", "-tiret.wav", "", "   ", "\"\"", "\"-x\""}, {}, {}},
      {{"./-tiret.wav"}, {p("./-tiret.wav")}, {}},
      // Not audio, missing, a broken link, a folder with an audio name, exact case.
      {{"notes.txt", "absent.flac", "casse.flac", "A.flac", "Maj.FLAC"}, {p("Maj.FLAC")}, {}},
      {{"sous.wav", "sous", "sous/", "sous"}, {}, {p("sous.wav"), p("sous")}},
      // Links are followed; the link's own path is kept.
      {{"lien.flac", "a.flac"}, {p("lien.flac"), p("a.flac")}, {}},
      // File URLs: percent-decoding, and a NUL never cuts a name short.
      {{fd + "/avec%20espace.wav", fd + "/a.flac%00.txt", "FILE://" + d.string() + "/b.mp3"},
       {p("avec espace.wav"), p("b.mp3")}, {}},
      {{"File://" + d.string() + "/b.mp3"}, {}, {}},
      // Names that are not UTF-8 are names like others.
      {{"\xff\xfe.wav"}, {p("\xff\xfe.wav")}, {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Lot l = lot(c.arguments);
    EXPECT_EQ(l.fichiers, c.fichiers);
    EXPECT_EQ(l.dossiers, c.dossiers);
  }
}

TEST_F(ArgumentsLancement, DossierDeTravailALaRacineOuInconnu) {
  // Joined to "/", a relative path gets one separator, not two.
  const std::string relatif = d.string().substr(1) + "/a.flac";
  EXPECT_EQ(lot({relatif}, "/").fichiers, std::vector<std::string>{p("a.flac")});
  // No working folder: looked up from the process's own, and left relative.
  const fs::path avant = fs::current_path();
  fs::current_path(d);
  EXPECT_EQ(chemins_depuis_arguments({"a.flac"}, "").fichiers, std::vector<std::string>{"a.flac"});
  fs::current_path(avant);
}

TEST_F(ArgumentsLancement, LeDossierMontre) {
  // A folder and a file: the file's folder; the folder argument is not used.
  auto o = ouverture_depuis_chemins(lot({"sous", "b.mp3"}));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->dossier, d.string());
  EXPECT_EQ(o->fichiers, std::vector<std::string>{p("b.mp3")});
  // Only folders: the first one, no file.
  o = ouverture_depuis_chemins(lot({"sous.wav", "sous"}));
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->fichiers.empty());
  EXPECT_EQ(o->dossier, p("sous.wav"));
  EXPECT_EQ(message_ouvrir(*o), "ouvrir:{\"fichiers\":[],\"dossier\":\"" + p("sous.wav") + "\"}");
  // Only a text file: nothing.
  EXPECT_FALSE(ouverture_depuis_chemins(lot({"notes.txt"})));
  EXPECT_FALSE(ouverture_depuis_lancement({}, d.string()));
  // A file at the root has "/" as its folder; a relative one without folder has none.
  EXPECT_EQ(ouverture_depuis_chemins(Lot{{"/a.flac"}, {}})->dossier, "/");
  EXPECT_EQ(ouverture_depuis_chemins(Lot{{"a.flac"}, {}})->dossier, std::nullopt);
  EXPECT_EQ(ouverture_depuis_chemins(Lot{{"x/a.flac"}, {}})->dossier, "x");
  EXPECT_EQ(message_ouvrir(Ouverture{{"a.flac"}, std::nullopt}), "ouvrir:{\"fichiers\":[\"a.flac\"],\"dossier\":null}");
}

TEST_F(ArgumentsLancement, LeMessageResteDuJsonValide) {
  const auto o = ouverture_depuis_chemins(lot({"\xff\xfe.wav", "guillemet\"dedans.ogg"}));
  ASSERT_TRUE(o);
  const std::string m = message_ouvrir(*o);
  ASSERT_EQ(m.rfind("ouvrir:", 0), 0u);
  const auto j = nlohmann::json::parse(m.substr(7));
  EXPECT_EQ(j["fichiers"][1], p("guillemet\"dedans.ogg"));
  EXPECT_EQ(j["fichiers"][0], d.string() + "/\xef\xbf\xbd\xef\xbf\xbd.wav");
}

TEST(OuvertureLancement, PriseUneSeuleFois) {
  stocker_ouverture_lancement(Ouverture{{"/m/a.flac"}, "/m"});
  const auto o = prendre_ouverture_demandee();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->fichiers, std::vector<std::string>{"/m/a.flac"});
  EXPECT_FALSE(prendre_ouverture_demandee());
  EXPECT_FALSE(prendre_ouverture_demandee());
}

// The relay's deliveries, awaited on a condition.
struct Livraisons {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Ouverture> recues;  // under m

  RelaisOuverture::Puits puits() {
    return [this](const Ouverture& o) {
      {
        std::lock_guard v(m);
        recues.push_back(o);
      }
      cv.notify_all();
    };
  }
  bool attendre(std::size_t n) {
    std::unique_lock v(m);
    return cv.wait_for(v, std::chrono::seconds(10), [&] { return recues.size() >= n; });
  }
};

TEST(Relais, LesLancementsRapprochesFontUnSeulEnvoi) {
  Livraisons l;
  auto relais = std::make_shared<RelaisOuverture>(l.puits());
  relais->transmettre(Lot{});  // nothing: starts no group
  relais->transmettre(Lot{{"/m/a.flac"}, {}});
  relais->transmettre(Lot{{"/m/b.flac", "/m/./a.flac"}, {"/m"}});
  relais->transmettre(Lot{{}, {"/m/", "/n"}});
  ASSERT_TRUE(l.attendre(1));
  {
    std::lock_guard v(l.m);
    ASSERT_EQ(l.recues.size(), 1u);
    EXPECT_EQ(l.recues[0].fichiers, (std::vector<std::string>{"/m/a.flac", "/m/b.flac"}));
    EXPECT_EQ(l.recues[0].dossier, "/m");
  }
  // After the delivery a launch starts a group of its own.
  relais->transmettre(Lot{{}, {"/n"}});
  ASSERT_TRUE(l.attendre(2));
  std::lock_guard v(l.m);
  ASSERT_EQ(l.recues.size(), 2u);
  EXPECT_TRUE(l.recues[1].fichiers.empty());
  EXPECT_EQ(l.recues[1].dossier, "/n");
}

// Launches are grouped by when they started, which their hand-over tells: a launch that
// started within the window of the group's first one joins it even when its slower
// start-up brings it after the window counted from the first arrival; one that started
// after the window has its own message, even when it arrives while the first waits.
TEST(Relais, LesLancementsSontGroupesParLeurDebut) {
  using namespace std::chrono;
  {
    Livraisons l;
    auto relais = std::make_shared<RelaisOuverture>(l.puits(), milliseconds(100));
    const auto t0 = steady_clock::now();
    relais->transmettre(Lot{{"/m/a.flac"}, {}}, seconds(1));  // started 1 s ago: delivered 1.1 s from now
    std::this_thread::sleep_for(milliseconds(300));           // past the 100 ms counted from its arrival
    relais->transmettre(Lot{{"/m/b.flac"}, {}}, steady_clock::now() - t0 + seconds(1));  // started with it
    ASSERT_TRUE(l.attendre(1));
    std::lock_guard v(l.m);
    ASSERT_EQ(l.recues.size(), 1u);
    EXPECT_EQ(l.recues[0].fichiers, (std::vector<std::string>{"/m/a.flac", "/m/b.flac"}));
  }
  {
    Livraisons l;
    auto relais = std::make_shared<RelaisOuverture>(l.puits(), milliseconds(100));
    relais->transmettre(Lot{{"/m/a.flac"}, {}}, milliseconds(500));  // started 500 ms ago, waits 600 ms
    relais->transmettre(Lot{{"/m/c.flac"}, {}});                     // starts now: 500 ms after it
    ASSERT_TRUE(l.attendre(2));
    std::lock_guard v(l.m);
    ASSERT_EQ(l.recues.size(), 2u);
    EXPECT_EQ(l.recues[0].fichiers, std::vector<std::string>{"/m/c.flac"});
    EXPECT_EQ(l.recues[1].fichiers, std::vector<std::string>{"/m/a.flac"});
  }
}

TEST(Relais, LeRelaisSurvitASonCreateur) {
  Livraisons l;
  {
    auto relais = std::make_shared<RelaisOuverture>(l.puits(), std::chrono::milliseconds(50));
    relais->transmettre(Lot{{"/m/a.flac"}, {}});
  }
  ASSERT_TRUE(l.attendre(1));
}

TEST(Relais, PosterOuvertureVaDansLaBoite) {
  BoiteAuxLettres boite;
  poster_ouverture(boite, Ouverture{{"/m/a.flac"}, "/m"});
  EXPECT_EQ(boite.prendre_messages(),
            std::vector<std::string>{"ouvrir:{\"fichiers\":[\"/m/a.flac\"],\"dossier\":\"/m\"}"});
}

}  // namespace ouverture_test
}  // namespace
}  // namespace ulma
