// The mailbox of text messages to the page (one per process, made at start-up and reached
// through the command environment). Producers post from any thread; the page empties it
// with a long poll (`attendre_messages`) and a periodic take.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ulma {

class BoiteAuxLettres {
 public:
  static constexpr std::size_t kCapacite = 64;

  // Appends a copy unless 64 are pending (then the new one is dropped); wakes every waiter.
  void poster_message(std::string_view texte);
  // Appends a copy only while fewer than `limite` are pending (and fewer than 64); wakes
  // every waiter. True when it was queued.
  bool poster_si_moins_de(std::size_t limite, std::string_view texte);
  // Replaces the oldest pending message that starts with `prefixe` in place, else
  // appends as `poster_message`; wakes every waiter.
  void poster_ou_remplacer(std::string_view prefixe, std::string_view texte);
  // Waits until a message is pending or the deadline (now + duree) has passed, then
  // takes every pending message, oldest first.
  //
  // `page` names the page that waits (a new name at each load). A wait under a name other
  // than the last one seen makes that name the current page and releases the waits of the
  // others at once, empty: a page that has been reloaded leaves its wait behind in the
  // back end, and that wait must not take what the new page is sent. An empty name waits
  // as any other page does and is never released early.
  std::vector<std::string> attendre_messages(std::chrono::milliseconds duree, std::string_view page = {});
  // Takes every pending message at once, oldest first.
  std::vector<std::string> prendre_messages();

 private:
  std::vector<std::string> vider();  // under mutex_

  std::mutex mutex_;
  std::condition_variable reveil_;
  std::deque<std::string> file_;  // under mutex_
  std::string page_;              // under mutex_: the last page name a wait gave
};

}  // namespace ulma
