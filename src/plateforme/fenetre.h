// The window operations the page's window commands need. All on the user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "commun/resultat.h"
#include "coquille/geometrie.h"

namespace ulma {

class Fenetre;

void fenetre_titre(Fenetre* f, const std::string& titre);
// The monitor the window is on, its work area and the window's frame; nothing when the
// window has no monitor.
std::optional<Ecran> fenetre_ecran(Fenetre* f);
// Sets the inner size and the outer position, then maximises when asked. Failures are ignored.
void fenetre_placer(Fenetre* f, const Geometrie& g, bool maximise);
Resultat<void> fenetre_plein_ecran(Fenetre* f, bool plein);

}  // namespace ulma
