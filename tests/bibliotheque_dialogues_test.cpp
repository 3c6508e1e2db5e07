// The file and folder pickers under a private X server, driven from the keyboard as a
// user would: cancel, three files chosen at once, one folder; the labels of the keyboard
// layout read from that server. Skipped where Xvfb or xdotool is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plateforme/clavier.h"
#include "plateforme/dialogues.h"

namespace ulma {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

bool programme(const char* nom) {
  return std::system(("command -v " + std::string(nom) + " > /dev/null 2>&1").c_str()) == 0;
}

// One X server for the whole file; DISPLAY is set before GTK is first used.
class Ecran : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!programme("Xvfb") || !programme("xdotool")) return;
    char modele[] = "/tmp/ulma-dialogues-XXXXXX";
    dossier = ::mkdtemp(modele);
    const std::string affichage = ":" + std::to_string(90 + ::getpid() % 400);
    pid_ = ::fork();
    if (pid_ == 0) {
      // No reset when the last client leaves: the keyboard layout set by a test stays.
      ::execlp("Xvfb", "Xvfb", affichage.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset", nullptr);
      ::_exit(127);
    }
    const std::string attente = "for i in $(seq 100); do DISPLAY=" + affichage +
                                " xdotool getmouselocation >/dev/null 2>&1 && exit 0; sleep 0.05; done; exit 1";
    if (std::system(attente.c_str()) != 0) return;
    ::setenv("DISPLAY", affichage.c_str(), 1);
    ::setenv("HOME", dossier.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dossier / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dossier / ".local/share").c_str(), 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    // No session bus: without this GLib autolaunches one tied to the X server, whose
    // shutdown at the end signals this process.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dossier / "pas-de-bus").string()).c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    affichage_ = affichage;
    pret = true;
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!dossier.empty()) fs::remove_all(dossier, ec);
  }
  static inline bool pret = false;
  static inline fs::path dossier;
  static inline std::string affichage_;

 private:
  pid_t pid_ = -1;
};
const auto* const g_ecran = ::testing::AddGlobalTestEnvironment(new Ecran);

// Waits for the window titled `titre`, then sends the keys, on its own thread.
std::thread clavier(const std::string& titre, const std::string& touches) {
  return std::thread([=] {
    const std::string c = "for i in $(seq 200); do w=$(xdotool search --name '^" + titre +
                          "$' 2>/dev/null | head -n1); [ -n \"$w\" ] && break; sleep 0.05; done; [ -n \"$w\" ] && "
                          "sleep 0.7 && xdotool windowactivate --sync $w >/dev/null 2>&1; xdotool windowfocus --sync $w "
                          "2>/dev/null; " + touches;
    std::system(c.c_str());
  });
}

fs::path dossier_avec(const std::string& nom, std::initializer_list<const char*> fichiers) {
  const fs::path d = Ecran::dossier / nom;
  fs::create_directories(d);
  for (const char* f : fichiers) std::ofstream(d / f) << "x";
  return d;
}

TEST(EtiquettesClavier, LesLettresDeLaDispositionDeLUtilisateur) {
  if (!Ecran::pret || !programme("setxkbmap")) GTEST_SKIP() << "needs Xvfb and setxkbmap";
  struct Cas {
    const char* disposition;
    std::vector<std::pair<std::string, std::string>> voulues;
  };
  const Cas cas[] = {
      {"fr", {{"KeyQ", "A"}, {"KeyW", "Z"}, {"KeyA", "Q"}, {"KeyZ", "W"}, {"KeyT", "T"}, {"KeyB", "B"}}},
      {"de", {{"KeyQ", "Q"}, {"KeyY", "Z"}, {"KeyZ", "Y"}, {"KeyA", "A"}}},
      {"us", {{"KeyQ", "Q"}, {"KeyW", "W"}, {"KeyA", "A"}, {"KeyZ", "Z"}, {"KeyY", "Y"}}},
  };
  const std::string ecran = Ecran::affichage_;
  for (const auto& c : cas) {
    ASSERT_EQ(std::system(("setxkbmap -display " + ecran + " " + c.disposition).c_str()), 0) << c.disposition;
    const auto lues = etiquettes_clavier(ecran.c_str());
    EXPECT_EQ(lues.size(), 26u) << c.disposition;
    for (const auto& v : c.voulues) EXPECT_THAT(lues, ::testing::Contains(v)) << c.disposition;
  }
  // A layout whose letter keys type no Latin letters still gives one visible character each.
  ASSERT_EQ(std::system(("setxkbmap -display " + ecran + " ru").c_str()), 0);
  const auto russe = etiquettes_clavier(ecran.c_str());
  EXPECT_THAT(russe, ::testing::Contains(std::pair<std::string, std::string>("KeyQ", "Й")));
  std::system(("setxkbmap -display " + ecran + " us").c_str());
}

TEST(Dialogues, AnnulerDonneLaListeVide) {
  if (!Ecran::pret) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path d = dossier_avec("annuler", {"a.mp3"});
  auto t = clavier("Essai annuler", "xdotool key Escape");
  const auto r = choisir_fichiers_audio(nullptr, "Essai annuler", d.string());
  t.join();
  EXPECT_TRUE(r.empty());
}

TEST(Dialogues, TroisFichiersChoisisEnCheminsAbsolus) {
  if (!Ecran::pret) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path d = dossier_avec("trois", {"un.mp3", "Deux.FLAC", "trois é.ogg", "notes.txt"});
  auto t = clavier("Essai trois", "xdotool key ctrl+a && sleep 0.3 && xdotool key Return");
  const auto r = choisir_fichiers_audio(nullptr, "Essai trois", d.string());
  t.join();
  EXPECT_THAT(r, UnorderedElementsAre((d / "un.mp3").string(), (d / "Deux.FLAC").string(), (d / "trois é.ogg").string()));
}

TEST(Dialogues, DossierChoisiOuAnnule) {
  if (!Ecran::pret) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path d = dossier_avec("dossier", {});
  auto t = clavier("Essai dossier", "xdotool key Escape");
  EXPECT_EQ(choisir_dossier(nullptr, "Essai dossier", d.string()), std::nullopt);
  t.join();
  const fs::path cible = d / "cible";
  fs::create_directories(cible);
  auto t2 = clavier("Essai dossier 2", "xdotool key ctrl+l && sleep 0.2 && xdotool type --delay 20 '" + cible.string() +
                                           "/' && sleep 0.3 && xdotool key Return && sleep 0.5 && xdotool key Return");
  const auto r = choisir_dossier(nullptr, "Essai dossier 2", d.string());
  t2.join();
  EXPECT_EQ(r, cible.string());
}

}  // namespace
}  // namespace ulma
