#include "coquille/glisser.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "commandes/aiguillage.h"
#include "coquille/boite_aux_lettres.h"
#include "formats/est_audio.h"
#include "plateforme/glisser.h"

namespace ulma {

namespace {

// Sequentially consistent flags shared by the user-interface thread (the drag) and the
// worker that runs `ulma_derriere`; no lock.
std::atomic<bool> g_glisser_en_cours{false};  // a drag-out started by glisser_fichiers runs
std::atomic<bool> g_passe_derriere{false};    // the window went behind during this drag

// User-interface thread: the end of a drag, also one that never started.
void finir_glisser(Fenetre* f, BoiteAuxLettres* boite, bool ici) {
  g_glisser_en_cours = false;
  if (g_passe_derriere.exchange(false)) fenetre_relever(f);
  boite->poster_message(ici ? "glisser:fin:ici" : "glisser:fin");
}

}  // namespace

std::vector<std::string> filtrer_fichiers_audio(const std::vector<std::string>& chemins) {
  std::vector<std::string> gardes;
  for (const auto& c : chemins) {
    std::error_code e;
    if (!c.empty() && std::filesystem::is_regular_file(c, e) && est_audio(c)) gardes.push_back(c);
  }
  return gardes;
}

Reponse commande_glisser_fichiers(Appel& appel) {
  return avec(appel.args().textes("chemins"), [&](const std::vector<std::string>& chemins) {
    auto gardes = filtrer_fichiers_audio(chemins);
    if (gardes.empty()) return Reponse::echec("aucun fichier audio à glisser");
    Fenetre* f = appel.fenetre();
    BoiteAuxLettres* boite = &appel.boite();
    const bool pris = appel.poster_ui([f, boite, gardes = std::move(gardes)]() mutable {
      g_glisser_en_cours = true;
      g_passe_derriere = false;
      glisser_depuis(
          f, std::move(gardes), [f, boite](bool ici) { finir_glisser(f, boite, ici); },
          [boite](int touches) { boite->poster_message("glisser:touches:" + std::to_string(touches)); });
    });
    if (!pris) return Reponse::echec("L'interface ne prend plus de travail : la fenêtre est fermée.");
    return Reponse::nul();
  });
}

Reponse commande_ulma_derriere(Appel& appel) {
  if (!g_glisser_en_cours) return repondre_json(false);
  g_passe_derriere = true;
  Fenetre* f = appel.fenetre();
  // The window is moved on its own thread; a drag that ended before the move runs raises
  // it again at once, so the window never stays behind after a drag.
  appel.poster_ui([f] {
    fenetre_abaisser(f);
    if (!g_glisser_en_cours && g_passe_derriere.exchange(false)) fenetre_relever(f);
  });
  return repondre_json(true);
}

}  // namespace ulma
