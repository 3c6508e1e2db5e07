// The global shortcuts' command: the page's bindings checked, handed to the shortcut
// thread, and one result per binding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commun/json_sortie.h"
#include "plateforme/raccourcis.h"
#include "telecommande/arguments_telecommande.h"

namespace ulma {

class BoiteAuxLettres;

struct ResultatRaccourci {
  std::uint32_t id = 0;
  bool ok = false;
  std::optional<std::string> raison;  // "invalide", "seule", "double", "pris", "indisponible", "code {n}"
};
void ecrire_json(SortieJson& s, const ResultatRaccourci& r);

struct ValidationRaccourcis {
  std::vector<Liaison> acceptes;  // modifiers as registered (no-repeat added but for the repeating orders)
  std::vector<ResultatRaccourci> refus;
};

// The rules, in order: "invalide" (id, vk, modifier bits, order word), "seule" (no Alt,
// Control or Windows key, unless F13..F24 or a media key), "double" (same key and
// modifiers, or same id, as an earlier accepted binding).
ValidationRaccourcis raccourcis_valider(const std::vector<Raccourci>& liste);

ResultatRaccourci raison_enregistrement(const IssueLiaison& issue);

// Hands the accepted bindings to the shortcut thread (started on first use, and again
// after a failed start) and waits at most 2 s for its outcomes; every binding failed with
// code 0 when the thread cannot be started, reached, or does not answer in time (its
// late grabs are then undone). One call at a time.
std::vector<IssueLiaison> raccourcis_regler_tache(const std::vector<Liaison>& acceptes, BoiteAuxLettres& boite);

struct LigneCommande;
// raccourcis_regler.
std::span<const LigneCommande> commandes_raccourcis();

}  // namespace ulma
