// The engine's command rows and bodies: argument reading and reply encoding around the
// client requests and the snapshot.
#include <cmath>

#include "commandes/aiguillage.h"
#include "commun/utf8.h"
#include "moteur/commandes_moteur.h"
#include "moteur/gain.h"
#include "moteur/moteur.h"
#include "moteur/multicanal.h"
#include "moteur/normalisation.h"

namespace ulma {

namespace {

// The request handlers share this shape: `avec` hands the arguments read to the lambda, which
// passes them to the engine's client function and turns the result into a reply.
Reponse charger(Appel& a) {
  return avec(a.args().texte("chemin"), [&](const std::string& c) { return repondre(demande_charger(a.moteur(), c)); });
}

Reponse lire(Appel& a) { return repondre(demande_lire(a.moteur())); }
Reponse pause(Appel& a) { return repondre(demande_pause(a.moteur())); }
Reponse arreter(Appel& a) { return repondre(demande_arreter(a.moteur())); }

Reponse aller(Appel& a) {
  return avec(a.args().nombre("secondes"), [&](double s) { return repondre(demande_aller(a.moteur(), s)); });
}

Reponse vitesse(Appel& a) {
  return avec(a.args().nombre("v"), [&](double v) { return repondre(demande_vitesse(a.moteur(), v)); });
}

// The volume target: one atomic store, no request to the engine thread.
Reponse volume(Appel& a) {
  return avec(a.args().nombre32("v"), [&](float v) {
    // Tested before the clamp, because NaN would pass through std::clamp unchanged. Infinity is
    // refused too, while a finite 1.7 is stored as 1.
    if (!std::isfinite(v)) return Reponse::echec("Volume invalide.");
    a.moteur().commun().volume.store(std::clamp(v, 0.0f, 1.0f), std::memory_order_relaxed);
    return Reponse::nul();
  });
}

Reponse ecoute(Appel& a) {
  return avec(a.args().texte("mode"), a.args().drapeau("attenuation"), a.args().drapeau("crossfeed"),
              a.args().nombre("gain"), a.args().nombre_option("pause"),
              [&](const std::string& mode, bool attenuation, bool crossfeed, double gain, std::optional<double> pause) {
                // Values go on as given: moteur_ecoute bounds the gain and the pause itself, and
                // takes an unknown mode text as plain stereo.
                moteur_ecoute(a.moteur().commun().ecoute, mode, attenuation, crossfeed, gain, pause);
                return Reponse::nul();
              });
}

// Run in place by the dispatch, like the volume: settings only, no request to the
// engine thread, which hears of the change through `renormaliser`.
Reponse normalisation(Appel& a) {
  return avec(a.args().drapeau("actif"), a.args().nombre("cible"), a.args().drapeau("album"),
              [&](bool actif, double cible, bool album) {
                MoteurCommun& c = a.moteur().commun();
                std::optional<std::string> piste;
                {
                  // The lock covers only the copy of the current path and is released before the
                  // settings change, so the two locks of that work are not nested here. With
                  // nothing loaded, `piste` stays empty.
                  std::lock_guard v(c.verrou_chronologie);
                  if (c.chronologie.charge != 0) piste = c.chronologie.courante.chemin;
                }
                moteur_normalisation(c.normalisation, piste, actif, cible, album);
                return Reponse::nul();
              });
}

Reponse album(Appel& a) {
  return avec(a.args().textes("chemins"), [&](std::vector<std::string>& chemins) {
    moteur_album(a.moteur().commun().normalisation, std::move(chemins));
    return Reponse::nul();
  });
}

Reponse canaux(Appel& a) {
  // The position is read once, and the meters are then looked up for that position, so that they
  // follow what is heard.
  const std::uint64_t entendue = a.moteur().commun().position_entendue.load(std::memory_order_relaxed);
  return Reponse::json(vumetres_json(vumetres_instantane(entendue)));
}

Reponse sonie(Appel& a) {
  return avec(a.args().texte("chemin"), [&](const std::string& chemin) {
    // The cache file's path is worked out for each call and handed over with the shared
    // normalisation state.
    return repondre_json(sonie_mesure(a.moteur().commun().normalisation, chemin, chemin_cache_sonie()));
  });
}

Reponse prochain(Appel& a) {
  return avec(a.args().textes("chemins"), [&](std::vector<std::string>& chemins) {
    // Blank paths are dropped and the others keep their order. If none is left, the empty list is
    // still sent as a request.
    std::vector<std::string> gardes;
    for (std::string& c : chemins) {
      if (!blanc_unicode(c)) gardes.push_back(std::move(c));  // sent as given, surrounding spaces included
    }
    return repondre(demande_prochain(a.moteur(), std::move(gardes)));
  });
}

Reponse sorties(Appel& a) { return repondre_json(moteur_sorties(a.moteur())); }

Reponse choisir_sortie(Appel& a) {
  // The name is optional, and its absence is passed on as such instead of being replaced by a
  // default here.
  return avec(a.args().texte_option("nom"),
              [&](const std::optional<std::string>& nom) { return repondre(moteur_choisir_sortie(a.moteur(), nom)); });
}

Reponse mode(Appel& a) {
  return avec(a.args().texte("mode"), [&](const std::string& m) { return repondre(moteur_mode(a.moteur(), m)); });
}

Reponse etat(Appel& a) { return repondre_json(moteur_etat(a.moteur().commun())); }

Reponse attendre(Appel& a) {
  return avec(a.args().u64("vu"), a.args().u32_option("ms"), [&](std::uint64_t vu, std::optional<std::uint32_t> ms) {
    // Bounds how long one call can hold its thread: no value gives 25000 ms, 90000 becomes 60000,
    // and 0 becomes 1 so that the wait is never of zero length.
    std::uint32_t attente = std::min<std::uint32_t>(ms.value_or(25000), 60000);
    if (attente == 0) attente = 1;
    return repondre_json(moteur_attendre(a.moteur().commun(), vu, attente));
  });
}

Reponse cretes(Appel& a) {
  return avec(a.args().texte("chemin"), a.args().u32("n"), [](const std::string& chemin, std::uint32_t n) {
    // Keeps the number of points between 1 and 65536 before any work starts, so a request for 0 is
    // served as 1.
    auto r = moteur_cretes(chemin, std::clamp<std::uint32_t>(n, 1, 65536));
    if (!r.ok()) return Reponse::echec(r.erreur().message);
    // The buffer is moved into the binary reply, so `r` must not be used afterwards.
    return Reponse::binaire(std::move(*r));
  });
}

Reponse signal_images(Appel& a) {
  // `depuis` is passed through unchecked, and the result goes out as raw bytes instead of JSON.
  return avec(a.args().u64("depuis"),
              [&](std::uint64_t depuis) { return Reponse::binaire(moteur_signal(a.moteur().commun(), depuis)); });
}

// The mode goes with what the handler does: storing the volume is Immediat, while moteur_attendre,
// which may wait up to a minute, is Bloquant. A handler that starts to wait must change its mode
// here too. A new row also has to satisfy the check below, or the build stops.
constexpr LigneCommande kLignes[] = {
    {"moteur_charger", Mode::Tache, charger},
    {"moteur_lire", Mode::Tache, lire},
    {"moteur_pause", Mode::Tache, pause},
    {"moteur_arreter", Mode::Tache, arreter},
    {"moteur_aller", Mode::Tache, aller},
    {"moteur_vitesse", Mode::Tache, vitesse},
    {"moteur_volume", Mode::Immediat, volume},
    {"moteur_ecoute", Mode::Immediat, ecoute},
    {"moteur_normalisation", Mode::Immediat, normalisation},
    {"moteur_album", Mode::Immediat, album},
    {"moteur_canaux", Mode::Immediat, canaux},
    {"sonie_mesure", Mode::Bloquant, sonie},
    {"moteur_prochain", Mode::Tache, prochain},
    {"moteur_sorties", Mode::Tache, sorties},
    {"moteur_choisir_sortie", Mode::Tache, choisir_sortie},
    {"moteur_mode", Mode::Tache, mode},
    {"moteur_etat", Mode::Immediat, etat},
    {"moteur_attendre", Mode::Bloquant, attendre},
    {"moteur_cretes", Mode::Bloquant, cretes},
    {"moteur_signal", Mode::Tache, signal_images},
};
static_assert(lignes_conformes(kLignes), "the engine's rows name commands of the table with their modes");

}  // namespace

// The span owns nothing; it stays valid because the table has static storage.
std::span<const LigneCommande> commandes_moteur() { return kLignes; }

}  // namespace ulma
