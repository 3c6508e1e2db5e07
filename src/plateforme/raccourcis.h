// Global keyboard shortcuts: a thread of its own ("ulma-raccourcis") owns the key grabs
// on its own X11 connection (XGrabKey on the root window, one grab per Caps Lock and
// Num Lock combination, detectable auto-repeat) and posts a binding's order word when
// its key is pressed. Keys are named by Windows virtual-key codes and hot-key modifiers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulma {

inline constexpr std::uint32_t kModAlt = 1, kModControl = 2, kModShift = 4, kModWin = 8, kModSansRepetition = 0x4000;
// The system's error for a key another program holds (the outcome's code).
inline constexpr std::uint32_t kCodeTouchePrise = 1409;

struct Liaison {
  std::uint32_t id = 0;
  std::uint32_t mods = 0;  // kMod… bits, with kModSansRepetition for a key that must not repeat
  std::uint32_t vk = 0;
  std::string ordre;
};

struct IssueLiaison {
  std::uint32_t id = 0;
  bool echec = false;
  std::uint32_t code = 0;  // kCodeTouchePrise, or another nonzero code on failure
};

// One request to the thread; the caller waits on `reveil` under `mutex`.
struct DemandeRaccourcis {
  std::vector<Liaison> liste;
  std::mutex mutex;
  std::condition_variable reveil;
  std::optional<std::vector<IssueLiaison>> issues;  // under mutex: set by the thread
  // Under mutex: the caller stopped waiting; the thread then undoes the grabs it made for
  // this request, so that the keys that work and what the page was told agree.
  bool abandonnee = false;
};

class FilRaccourcis {
 public:
  // Starts the thread on its own X11 connection and waits for it to be ready; nothing
  // outside an X11 session (no display, or a Wayland session).
  static std::unique_ptr<FilRaccourcis> demarrer(std::function<void(std::string_view)> poster);
  ~FilRaccourcis();
  // Replaces the pending request (an older one not taken yet is dropped) and wakes the
  // thread. False when the thread cannot be woken.
  bool envoyer(std::shared_ptr<DemandeRaccourcis> demande);

  struct Etat;

 private:
  explicit FilRaccourcis(std::shared_ptr<Etat> e) : etat_(std::move(e)) {}
  std::shared_ptr<Etat> etat_;
};

}  // namespace ulma
