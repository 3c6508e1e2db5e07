// The channel from the engine client to the engine thread: many senders (behind the
// client's lock), one receiver. Closed for sending when the receiver ends; closed for
// receiving when the client lets go of it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "moteur/moteur.h"

namespace ulma {

class CanalCommandes {
 public:
  // False when the engine thread has ended.
  bool envoyer(Commande c);
  enum class Reception { Commande, Rien, Ferme };
  // Takes a command, waiting at most `attente` (none: no wait; nullopt duration: forever).
  Reception recevoir(Commande& c, std::optional<std::chrono::steady_clock::duration> attente);
  // The engine thread ends: later sends fail; queued commands are dropped unanswered.
  void fermer_reception();
  // The client lets go: the engine thread ends after the queued commands.
  void fermer_envoi();
  // Wakes a waiting receiver without a command (answers Rien). Takes no lock, so that
  // any thread may call it; a wake that races with the start of a wait is lost and the
  // wait simply runs to its end.
  void reveiller();

 private:
  std::mutex verrou_;  // guards everything below
  std::condition_variable condition_;
  std::deque<Commande> file_;
  bool reception_fermee_ = false;
  bool envoi_ferme_ = false;
  std::atomic<bool> reveil_{false};  // lock-free
};

}  // namespace ulma
