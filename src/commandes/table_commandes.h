// The fixed table of the 74 command names, each with its run mode: the contract that
// the subsystems' command rows are checked against when they are compiled.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ulma {

enum class Mode {
  Immediat,  // on the calling (user-interface) thread, answered before the dispatcher returns
  Tache,     // a task on a runtime worker (engine requests wait there, at most 30 s)
  Bloquant,  // the body on the blocking pool
  Dialogue,  // the body on the blocking pool; it runs its dialog through `sur_ui`
};

struct EntreeCommande {
  std::string_view nom;
  Mode mode;
};

namespace table_detail {
using enum Mode;
inline constexpr std::array<EntreeCommande, 74> kTableCommandes{{
    // At once, on the user-interface thread.
    {"barre_progression", Immediat},
    {"enregistrement_demarrer", Immediat},
    {"enregistrement_dossier", Immediat},
    {"enregistrement_etat", Immediat},
    {"extraction_dossier", Immediat},
    {"extraction_montrer", Immediat},
    {"fenetre_plein_ecran", Immediat},
    {"fenetre_taille", Immediat},
    {"fenetre_titre", Immediat},
    {"fichiers_corbeille_attente", Immediat},
    {"glisser_fichiers", Immediat},
    {"maj_page", Immediat},
    {"midi_apprendre", Immediat},
    {"moteur_album", Immediat},
    {"moteur_canaux", Immediat},
    {"moteur_ecoute", Immediat},
    {"moteur_etat", Immediat},
    {"moteur_normalisation", Immediat},
    {"moteur_volume", Immediat},
    {"ouverture_demandee", Immediat},
    {"telecommande_sync", Immediat},
    {"ulma_identite", Immediat},
    {"video_fermer", Immediat},
    {"video_montrer", Immediat},
    {"video_ouvrir", Immediat},
    // Tasks.
    {"enregistrement_page", Tache},
    {"midi_soundfont_etat", Tache},
    {"midi_soundfont_regler", Tache},
    {"moteur_aller", Tache},
    {"moteur_arreter", Tache},
    {"moteur_charger", Tache},
    {"moteur_choisir_sortie", Tache},
    {"moteur_lire", Tache},
    {"moteur_mode", Tache},
    {"moteur_pause", Tache},
    {"moteur_prochain", Tache},
    {"moteur_signal", Tache},
    {"moteur_sorties", Tache},
    {"moteur_vitesse", Tache},
    {"ulma_derriere", Tache},
    {"video_ecrire", Tache},
    // Blocking pool.
    {"lister", Bloquant},
    {"lister_tout", Bloquant},
    {"metadonnees", Bloquant},
    {"metadonnees_detail", Bloquant},
    {"metadonnees_oublier", Bloquant},
    {"moteur_attendre", Bloquant},
    {"moteur_cretes", Bloquant},
    {"moteur_pcm22", Bloquant},
    {"racines", Bloquant},
    {"sonie_mesure", Bloquant},
    {"dossiers_etat", Bloquant},
    {"enregistrement_arreter", Bloquant},
    {"extraction_cretes", Bloquant},
    {"extraction_extraire", Bloquant},
    {"extraction_rogner", Bloquant},
    {"extraction_tranches", Bloquant},
    {"fichiers_corbeille", Bloquant},
    {"fichiers_dossiers_etat", Bloquant},
    {"fichiers_renommer", Bloquant},
    {"fichiers_transferer", Bloquant},
    {"pcm_plein", Bloquant},
    {"video_dossier", Bloquant},
    {"maj_verifier", Bloquant},
    {"midi_appareils", Bloquant},
    {"midi_regler", Bloquant},
    {"raccourcis_regler", Bloquant},
    {"reprise_ecrire", Bloquant},
    {"reprise_lire", Bloquant},
    {"retour_envoyer", Bloquant},
    {"telecommande_attendre", Bloquant},
    // Dialogs.
    {"dossier_choisir", Dialogue},
    {"fichiers_choisir", Dialogue},
    {"midi_soundfont_choisir", Dialogue},
}};
}  // namespace table_detail

using table_detail::kTableCommandes;

// Index of the name in the table, by a plain walk (compile-time checks; the dispatcher
// has its own allocation-free index).
constexpr std::optional<std::size_t> index_dans_la_table(std::string_view nom) {
  for (std::size_t i = 0; i < kTableCommandes.size(); ++i) {
    if (kTableCommandes[i].nom == nom) return i;
  }
  return std::nullopt;
}

}  // namespace ulma
