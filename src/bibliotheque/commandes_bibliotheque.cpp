/*
 * Exposes the library's functions as commands: listings, folder states, pickers, Trash, transfers
 * and renaming. A handler reads its arguments from the `Appel` and passes plain values to one
 * function, whose result becomes the reply. The two pickers share `choisir`, which moves the
 * dialog to the user-interface thread and brings the choice back. No state is kept here;
 * `commandes_bibliotheque` returns the static rows that tie names, modes and handlers together.
 */
#include <optional>
#include <string>
#include <vector>

#include "bibliotheque/bibliotheque.h"
#include "bibliotheque/dossiers.h"
#include "bibliotheque/transferts.h"
#include "commandes/aiguillage.h"
#include "commun/chemins.h"
#include "extraction/travail.h"
#include "plateforme/dialogues.h"

namespace ulma {

namespace {

Reponse commande_racines(Appel&) { return repondre_json(racines()); }

Reponse commande_lister(Appel& appel) {
  return avec(appel.args().texte("chemin"), [](const std::string& c) { return repondre(lister(chemin_sur_disque(c))); });
}

Reponse commande_lister_tout(Appel& appel) {
  return avec(appel.args().texte("chemin"),
              [](const std::string& c) { return repondre_json(lister_tout(chemin_sur_disque(c))); });
}

Reponse commande_dossiers_etat(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte_option("enregistrements"), a.texte_option("extraits"), a.texte_option("videos"),
              [](const auto& e, const auto& x, const auto& v) { return repondre(dossiers_etat(e, x, v)); });
}

Reponse commande_fichiers_dossiers_etat(Appel& appel) {
  return avec(appel.args().textes("chemins"), [](std::vector<std::string>& chemins) {
    // The paths are converted in place, which is why the lambda takes the list by non-const
    // reference.
    for (auto& c : chemins) c = chemin_sur_disque(c);
    return repondre_json(fichiers_dossiers_etat(chemins));
  });
}

// A picker: `titre` and `depart` read in that order (missing or null: empty text), then
// the dialog on the user-interface thread, owned by the calling window when it has one.
template <class Choix, class Dialogue>
Reponse choisir(Appel& appel, Dialogue dialogue) {
  return avec(appel.args().texte_option("titre"), appel.args().texte_option("depart"),
              [&](const std::optional<std::string>& titre, const std::optional<std::string>& depart) {
                // `choix` starts empty, because the closure may be dropped without running and the
                // reply is then built from this initial value. The closure writes to it by
                // reference, so `sur_ui` must not return while the closure can still run.
                Choix choix{};
                Fenetre* proprietaire = appel.fenetre();
                const auto fait = appel.sur_ui(
                    [&] { choix = dialogue(proprietaire, titre.value_or(""), depart.value_or("")); });
                // An error of `sur_ui` is a failed command, unlike a dialog closed without a
                // choice, which is a normal reply with an empty `choix`.
                if (!fait.ok()) return Reponse::echec(fait.erreur().message);
                return repondre_json(choix);  // also when dropped unrun: nothing chosen
              });
}

// `Choix` must be able to hold what the dialog returns: here a list, empty when nothing is chosen;
// for the folder picker an optional path, null when nothing is chosen.
Reponse commande_fichiers_choisir(Appel& appel) {
  return choisir<std::vector<std::string>>(appel, choisir_fichiers_audio);
}

Reponse commande_dossier_choisir(Appel& appel) { return choisir<std::optional<std::string>>(appel, choisir_dossier); }

// The paths go on exactly as received, without the `chemin_sur_disque` step of the listing
// commands; the same holds for the transfer and renaming commands below.
Reponse commande_fichiers_corbeille(Appel& appel) {
  return avec(appel.args().textes("chemins"),
              [](const std::vector<std::string>& chemins) { return repondre(fichiers_corbeille(chemins)); });
}

Reponse commande_fichiers_corbeille_attente(Appel& appel) {
  return avec(appel.args().textes("chemins"), [](std::vector<std::string>& chemins) {
    // The list is handed over by move and the reply is empty whatever becomes of the files, so the
    // page learns no outcome from this command.
    fichiers_corbeille_attente(std::move(chemins));
    return Reponse::nul();
  });
}

Reponse commande_fichiers_transferer(Appel& appel) {
  const auto& a = appel.args();
  // `conflit` is required and read by its own reader, so the lambda receives one of the three enum
  // values and never a raw text. `wav` may be absent and reaches the transfer as an empty
  // optional.
  return avec(a.textes("sources"), a.texte("dossier"), a.requis("conflit", lecture_json::conflit),
              a.drapeau("deplacer"), a.option("wav", lecture_json::options),
              [](const std::vector<std::string>& sources, const std::string& dossier, Conflit conflit, bool deplacer,
                 const std::optional<Options>& wav) {
                return repondre_json(fichiers_transferer(sources, dossier, conflit, deplacer, wav));
              });
}

Reponse commande_fichiers_renommer(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.texte("nom"), [](const std::string& chemin, const std::string& nom) {
    return repondre(fichiers_renommer(chemin, nom));
  });
}

// The pickers run in `Dialogue` mode, as their handlers wait for the user. A new command needs a
// row here as well as its handler, and the assertion below checks its name and mode when
// compiling.
constexpr LigneCommande kLignes[] = {
    {"racines", Mode::Bloquant, commande_racines},
    {"lister", Mode::Bloquant, commande_lister},
    {"lister_tout", Mode::Bloquant, commande_lister_tout},
    {"dossiers_etat", Mode::Bloquant, commande_dossiers_etat},
    {"fichiers_dossiers_etat", Mode::Bloquant, commande_fichiers_dossiers_etat},
    {"fichiers_choisir", Mode::Dialogue, commande_fichiers_choisir},
    {"dossier_choisir", Mode::Dialogue, commande_dossier_choisir},
    {"fichiers_corbeille", Mode::Bloquant, commande_fichiers_corbeille},
    {"fichiers_corbeille_attente", Mode::Immediat, commande_fichiers_corbeille_attente},
    {"fichiers_transferer", Mode::Bloquant, commande_fichiers_transferer},
    {"fichiers_renommer", Mode::Bloquant, commande_fichiers_renommer},
};
static_assert(lignes_conformes(kLignes), "the library's rows name commands of the table with their modes");

}  // namespace

// The span points at a static array, so callers may keep it.
std::span<const LigneCommande> commandes_bibliotheque() { return kLignes; }

}  // namespace ulma
