#pragma once

namespace ulma {

// The mailbox's long poll, the resume file and the window commands.
void enregistrer_commandes_coquille();

}  // namespace ulma
