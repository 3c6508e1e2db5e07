// Remote control, global shortcuts, MIDI controllers and the update check: the commands
// of the subsystem, and the page's last state that the remote-control server answers.
#pragma once

#include <span>
#include <string>

namespace ulma {

struct LigneCommande;

// telecommande_sync, raccourcis_regler, midi_regler, midi_appareils, midi_apprendre,
// maj_verifier, maj_page.
std::span<const LigneCommande> commandes_telecommande();

// The page's last reported state (a JSON text; empty before the first report). Any thread.
std::string etat_page();
void remplacer_etat_page(std::string etat);

}  // namespace ulma
