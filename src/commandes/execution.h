// The asynchronous runtime: workers for tasks and a blocking pool for bodies that wait
// on the disk, a device or a long poll. Both are sized for many 25-30 s waits at once.
#pragma once

#include <functional>

namespace ulma {

// Runs `f` as a task on a runtime worker. Started on first use; never waits.
void lancer_tache(std::function<void()> f);
// Runs `f` on the blocking pool.
void lancer_bloquant(std::function<void()> f);

}  // namespace ulma
