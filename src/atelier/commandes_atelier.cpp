/*
 * Turns the page's Atelier calls into calls of `pcm_plein` and the `video_*` functions, and their
 * results into replies. The handlers read their arguments from the `Appel`, pass paths through
 * `chemin_sur_disque` and keep no state of their own. The rows at the end bind a command name and
 * a mode to each handler, and `commandes_atelier` hands them out.
 */
#include "atelier/atelier.h"
#include "atelier/pcm_plein.h"
#include "atelier/video.h"
#include "commun/chemins.h"

namespace ulma {

namespace {

// The default slice of `pcm_plein`: the page reads the blob 4 MiB at a time.
constexpr std::uint64_t kTranchePcmPlein = 4'194'304;

// An absent path stays absent, so that the video functions can still tell "no folder chosen" from
// a folder.
std::optional<std::string> sur_disque(const std::optional<std::string>& c) {
  if (!c) return std::nullopt;
  return chemin_sur_disque(*c);
}

Reponse commande_pcm_plein(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.u64_option("debut"), a.u64_option("taille"), a.nombre_option("de"), a.nombre_option("a"),
              [](const std::string& c, std::optional<std::uint64_t> debut, std::optional<std::uint64_t> taille,
                 std::optional<double> de, std::optional<double> fin) {
                // A missing `debut` is 0 and a missing `taille` one slice, so a page adding 4 MiB
                // each time asks for 0, 4194304, 8388608 and so on. `de` and `fin` go on unchecked
                // because `pcm_plein` filters them itself.
                auto r = pcm_plein(chemin_sur_disque(c), debut.value_or(0), taille.value_or(kTranchePcmPlein), de, fin);
                if (!r.ok()) return Reponse::echec(r.erreur().message);
                return Reponse::binaire(std::move(*r));
              });
}

Reponse commande_video_ouvrir(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte_option("vers"), a.texte("nom"), [](const std::optional<std::string>& vers, const std::string& nom) {
    return repondre(video_ouvrir(sur_disque(vers), nom));
  });
}

Reponse commande_video_ecrire(Appel& appel) {
  // The chunk is the raw body, its position included, not a named argument; a body of another kind
  // is refused before the held video is touched.
  const auto* octets = std::get_if<Octets>(&appel.args().corps());
  if (octets == nullptr) return Reponse::echec("Octets bruts attendus.");
  return repondre(video_ecrire(*octets));
}

Reponse commande_video_fermer(Appel& appel) {
  return avec(appel.args().drapeau("garder"), [](bool garder) { return repondre(video_fermer(garder)); });
}

Reponse commande_video_montrer(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.drapeau("ouvrir"),
              [](const std::string& c, bool ouvrir) { return repondre(video_montrer(chemin_sur_disque(c), ouvrir)); });
}

Reponse commande_video_dossier(Appel& appel) {
  return avec(appel.args().texte_option("vers"),
              [](const std::optional<std::string>& vers) { return repondre(video_dossier(sur_disque(vers))); });
}

constexpr LigneCommande kLignesAtelier[] = {
    {"pcm_plein", Mode::Bloquant, commande_pcm_plein},         {"video_ouvrir", Mode::Immediat, commande_video_ouvrir},
    {"video_ecrire", Mode::Tache, commande_video_ecrire},      {"video_fermer", Mode::Immediat, commande_video_fermer},
    {"video_montrer", Mode::Immediat, commande_video_montrer}, {"video_dossier", Mode::Bloquant, commande_video_dossier},
};
static_assert(lignes_conformes(kLignesAtelier), "the Atelier rows name commands of the table with their modes");

}  // namespace

// The rows have static storage, so the span stays valid for the whole run.
std::span<const LigneCommande> commandes_atelier() { return kLignesAtelier; }

}  // namespace ulma
