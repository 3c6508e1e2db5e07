// The program that can show a message box (--boite-message): set by the window
// program's start-up; other programs (test driver, tests) leave it empty and their
// boxes go to standard error.
#pragma once

#include <string>

namespace ulma {

void definir_programme_boite_message(std::string chemin);
const std::string& programme_boite_message();

}  // namespace ulma
