#include "commandes/aiguillage.h"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <vector>

#include "commandes/execution.h"
#include "demarrage/erreur_fatale.h"

namespace ulma {

namespace {

using enum Mode;

constexpr std::array<EntreeCommande, 73> kTable{{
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
    {"telecommande_attendre", Bloquant},
    // Dialogs.
    {"dossier_choisir", Dialogue},
    {"fichiers_choisir", Dialogue},
    {"midi_soundfont_choisir", Dialogue},
}};

constexpr std::size_t kLongueurMin = 6;
constexpr std::size_t kLongueurMax = 26;

// Indices of the table ordered by name length, and for each length its range there.
struct Index {
  std::array<std::uint8_t, kTable.size()> ordre{};
  std::array<std::uint8_t, kLongueurMax + 2> debut{};
};

constexpr Index construire_index() {
  Index ix{};
  std::size_t k = 0;
  for (std::size_t l = 0; l <= kLongueurMax; ++l) {
    ix.debut[l] = static_cast<std::uint8_t>(k);
    for (std::size_t i = 0; i < kTable.size(); ++i) {
      if (kTable[i].nom.size() == l) ix.ordre[k++] = static_cast<std::uint8_t>(i);
    }
  }
  ix.debut[kLongueurMax + 1] = static_cast<std::uint8_t>(k);
  return ix;
}

constexpr Index kIndex = construire_index();

constexpr bool table_valide() {
  for (const auto& e : kTable) {
    if (e.nom.size() < kLongueurMin || e.nom.size() > kLongueurMax) return false;
  }
  return kIndex.debut[kLongueurMax + 1] == kTable.size();
}
static_assert(table_valide(), "every command name is 6 to 26 bytes long");

// Registered bodies, by table index. Written at start-up only, read-only afterwards.
std::array<FonctionCommande, kTable.size()> g_corps{};

struct CommandeEssai {
  std::string nom;
  Mode mode;
  FonctionCommande corps;
};
std::vector<CommandeEssai> g_essais;  // start-up only, read-only afterwards

Environnement g_env;  // start-up only, read-only afterwards

void executer(Mode mode, FonctionCommande corps, Requete&& requete, Repondeur repondre) {
  if (mode == Immediat) {
    Appel appel(requete, g_env);
    repondre(corps(appel));
    return;
  }
  auto travail = [corps, requete = std::move(requete), repondre = std::move(repondre)]() mutable {
    Appel appel(requete, g_env);
    repondre(corps(appel));
  };
  if (mode == Tache) {
    lancer_tache(std::move(travail));
  } else {
    lancer_bloquant(std::move(travail));
  }
}

}  // namespace

std::span<const EntreeCommande> table_commandes() { return kTable; }

std::optional<std::size_t> chercher_commande(std::string_view nom) {
  const std::size_t l = nom.size();
  if (l < kLongueurMin || l > kLongueurMax) return std::nullopt;
  for (std::size_t k = kIndex.debut[l]; k < kIndex.debut[l + 1]; ++k) {
    const std::size_t i = kIndex.ordre[k];
    if (kTable[i].nom == nom) return i;
  }
  return std::nullopt;
}

void enregistrer_commande(std::string_view nom, FonctionCommande corps) {
  const auto i = chercher_commande(nom);
  if (!i) echec_interne("commande hors de la table : " + std::string(nom));
  g_corps[*i] = corps;
}

void enregistrer_commande_essai(std::string_view nom, Mode mode, FonctionCommande corps) {
  g_essais.push_back({std::string(nom), mode, corps});
}

void installer_environnement(Environnement env) { g_env = std::move(env); }
const Environnement& environnement() { return g_env; }

Moteur& Appel::moteur() const {
  if (env_.moteur == nullptr) echec_interne("aucun moteur enregistré");
  return *env_.moteur;
}

const Configuration& Appel::application() const {
  if (env_.configuration == nullptr) echec_interne("aucune configuration enregistrée");
  return *env_.configuration;
}

void Appel::sur_ui(std::function<void()> f) const {
  std::promise<void> fini;
  auto attente = fini.get_future();
  env_.poster_ui([&f, &fini] {
    f();
    fini.set_value();
  });
  attente.wait();
}

bool aiguiller_commande(Requete&& requete, Repondeur repondre) {
  if (const auto i = chercher_commande(requete.nom)) {
    const FonctionCommande corps = g_corps[*i];
    if (corps == nullptr) return false;  // a command whose body this build lacks
    executer(kTable[*i].mode, corps, std::move(requete), std::move(repondre));
    return true;
  }
  if (g_env.essais) {
    for (const auto& e : g_essais) {
      if (e.nom == requete.nom) {
        executer(e.mode, e.corps, std::move(requete), std::move(repondre));
        return true;
      }
    }
  }
  return false;
}

std::string texte_commande_inconnue(std::string_view nom) {
  std::string t = "Command ";
  t.append(nom).append(" not found");
  return t;
}

}  // namespace ulma
