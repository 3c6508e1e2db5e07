// The fixed table of the 74 command names, each with its run mode and the members of its
// arguments and of its answer: the contract that the subsystems' command rows are checked
// against when they are compiled, and that the page's own table is compared with.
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
  // The members of the arguments object, space-separated; "?" ends one that may be left
  // out. Empty for a command without arguments or with a raw body.
  std::string_view arguments;
  // The members of the answer record, or of each record of an answered list;
  // empty for an answer without members (null, a flag, a text, bytes).
  std::string_view reponse;
};

namespace table_detail {
using enum Mode;
inline constexpr std::array<EntreeCommande, 74> kTableCommandes{{
    // At once, on the user-interface thread.
    {"barre_progression", Immediat, "etat valeur?", ""},
    {"enregistrement_demarrer", Immediat, "nom page? vers?", "actif page attente duree freq canaux perdus fini raison chemin dossier hors_choix"},
    {"enregistrement_dossier", Immediat, "vers?", ""},
    {"enregistrement_etat", Immediat, "", "actif page attente duree freq canaux perdus fini raison chemin dossier hors_choix"},
    {"extraction_dossier", Immediat, "vers?", ""},
    {"extraction_montrer", Immediat, "chemin dossier", ""},
    {"fenetre_plein_ecran", Immediat, "plein", ""},
    {"fenetre_taille", Immediat, "largeur? hauteur? maximise?", ""},
    {"fenetre_titre", Immediat, "titre", ""},
    {"fichiers_corbeille_attente", Immediat, "chemins", ""},
    {"glisser_fichiers", Immediat, "chemins", ""},
    {"maj_page", Immediat, "version", ""},
    {"midi_apprendre", Immediat, "action?", ""},
    {"moteur_album", Immediat, "chemins", ""},
    {"moteur_canaux", Immediat, "", "noms cretes rms"},
    {"moteur_ecoute", Immediat, "mode attenuation crossfeed gain pause?", ""},
    {"moteur_etat", Immediat, "", "position duree lecture fini erreur sortie repli chemin enchaine prochain evenement mode mode_erreur normalisation norm_attente"},
    {"moteur_normalisation", Immediat, "actif cible album", ""},
    {"moteur_volume", Immediat, "v", ""},
    {"ouverture_demandee", Immediat, "", "fichiers dossier"},
    {"telecommande_sync", Immediat, "etat", ""},
    {"ulma_identite", Immediat, "", "identifiant nom ulma"},
    {"video_fermer", Immediat, "garder", ""},
    {"video_montrer", Immediat, "chemin ouvrir", ""},
    {"video_ouvrir", Immediat, "vers? nom", "chemin hors_choix"},
    // Tasks.
    {"enregistrement_page", Tache, "", ""},
    {"midi_soundfont_etat", Tache, "", "chemin nom octets presets source erreur dossier"},
    {"midi_soundfont_regler", Tache, "chemin?", "chemin nom octets presets source erreur dossier"},
    {"moteur_aller", Tache, "secondes", ""},
    {"moteur_arreter", Tache, "", ""},
    {"moteur_charger", Tache, "chemin", "duree freq canaux"},
    {"moteur_choisir_sortie", Tache, "nom?", "sorties defaut choix actuelle repli mode mode_ouvert mode_erreur modes"},
    {"moteur_lire", Tache, "", ""},
    {"moteur_mode", Tache, "mode", "sorties defaut choix actuelle repli mode mode_ouvert mode_erreur modes"},
    {"moteur_pause", Tache, "", ""},
    {"moteur_prochain", Tache, "chemins", ""},
    {"moteur_signal", Tache, "depuis", ""},
    {"moteur_sorties", Tache, "", "sorties defaut choix actuelle repli mode mode_ouvert mode_erreur modes"},
    {"moteur_vitesse", Tache, "v", ""},
    {"ulma_derriere", Tache, "", ""},
    {"video_ecrire", Tache, "", ""},
    // Blocking pool.
    {"lister", Bloquant, "chemin", "dossiers fichiers"},
    {"lister_tout", Bloquant, "chemin", "fichiers tronque"},
    {"metadonnees", Bloquant, "chemins", "chemin titre artiste album annee genre bpm tonalite commentaire description duree frequence canaux resolution debit erreur"},
    {"metadonnees_detail", Bloquant, "chemin", "chemin nom taille modifie erreur technique etiquettes bext xml acid marqueurs echantillonneur instrument blocs avertissements"},
    {"metadonnees_oublier", Bloquant, "", ""},
    {"moteur_attendre", Bloquant, "vu ms?", "position duree lecture fini erreur sortie repli chemin enchaine prochain evenement mode mode_erreur normalisation norm_attente"},
    {"moteur_cretes", Bloquant, "chemin n", ""},
    {"moteur_pcm22", Bloquant, "chemin debut? taille?", ""},
    {"racines", Bloquant, "", "name path size sub"},
    {"sonie_mesure", Bloquant, "chemin", "lufs crete duree gain"},
    {"dossiers_etat", Bloquant, "enregistrements? extraits? videos?", "enregistrements extraits videos"},
    {"enregistrement_arreter", Bloquant, "", "chemin nom dossier duree octets freq canaux perdus raison hors_choix"},
    {"extraction_cretes", Bloquant, "chemin debut fin n", ""},
    {"extraction_extraire", Bloquant, "chemin debut fin options vers?", "chemin nom dossier duree octets freq bits flottant canaux converti repli hors_choix"},
    {"extraction_rogner", Bloquant, "chemin debut fin vers?", "chemin nom dossier duree octets freq bits flottant canaux converti repli hors_choix"},
    {"extraction_tranches", Bloquant, "chemin plages options dossier vers?", "chemin nom dossier duree octets freq bits flottant canaux converti repli hors_choix"},
    {"fichiers_corbeille", Bloquant, "chemins", ""},
    {"fichiers_dossiers_etat", Bloquant, "chemins", ""},
    {"fichiers_renommer", Bloquant, "chemin nom", "source cible nom octets remplace"},
    {"fichiers_transferer", Bloquant, "sources dossier conflit deplacer wav?", "faits ignores erreurs corbeille"},
    {"pcm_plein", Bloquant, "chemin debut? taille? de? a?", ""},
    {"video_dossier", Bloquant, "vers?", "chemin defaut hors_choix"},
    {"maj_verifier", Bloquant, "version", "disponible connecte lue"},
    {"midi_appareils", Bloquant, "", ""},
    {"midi_regler", Bloquant, "actif appareil? associations", "appareils ouverts refuses erreur"},
    {"raccourcis_regler", Bloquant, "liste", "id ok raison"},
    {"reprise_ecrire", Bloquant, "etat", ""},
    {"reprise_lire", Bloquant, "", ""},
    {"retour_envoyer", Bloquant, "corps", "statut corps"},
    {"telecommande_attendre", Bloquant, "ms? page?", ""},
    // Dialogs.
    {"dossier_choisir", Dialogue, "titre? depart?", ""},
    {"fichiers_choisir", Dialogue, "titre? depart?", ""},
    {"midi_soundfont_choisir", Dialogue, "", ""},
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
