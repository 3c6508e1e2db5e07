// Global shortcuts: the page's bindings checked, and the key grabs of the shortcut thread
// on an X server of the test's own (a key another client holds, a key press that posts
// its order, the list replaced and emptied).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None, Bool…) after GoogleTest's headers, which use those names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "coquille/boite_aux_lettres.h"
#include "telecommande/raccourcis.h"

namespace ulma {
namespace {
namespace telecommande_raccourcis_test {

using namespace std::chrono_literals;
using Liste = std::vector<std::string>;

constexpr std::uint32_t kCtrlAlt = kModControl | kModAlt;

std::string raison(const ResultatRaccourci& r) { return r.ok ? "ok" : r.raison.value_or("?"); }

TEST(RaccourcisValider, Regles) {
  struct Cas {
    Raccourci r;
    std::string attendu;         // the refusal, or "ok"
    std::uint32_t mods_inscrits;  // for an accepted binding
  };
  const Cas cas[] = {
      {{1, kCtrlAlt, 'P', "basculer"}, "ok", kCtrlAlt | kModSansRepetition},
      {{2, kModControl, 0x27, "avancer"}, "ok", kModControl},  // Ctrl+Right repeats
      {{3, kModShift, 0x74, "stop"}, "seule", 0},               // Shift+F5
      {{4, 0, 0x7C, "suivant"}, "ok", kModSansRepetition},      // F13 alone
      {{5, 0, 0xB3, "basculer"}, "ok", kModSansRepetition},     // media Play/Pause alone
      {{6, kCtrlAlt | kModSansRepetition, 'P', "stop"}, "double", 0},  // same key: no-repeat does not count
      {{1, kCtrlAlt, 'Q', "stop"}, "double", 0},                // same id
      {{7, 0x10, 'Q', "stop"}, "invalide", 0},
      {{8, kCtrlAlt, 'Q', "Stop"}, "invalide", 0},
      {{0, kCtrlAlt, 'Q', "stop"}, "invalide", 0},
      {{0xC000, kCtrlAlt, 'Q', "stop"}, "invalide", 0},
      {{9, kCtrlAlt, 255, "stop"}, "invalide", 0},
      {{10, kModWin, 'V', "volume/haut"}, "ok", kModWin},
      {{11, kModControl | kModShift, 'V', "volume/haut"}, "ok", kModControl | kModShift},
  };
  std::vector<Raccourci> liste;
  for (const auto& c : cas) liste.push_back(c.r);
  const auto v = raccourcis_valider(liste);
  std::size_t a = 0, r = 0;
  for (const auto& c : cas) {
    if (c.attendu == "ok") {
      ASSERT_LT(a, v.acceptes.size());
      EXPECT_EQ(v.acceptes[a].id, c.r.id);
      EXPECT_EQ(v.acceptes[a].mods, c.mods_inscrits) << c.r.id;
      ++a;
    } else {
      ASSERT_LT(r, v.refus.size());
      EXPECT_EQ(v.refus[r].id, c.r.id);
      EXPECT_EQ(raison(v.refus[r]), c.attendu) << c.r.id;
      ++r;
    }
  }
  EXPECT_EQ(a, v.acceptes.size());
  EXPECT_EQ(r, v.refus.size());
}

TEST(RaccourcisValider, RaisonsDesIssues) {
  EXPECT_EQ(raison(raison_enregistrement({3, false, 0})), "ok");
  EXPECT_EQ(raison(raison_enregistrement({3, true, kCodeTouchePrise})), "pris");
  EXPECT_EQ(raison(raison_enregistrement({3, true, 0})), "indisponible");
  EXPECT_EQ(raison(raison_enregistrement({3, true, 8})), "code 8");
  EXPECT_EQ(en_json(raison_enregistrement({3, false, 0})), R"({"id":3,"ok":true,"raison":null})");
}

TEST(Raccourcis, SansX11Indisponible) {
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  BoiteAuxLettres boite;
  // In a child process: the start under Wayland is what is checked, with no thread yet.
  const pid_t p = ::fork();
  if (p == 0) {
    const auto v = raccourcis_valider({{1, kCtrlAlt, 'P', "basculer"}});
    const auto issues = raccourcis_regler_tache(v.acceptes, boite);
    ::_exit(issues.size() == 1 && raison(raison_enregistrement(issues[0])) == "indisponible" ? 0 : 1);
  }
  int s = 0;
  ::waitpid(p, &s, 0);
  EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0);
  ::unsetenv("WAYLAND_DISPLAY");
}

// An X server of this test alone, ended with it.
struct ServeurX {
  pid_t pid = -1;
  std::string nom;
  ServeurX() {
    int tube[2];
    if (::pipe(tube) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(tube[0]);
      const std::string fd = std::to_string(tube[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(tube[1]);
    char t[32] = {};
    std::size_t n = 0;
    while (n < sizeof t - 1) {
      const ssize_t k = ::read(tube[0], t + n, 1);
      if (k <= 0 || t[n] == '\n') break;
      ++n;
    }
    ::close(tube[0]);
    if (n > 0) nom = ":" + std::string(t, n);
  }
  ~ServeurX() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

int xdotool(const std::string& affichage, const char* touches) {
  const pid_t p = ::fork();
  if (p == 0) {
    ::setenv("DISPLAY", affichage.c_str(), 1);
    ::execlp("xdotool", "xdotool", "key", touches, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int s = 0;
  ::waitpid(p, &s, 0);
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

TEST(RaccourcisX11, PrisParUnAutreEtTouchesQuiPostent) {
  ServeurX x;
  if (x.nom.empty()) GTEST_SKIP() << "Xvfb could not start";
  ::setenv("DISPLAY", x.nom.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("XDG_SESSION_TYPE");
  // Another client holds Ctrl+Alt+P.
  Display* autre = XOpenDisplay(x.nom.c_str());
  ASSERT_NE(autre, nullptr);
  XGrabKey(autre, XKeysymToKeycode(autre, XK_p), ControlMask | Mod1Mask, DefaultRootWindow(autre), False,
           GrabModeAsync, GrabModeAsync);
  XSync(autre, False);

  BoiteAuxLettres boite;
  const auto v = raccourcis_valider({{1, kCtrlAlt, 'P', "basculer"}, {2, kCtrlAlt, 'N', "suivant"},
                                     {3, kModControl, 0x27, "avancer"}});
  auto issues = raccourcis_regler_tache(v.acceptes, boite);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(raison(raison_enregistrement(issues[0])), "pris");
  EXPECT_EQ(raison(raison_enregistrement(issues[1])), "ok");
  EXPECT_EQ(raison(raison_enregistrement(issues[2])), "ok");

  // Caps Lock or Num Lock on does not matter; a key not bound posts nothing.
  ASSERT_EQ(xdotool(x.nom, "ctrl+alt+n"), 0);
  ASSERT_EQ(xdotool(x.nom, "ctrl+Right"), 0);
  ASSERT_EQ(xdotool(x.nom, "ctrl+alt+m"), 0);
  Liste recus;
  for (int k = 0; k < 10 && recus.size() < 2; ++k) {
    for (auto& m : boite.attendre_messages(1s)) recus.push_back(std::move(m));
  }
  EXPECT_EQ(recus, (Liste{"suivant", "avancer"}));
  EXPECT_TRUE(boite.attendre_messages(300ms).empty());

  // The other client lets go: the key registers at the next request.
  XUngrabKey(autre, XKeysymToKeycode(autre, XK_p), ControlMask | Mod1Mask, DefaultRootWindow(autre));
  XSync(autre, False);
  issues = raccourcis_regler_tache(v.acceptes, boite);
  EXPECT_EQ(raison(raison_enregistrement(issues[0])), "ok");
  ASSERT_EQ(xdotool(x.nom, "ctrl+alt+p"), 0);
  EXPECT_EQ(boite.attendre_messages(5s), Liste{"basculer"});

  // An empty list lets every key go: another client can take them.
  EXPECT_TRUE(raccourcis_regler_tache({}, boite).empty());
  XGrabKey(autre, XKeysymToKeycode(autre, XK_n), ControlMask | Mod1Mask, DefaultRootWindow(autre), False,
           GrabModeAsync, GrabModeAsync);
  ASSERT_EQ(xdotool(x.nom, "ctrl+alt+n"), 0);
  EXPECT_TRUE(boite.attendre_messages(500ms).empty());
  XCloseDisplay(autre);
}

}  // namespace telecommande_raccourcis_test
}  // namespace
}  // namespace ulma
