#pragma once

#include <span>

namespace ulma {

struct LigneCommande;

// The mailbox's long poll, the resume file and the window commands.
std::span<const LigneCommande> commandes_coquille();

}  // namespace ulma
