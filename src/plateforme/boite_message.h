// Last-resort message boxes. Each runs in a helper process of our own (the program run
// with --boite-message), so that it works whatever state the main loop or the failing
// thread is in. With no display, the caption and the text go to standard error.
#pragma once

#include <string>

namespace ulma {

enum class StyleMessage { Erreur, AvertissementOuiNon };
enum class BoutonMessage { Ok, Oui, Non };

// Shows the box on a thread of its own and waits for the user's answer.
BoutonMessage afficher_message(const std::string& texte, const std::string& titre, StyleMessage style);

// The helper process's side: argv = {prog, "--boite-message", style, titre, texte}.
// Shows the dialog and gives the exit code that encodes the button.
int executer_boite_message(int argc, char** argv);

// Opens an address in the user's browser (never through a shell).
void ouvrir_adresse(const std::string& adresse);

}  // namespace ulma
