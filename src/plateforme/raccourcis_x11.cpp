#include <X11/XKBlib.h>
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include "plateforme/fils.h"
#include "plateforme/raccourcis.h"

namespace ulma {

namespace {

// The X11 key of a Windows virtual-key code; NoSymbol for a code without one.
KeySym symbole_de(std::uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Page_Up;
    case 0x22: return XK_Page_Down;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0xAD: return XF86XK_AudioMute;
    case 0xAE: return XF86XK_AudioLowerVolume;
    case 0xAF: return XF86XK_AudioRaiseVolume;
    case 0xB0: return XF86XK_AudioNext;
    case 0xB1: return XF86XK_AudioPrev;
    case 0xB2: return XF86XK_AudioStop;
    case 0xB3: return XF86XK_AudioPlay;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return NoSymbol;
  }
}

unsigned masque_de(std::uint32_t mods) {
  unsigned m = 0;
  if (mods & kModAlt) m |= Mod1Mask;
  if (mods & kModControl) m |= ControlMask;
  if (mods & kModShift) m |= ShiftMask;
  if (mods & kModWin) m |= Mod4Mask;
  return m;
}

constexpr unsigned kMasquesUtiles = Mod1Mask | ControlMask | ShiftMask | Mod4Mask;
// Caps Lock and Num Lock must not change what a key does: one grab for each combination.
constexpr unsigned kVerrous[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Xlib's error handler is process-wide: errors of our connection are recorded for the
// thread (which alone uses it), the others go to the handler that was there before.
std::atomic<Display*> g_affichage{nullptr};
std::atomic<int> g_derniere_erreur{0};
XErrorHandler g_gestionnaire_avant = nullptr;
XIOErrorHandler g_gestionnaire_es_avant = nullptr;

// A lost connection of ours returns to Xlib, whose exit handler then ends the thread's
// loop; the others' (GTK's) keep their own handling.
int sur_erreur_es_x(Display* d) {
  if (d == g_affichage.load()) return 0;
  return g_gestionnaire_es_avant != nullptr ? g_gestionnaire_es_avant(d) : 0;
}

int sur_erreur_x(Display* d, XErrorEvent* e) {
  if (d == g_affichage.load()) {
    g_derniere_erreur = e->error_code;
    return 0;
  }
  return g_gestionnaire_avant != nullptr ? g_gestionnaire_avant(d, e) : 0;
}

// The connection to the X server was lost: Xlib must not end the process from the
// thread; the thread's loop ends instead.
void sur_connexion_perdue(Display*, void* perdu) { static_cast<std::atomic<bool>*>(perdu)->store(true); }

struct Grab {
  std::uint32_t id;
  KeyCode code;
  unsigned masque;
  bool sans_repetition;
  std::string ordre;
};

}  // namespace

struct FilRaccourcis::Etat {
  Display* affichage = nullptr;
  int reveil = -1;  // eventfd: a request is pending, or the thread must end
  std::function<void(std::string_view)> poster;
  std::mutex mutex;
  std::shared_ptr<DemandeRaccourcis> attente;  // under mutex
  bool fin = false;                            // under mutex
  std::thread fil;
  std::atomic<bool> abandon{false};
  std::atomic<bool> perdu{false};  // the X connection broke (thread only, read by `envoyer`)
  ~Etat() {
    if (reveil >= 0) ::close(reveil);
  }  // the start took too long: the thread ends as soon as it can

  // Thread only.
  std::vector<Grab> grabs;
  std::set<KeyCode> enfoncees;  // keys down, for the keys that must not repeat
  Window racine = 0;

  void lacher(const Grab& g) {
    for (unsigned v : kVerrous) XUngrabKey(affichage, g.code, g.masque | v, racine);
  }

  void tout_lacher() {
    for (const auto& g : grabs) lacher(g);
    grabs.clear();
    enfoncees.clear();
    XSync(affichage, False);
  }

  IssueLiaison prendre(const Liaison& l) {
    const KeySym s = symbole_de(l.vk);
    const KeyCode code = s == NoSymbol ? 0 : XKeysymToKeycode(affichage, s);
    if (code == 0) return {l.id, true, 1};
    Grab g{l.id, code, masque_de(l.mods), (l.mods & kModSansRepetition) != 0, l.ordre};
    g_derniere_erreur = 0;
    for (unsigned v : kVerrous) XGrabKey(affichage, code, g.masque | v, racine, False, GrabModeAsync, GrabModeAsync);
    XSync(affichage, False);
    const int erreur = g_derniere_erreur.exchange(0);
    if (erreur != 0) {
      lacher(g);
      XSync(affichage, False);
      g_derniere_erreur = 0;
      return {l.id, true, erreur == BadAccess ? kCodeTouchePrise : static_cast<std::uint32_t>(erreur)};
    }
    grabs.push_back(std::move(g));
    return {l.id, false, 0};
  }

