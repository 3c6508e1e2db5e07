// The daily update check: the version document fetched over HTTPS at most once a day,
// the last version seen remembered in "maj.json", and the comparison with the running
// version; and the address of the update page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commun/json_sortie.h"

namespace ulma {

struct EtatMiseAJour {
  std::optional<std::string> disponible;
  bool connecte = false;
  bool lue = false;
};
void ecrire_json(SortieJson& s, const EtatMiseAJour& e);

// Trimmed, 3 to 20 characters of digits and dots, 2 to 4 components that fit in 64 bits.
std::optional<std::vector<std::uint64_t>> version_analyser(std::string_view texte);

// True when `distante` is a greater version than `courante` (missing components are 0).
bool version_plus_recente(std::string_view distante, std::string_view courante);

struct MemoireMaj {
  std::uint64_t essai = 0;
  std::optional<std::string> version;
};
MemoireMaj lire_memoire_maj(const std::string& chemin);
// Written to a temporary file beside it, then renamed over it; failures are ignored.
void ecrire_memoire_maj(const std::string& chemin, const MemoireMaj& m);

// The fetch of the version document's body (nothing on any failure).
using ChercherDocument = std::function<std::optional<std::string>(const std::string& adresse)>;

EtatMiseAJour maj_verifier_tache(const std::string& chemin_json, const std::string& version, const std::string& adresse,
                                 std::uint64_t maintenant, const ChercherDocument& chercher);

// The update server's base address ("https://…", no trailing slash) and the CA file the
// HTTPS client trusts in place of the system's (empty: the system's): settings of the
// environment, ULMA_MAJ_HOTE and ULMA_MAJ_CA.
std::string hote_maj();
std::string fichier_ca_maj();

// "{host}/ulma/mise-a-jour.html", with "?v={version}" when `version` is a version.
std::string adresse_page_maj(std::string_view version);

struct LigneCommande;
// maj_verifier, maj_page.
std::span<const LigneCommande> commandes_mise_a_jour();

}  // namespace ulma
