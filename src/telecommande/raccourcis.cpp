/*
 * Checks the page's key bindings, has a shortcut thread register them, and reports one result for
 * each binding. raccourcis_valider splits the list into accepted bindings and refusals;
 * raccourcis_regler_tache sends the accepted ones to the thread and waits for its outcomes, which
 * raison_enregistrement turns into results. The thread is shared by successive calls through
 * g_fil, under g_appels, and it posts the orders of pressed keys to the mailbox.
 */
#include "telecommande/raccourcis.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "commandes/aiguillage.h"
#include "coquille/boite_aux_lettres.h"

namespace ulma {

namespace {

constexpr std::array<std::string_view, 12> kOrdresRaccourcis{
    "stop",     "pause",     "lecture",    "suivant",     "avancer",    "reculer",
    "basculer", "precedent", "volume/bas", "volume/haut", "ecoute/-20", "ecoute/mode"};

// Two masks: the first says which bits the page may send, the second leaves out the no-repeat bit,
// which does not make two key combinations different.
constexpr std::uint32_t kModsPermis = kModAlt | kModControl | kModShift | kModWin | kModSansRepetition;
constexpr std::uint32_t kModsTouche = kModAlt | kModControl | kModShift | kModWin;

// The orders for which holding the key down should go on acting; the others get the no-repeat bit.
bool repete(std::string_view ordre) {
  return ordre == "volume/haut" || ordre == "volume/bas" || ordre == "avancer" || ordre == "reculer";
}

ResultatRaccourci refuse(std::uint32_t id, const char* raison) { return {id, false, std::string(raison)}; }

std::mutex g_appels;  // one call of raccourcis_regler_tache at a time
std::unique_ptr<FilRaccourcis> g_fil;  // under g_appels: started on first use, again after a failed start

}  // namespace

void ecrire_json(SortieJson& s, const ResultatRaccourci& r) {
  s.debut_objet();
  s.cle("id");
  s.entier(r.id);
  s.cle("ok");
  s.drapeau(r.ok);
  s.cle("raison");
  ecrire_json(s, r.raison);
  s.fin_objet();
}

// The first rule that fails gives the reason, so a binding is refused once at most. Both lists
// keep the order of the input.
ValidationRaccourcis raccourcis_valider(const std::vector<Raccourci>& liste) {
  ValidationRaccourcis v;
  for (const auto& r : liste) {
    if (r.id < 1 || r.id > 0xBFFF || r.vk < 1 || r.vk > 254 || (r.mods & ~kModsPermis) != 0 ||
        std::find(kOrdresRaccourcis.begin(), kOrdresRaccourcis.end(), r.ordre) == kOrdresRaccourcis.end()) {
      v.refus.push_back(refuse(r.id, "invalide"));
      continue;
    }
    // Keys allowed without a modifier. Shift alone does not count as one: Shift and a letter is
    // refused as "seule".
    const bool libre = (r.vk >= 124 && r.vk <= 135) || (r.vk >= 173 && r.vk <= 183);
    if ((r.mods & (kModAlt | kModControl | kModWin)) == 0 && !libre) {
      v.refus.push_back(refuse(r.id, "seule"));
      continue;
    }
    // Compared with accepted bindings only, so a refused one reserves neither its id nor its keys,
    // and the first valid one wins.
    const bool double_ = std::any_of(v.acceptes.begin(), v.acceptes.end(), [&](const Liaison& a) {
      return a.id == r.id || (a.vk == r.vk && (a.mods & kModsTouche) == (r.mods & kModsTouche));
    });
    if (double_) {
      v.refus.push_back(refuse(r.id, "double"));
      continue;
    }
    // The no-repeat bit is set from the order alone; what the page sent for it is dropped.
    const std::uint32_t mods = (r.mods & kModsTouche) | (repete(r.ordre) ? 0 : kModSansRepetition);
    v.acceptes.push_back({r.id, mods, r.vk, r.ordre});
  }
  return v;
}

// Code 0 must be tested before the general case: it marks a binding for which the thread gave no
// outcome, not a system error to show as "code 0".
ResultatRaccourci raison_enregistrement(const IssueLiaison& i) {
  if (!i.echec) return {i.id, true, std::nullopt};
  if (i.code == kCodeTouchePrise) return refuse(i.id, "pris");
  if (i.code == 0) return refuse(i.id, "indisponible");
  return {i.id, false, "code " + std::to_string(i.code)};
}

std::vector<IssueLiaison> raccourcis_regler_tache(const std::vector<Liaison>& acceptes, BoiteAuxLettres& boite) {
  std::lock_guard appel(g_appels);
  std::vector<IssueLiaison> indisponibles;
  // Built first because three exits return it: thread not started, not reached, or too slow.
  for (const auto& l : acceptes) indisponibles.push_back({l.id, true, 0});
  // The thread outlives this call and keeps a reference to this mailbox, which must therefore live
  // as long as the thread. Later calls reuse the thread, and so the first mailbox.
  if (!g_fil) g_fil = FilRaccourcis::demarrer([&boite](std::string_view ordre) { boite.poster_message(ordre); });
  if (!g_fil) return indisponibles;
  // Shared ownership, because after a timeout the thread may still hold the request when this
  // function has returned.
  auto d = std::make_shared<DemandeRaccourcis>();
  d->liste = acceptes;
  if (!g_fil->envoyer(d)) {
    g_fil.reset();  // its thread has ended (the display went away): the next call starts another
    return indisponibles;
  }
  std::unique_lock v(d->mutex);
  // The condition is tested before sleeping too, so an answer given before this wait is not
  // missed.
  if (!d->reveil.wait_for(v, std::chrono::seconds(2), [&] { return d->issues.has_value(); })) {
    // Set while the mutex is held, so the thread cannot store its outcomes between the timeout and
    // this mark.
    d->abandonnee = true;
    return indisponibles;
  }
  return std::move(*d->issues);
}

namespace {

// Refusals come first, then the outcomes of the accepted bindings, so the results do not follow
// the order of the page's list.
Reponse commande_raccourcis_regler(Appel& appel) {
  return avec(appel.args().requis("liste", lecture_json::raccourcis), [&](const std::vector<Raccourci>& liste) {
    auto v = raccourcis_valider(liste);
    auto resultats = std::move(v.refus);
    for (const auto& i : raccourcis_regler_tache(v.acceptes, appel.boite())) resultats.push_back(raison_enregistrement(i));
    return repondre_json(resultats);
  });
}

}  // namespace

std::span<const LigneCommande> commandes_raccourcis() {
  static constexpr LigneCommande kLignes[] = {{"raccourcis_regler", Mode::Bloquant, commande_raccourcis_regler}};
  static_assert(lignes_conformes(kLignes), "the shortcuts' row names a command of the table with its mode");
  return kLignes;
}

}  // namespace ulma
