// The program's own main function: wires every subsystem into the window shell.
#pragma once

#include <string>

namespace ulma {

// Returns the process's exit code: 0 when the window was closed, 1 after the start-up
// failure dialog.
int demarrer_application(int argc, char** argv);

}  // namespace ulma
