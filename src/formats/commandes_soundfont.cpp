/*
 * Serves the SoundFont setting as three command handlers gathered in a constant table. Reading and
 * setting both answer with a fresh soundfont_resoudre(), so the reply shows the state after the
 * call. The dialog handler only returns the chosen path; storing it takes a separate
 * midi_soundfont_regler call.
 */
#include "formats/commandes_soundfont.h"

#include "commun/json_sortie.h"
#include "plateforme/dialogues.h"

namespace ulma {

namespace {

Reponse etat(Appel&) { return repondre_json(soundfont_resoudre()); }

// A null or missing `chemin` clears the setting.
Reponse regler(Appel& appel) {
  return avec(appel.args().texte_option("chemin"), [](std::optional<std::string>& chemin) {
    if (chemin && chemin->empty()) chemin.reset();
    if (soundfont_regler(std::move(chemin))) signaler_changement_soundfont();
    return repondre_json(soundfont_resoudre());
  });
}

Reponse choisir(Appel& appel) {
  std::optional<std::string> choix;
  Fenetre* proprietaire = appel.fenetre();
  // The lambda writes choix by reference, so sur_ui must have finished running it before the reply
  // is built.
  const auto fait = appel.sur_ui([&] { choix = choisir_soundfont(proprietaire, "SoundFont pour les fichiers MIDI"); });
  if (!fait.ok()) return Reponse::echec(fait.erreur().message);
  return repondre_json(choix);
}

constexpr LigneCommande kLignes[] = {
    {"midi_soundfont_etat", Mode::Tache, etat},
    {"midi_soundfont_regler", Mode::Tache, regler},
    {"midi_soundfont_choisir", Mode::Dialogue, choisir},
};
static_assert(lignes_conformes(kLignes), "the SoundFont rows name commands of the table with their modes");

}  // namespace

std::span<const LigneCommande> commandes_soundfont() { return kLignes; }

}  // namespace ulma