  void traiter(const std::shared_ptr<DemandeRaccourcis>& d) {
    tout_lacher();
    std::vector<IssueLiaison> issues;
    for (const auto& l : d->liste) issues.push_back(prendre(l));
    std::lock_guard v(d->mutex);
    if (d->abandonnee) {
      tout_lacher();  // the caller was told "indisponible": no key stays grabbed behind its back
      return;
    }
    d->issues = std::move(issues);
    d->reveil.notify_all();
  }

  void touche(const XKeyEvent& e, bool enfoncee) {
    const unsigned m = e.state & kMasquesUtiles;
    const auto code = static_cast<KeyCode>(e.keycode);
    if (!enfoncee) {
      enfoncees.erase(code);
      return;
    }
    const bool deja = !enfoncees.insert(code).second;  // detectable auto-repeat: no release between repeats
    for (const auto& g : grabs) {
      if (g.code != code || g.masque != m) continue;
      if (deja && g.sans_repetition) return;
      poster(g.ordre);
      return;
    }
  }

  void boucle() {
    const int x = ConnectionNumber(affichage);
    for (;;) {
      while (!perdu && XPending(affichage) > 0) {
        XEvent e;
        XNextEvent(affichage, &e);
        if (e.type == KeyPress || e.type == KeyRelease) touche(e.xkey, e.type == KeyPress);
      }
      pollfd fds[2] = {{reveil, POLLIN, 0}, {x, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) {
        std::uint64_t n = 0;
        [[maybe_unused]] const auto lu = ::read(reveil, &n, sizeof n);
        std::shared_ptr<DemandeRaccourcis> d;
        {
          std::lock_guard v(mutex);
          if (fin) break;
          d = std::move(attente);
        }
        if (d) traiter(d);
      }
      if (perdu || (fds[1].revents & (POLLERR | POLLHUP)) != 0) break;
    }
    std::lock_guard v(mutex);
    fin = true;
  }
};

std::unique_ptr<FilRaccourcis> FilRaccourcis::demarrer(std::function<void(std::string_view)> poster) {
  // Key grabs act only in an X11 session: under Wayland an X client's grabs do not see
  // the other programs' keys.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if ((wayland != nullptr && *wayland != '\0') || (session != nullptr && std::string_view(session) == "wayland")) {
    return nullptr;
  }
  auto e = std::make_shared<Etat>();
  e->poster = std::move(poster);
  e->reveil = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e->reveil < 0) return nullptr;
  auto pret = std::make_shared<std::promise<bool>>();
  auto pret_f = pret->get_future();
  e->fil = lancer_fil_nomme("ulma-raccourcis", [e, pret] {
    e->affichage = XOpenDisplay(nullptr);
    if (e->affichage == nullptr || e->abandon) {
      if (e->affichage != nullptr) XCloseDisplay(e->affichage);
      pret->set_value(false);
      return;
    }
    static std::once_flag une_fois;
    g_affichage = e->affichage;
    std::call_once(une_fois, [] {
      g_gestionnaire_avant = XSetErrorHandler(sur_erreur_x);
      g_gestionnaire_es_avant = XSetIOErrorHandler(sur_erreur_es_x);
    });
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(e->affichage, True, &detectable);
    e->racine = DefaultRootWindow(e->affichage);
    XSetIOErrorExitHandler(e->affichage, sur_connexion_perdue, &e->perdu);
    pret->set_value(true);
    e->boucle();
    if (!e->perdu) {
      e->tout_lacher();
      XCloseDisplay(e->affichage);
    }
  });
  if (pret_f.wait_for(std::chrono::seconds(2)) != std::future_status::ready || !pret_f.get()) {
    // No display, or a start that takes too long: the thread ends by itself, and a later
    // call may start another.
    e->abandon = true;
    {
      std::lock_guard v(e->mutex);
      e->fin = true;
    }
    const std::uint64_t un = 1;
    [[maybe_unused]] const auto n = ::write(e->reveil, &un, sizeof un);
    e->fil.detach();
    return nullptr;
  }
  return std::unique_ptr<FilRaccourcis>(new FilRaccourcis(std::move(e)));
}

FilRaccourcis::~FilRaccourcis() {
  {
    std::lock_guard v(etat_->mutex);
    etat_->fin = true;
  }
  const std::uint64_t un = 1;
  [[maybe_unused]] const auto n = ::write(etat_->reveil, &un, sizeof un);
  if (etat_->fil.joinable()) etat_->fil.join();
}

bool FilRaccourcis::envoyer(std::shared_ptr<DemandeRaccourcis> demande) {
  {
    std::lock_guard v(etat_->mutex);
    if (etat_->fin) return false;
    etat_->attente = std::move(demande);
  }
  const std::uint64_t un = 1;
  return ::write(etat_->reveil, &un, sizeof un) == static_cast<ssize_t>(sizeof un);
}

}  // namespace ulma
