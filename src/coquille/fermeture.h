// What must happen when the window closes or the desktop session ends (the pending
// Trash list, recordings and videos being finalised). Subsystems register at start-up.
#pragma once

namespace ulma {

// Registers a step (start-up only). Steps run in registration order.
void a_la_fermeture(void (*etape)());

// Runs every step; called on close request, on destruction and at the end of the
// session. Safe to call several times: each step must tolerate it.
void executer_fermeture();

}  // namespace ulma
