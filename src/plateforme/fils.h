// Named threads. The kernel keeps only 15 bytes of a name, so the full name lives in our
// own per-thread slot, which the fatal-error text reads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace ulma {

// Names the calling thread (full name kept here, first 15 bytes given to the kernel).
void nommer_fil_courant(std::string nom);
// The calling thread's full name; empty when it has none.
const std::string& nom_fil_courant();

// Starts a named thread.
std::thread lancer_fil_nomme(std::string nom, std::function<void()> corps);

// Raises the calling thread above ordinary work, for the threads that keep the sound
// fed (a starved one is heard as a gap): as far as the process may (a lower nice value
// needs the privilege or a nice limit); otherwise the thread stays as it was.
void fil_prioritaire_son();

// Runs `corps` on a new unnamed thread with a stack of `taille_pile` bytes and waits for
// it. False when the thread could not be started.
bool executer_sur_fil_pile(std::size_t taille_pile, std::function<void()> corps);

}  // namespace ulma
