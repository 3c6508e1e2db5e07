/*
 * Answers the page's commands for the mailbox wait, the resume file, the window and the progress
 * shown by the desktop. Each handler reads its arguments through avec, calls the function that
 * does the work and turns the outcome into a Reponse. The table at the end ties each name to a
 * handler and a mode, and it is the one thing the rest of the program gets from here.
 */
#include "coquille/commandes_coquille.h"

#include <algorithm>
#include <chrono>

#include "commandes/aiguillage.h"
#include "commun/configuration.h"
#include "coquille/barre.h"
#include "coquille/boite_aux_lettres.h"
#include "coquille/glisser.h"
#include "coquille/geometrie.h"
#include "coquille/reprise.h"
#include "plateforme/bureau.h"
#include "plateforme/fenetre.h"

namespace ulma {

namespace {

constexpr std::uint32_t kAttenteDefaut = 25000, kAttenteMax = 60000;  // ms

Reponse telecommande_attendre(Appel& appel) {
  return avec(appel.args().u32_option("ms"), appel.args().texte_option("page"),
              [&](std::optional<std::uint32_t> ms, const std::optional<std::string>& page) {
                // Without "ms" the wait is 25000; 0 becomes 1 and 90000 becomes 60000, so a call
                // can neither skip the wait nor ask for an endless one.
                const std::uint32_t duree = std::clamp<std::uint32_t>(ms.value_or(kAttenteDefaut), 1, kAttenteMax);
                // A missing page name becomes the empty one, which leaves the current page name as
                // it is.
                return repondre_json(
                    appel.boite().attendre_messages(std::chrono::milliseconds(duree), page.value_or(std::string())));
              });
}

Reponse commande_reprise_lire(Appel&) { return repondre_json(reprise_lire(dossier_donnees_locales())); }

Reponse commande_reprise_ecrire(Appel& appel) {
  return avec(appel.args().texte("etat"),
              [](const std::string& etat) { return repondre(reprise_ecrire(dossier_donnees_locales(), etat)); });
}

Reponse commande_fenetre_titre(Appel& appel) {
  return avec(appel.args().texte("titre"), [&](const std::string& titre) {
    // The window is optional here: without one, the name drawn from the title still goes to
    // bureau_morceau.
    if (appel.fenetre() != nullptr) fenetre_titre(appel.fenetre(), titre);
    bureau_morceau(nom_du_titre(titre));
    return Reponse::nul();
  });
}

// Every argument is optional: an empty object is the default size, not maximised.
Reponse commande_fenetre_taille(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.nombre_option("largeur"), a.nombre_option("hauteur"), a.drapeau_option("maximise"),
              [&](std::optional<double> largeur, std::optional<double> hauteur, std::optional<bool> maximise) {
                // No window, or no screen found for it, is not an error: the answer is null and
                // nothing moves. The full-screen command, in contrast, reports a missing window as
                // a failure.
                if (appel.fenetre() == nullptr) return Reponse::nul();
                const auto ecran = fenetre_ecran(appel.fenetre());
                if (!ecran) return Reponse::nul();
                // The size and place are computed and passed on even when the window is to be
                // maximised.
                fenetre_placer(appel.fenetre(), calculer_geometrie(*ecran, largeur, hauteur), maximise.value_or(false));
                return Reponse::nul();
              });
}

Reponse commande_fenetre_plein_ecran(Appel& appel) {
  return avec(appel.args().drapeau("plein"), [&](bool plein) {
    if (appel.fenetre() == nullptr) return Reponse::echec("Aucune fenêtre.");
    return repondre(fenetre_plein_ecran(appel.fenetre(), plein));
  });
}

// The desktop hears of a change on the user-interface thread, after this reply; the same
// word twice posts nothing.
Reponse commande_barre_progression(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("etat"), a.nombre_option("valeur"), [&](const std::string& etat, std::optional<double> valeur) {
    auto mot = mot_progression(etat, valeur);
    if (!mot.ok()) return Reponse::echec(mot.erreur().message);
    // exchange stores the new word and gives back the former one, so the comparison needs no
    // separate read.
    if (etat_progression().exchange(*mot) == *mot) return Reponse::nul();
    // The task holds its own copy of the word because it runs after this handler's locals are
    // gone.
    if (!appel.poster_ui([m = *mot] { bureau_progression(m); })) {
      return Reponse::echec("L'interface ne prend plus de travail : la fenêtre est fermée.");
    }
    return Reponse::nul();
  });
}

// The mode belongs to the row, not to the handler: the mailbox wait and both resume file commands
// are Bloquant, the window commands Immediat.
constexpr LigneCommande kLignes[] = {
    {"barre_progression", Mode::Immediat, commande_barre_progression},
    {"glisser_fichiers", Mode::Immediat, commande_glisser_fichiers},
    {"ulma_derriere", Mode::Tache, commande_ulma_derriere},
    {"telecommande_attendre", Mode::Bloquant, telecommande_attendre},
    {"reprise_lire", Mode::Bloquant, commande_reprise_lire},
    {"reprise_ecrire", Mode::Bloquant, commande_reprise_ecrire},
    {"fenetre_titre", Mode::Immediat, commande_fenetre_titre},
    {"fenetre_taille", Mode::Immediat, commande_fenetre_taille},
    {"fenetre_plein_ecran", Mode::Immediat, commande_fenetre_plein_ecran},
};
// Evaluated at compile time, so a row that does not conform stops the build.
static_assert(lignes_conformes(kLignes), "the shell's rows name commands of the table with their modes");

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const LigneCommande> commandes_coquille() { return kLignes; }

}  // namespace ulma
