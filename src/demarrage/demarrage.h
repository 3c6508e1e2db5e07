// The program's own main function: wires every subsystem into the window shell.
#pragma once

#include <string>

namespace ulma {

// Returns the process's exit code: 0 when the window was closed, 1 after the start-up
// failure dialog.
int demarrer_application(int argc, char** argv);

// The folder of the application's local data ($XDG_DATA_HOME/com.brisvanestudios.ulma).
// Resolving it creates nothing.
std::string dossier_donnees_locales();

}  // namespace ulma
