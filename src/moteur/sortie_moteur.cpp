// The engine thread's side of the output: opening the chosen or the default device,
// closing, the loss, the periodic probe that follows the devices; and the three output
// commands' bodies.
#include <algorithm>
#include <thread>

#include "moteur/canal.h"
#include "moteur/fil_moteur.h"
#include "moteur/sortie_nulle.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// How long a return to the chosen device that ended on another one keeps the probe from trying
// that same name again.
constexpr auto kRetourOublie = std::chrono::seconds(30);

// What one opening gives. `anneau` is set by the factory, not by the back end's result, and is the
// ring the stream's callbacks read.
struct Ouverture {
  FluxOuvert flux;
  std::shared_ptr<AnneauSortie> anneau;
  bool repli = false;
};

std::string texte_echec(const EchecSortie& e) {
  switch (e.genre) {
    case GenreEchecSortie::Indisponible:
      return "Aucune sortie audio disponible (périphérique absent, débranché ou désactivé).";
    case GenreEchecSortie::AucunServeur:
      return "Aucune sortie audio.";
    case GenreEchecSortie::Format:
      return e.texte.empty() ? "Sortie audio inutilisable." : "Sortie audio inutilisable : " + e.texte;
    case GenreEchecSortie::Construction:
      return "Impossible d'ouvrir la sortie audio : " + e.texte;
    case GenreEchecSortie::Demarrage:
      return "Impossible de démarrer la sortie audio : " + e.texte;
  }
  return e.texte;
}

// Opens the chosen device when the back end lists it, else the default one. `repli` is true only
// when a choice exists and the default was opened in its place; with no choice the default is no
// fallback.
Resultat<Ouverture> ouvrir_sortie_choisie(MoteurFil& m, std::uint64_t id) {
  std::optional<std::string> choix;
  {
    // The lock covers the copy alone: listing and opening below can take long.
    std::lock_guard v(m.commun->verrou_choix);
    choix = m.commun->choix;
  }
  Ouverture o;
  FabriqueRappels fabrique = [&](std::uint32_t freq, std::uint32_t canaux) -> std::shared_ptr<RappelsFlux> {
    // May run twice in one call, when the chosen device fails after its format was known; the
    // second ring then replaces the first, so `o.anneau` belongs to the stream opened last.
    o.anneau = std::make_shared<AnneauSortie>(freq, canaux);
    return std::make_shared<RenduFlux>(o.anneau, m.commun, id);
  };
  EchecSortie echec;
  if (choix) {
    const ListeAppareils l = m.pilote->lister();
    if (std::find(l.noms.begin(), l.noms.end(), *choix) != l.noms.end()) {
      if (auto f = m.pilote->ouvrir(choix, fabrique, echec)) {
        o.flux = std::move(*f);
        return o;
      }
    }
  }
  auto f = m.pilote->ouvrir(std::nullopt, fabrique, echec);
  if (!f) return erreur(texte_echec(echec));
  o.flux = std::move(*f);
  o.repli = choix.has_value();
  return o;
}

}  // namespace

ListeAppareils lister_sorties(PiloteSortie& pilote) { return pilote.lister(); }

// Does nothing when a stream is already open, so it can be called before any playback. On failure
// `m.flux` stays empty, the text is kept in `c.erreur` and an event is signalled.
Resultat<void> assurer_sortie(MoteurFil& m) {
  if (m.flux) return {};
  MoteurCommun& c = *m.commun;
  // A new number for each attempt, even a failed one; the callbacks and `f.id` carry the same one,
  // which ties a callback to its stream.
  const std::uint64_t id = ++m.id_flux;
  auto o = ouvrir_sortie_choisie(m, id);
  if (!o.ok()) {
    {
      std::lock_guard v(c.verrou_erreur);
      c.erreur = o.erreur().message;
    }
    signaler_evenement(c);
    return o.erreur();
  }
  {
    std::lock_guard v(c.verrou_modes);
    c.mode_ouvert = 0;
    // When another mode was asked for and this shared stream opened instead, the reason stays
    // readable.
    if (c.mode_demande == 0) c.mode_erreur.reset();
  }
  {
    // The silent output plays on, nothing heard: that is said, not reported as sound.
    std::lock_guard v(c.verrou_erreur);
    if (o->flux.nom == kNomSortieNulle) {
      c.erreur = kTexteSansServeur;
    } else {
      c.erreur.reset();
    }
  }
  Flux f;
  f.nom = o->flux.nom;
  f.objet = std::move(o->flux.flux);
  f.anneau = o->anneau;
  f.canaux = o->anneau->canaux;
  f.freq = o->anneau->freq;
  f.repli = o->repli;
  f.id = id;
  double origine_s;
  {
    // The new ring counts from zero, hence `origine` = 0 and an empty waiting list. `origine_s`,
    // the position in seconds left by the last closing, is kept and read here for the
    // repositioning below.
    std::lock_guard v(c.verrou_chronologie);
    auto& ch = c.chronologie;
    ch.anneau = f.anneau;
    ch.canaux = f.canaux;
    ch.freq = f.freq;
    ch.courante.origine = 0;
    ch.courante.ferme = false;
    ch.en_attente.clear();
    origine_s = ch.courante.origine_s;
  }
  {
    std::lock_guard v(c.verrou_sortie);
    c.sortie = f.nom;
    c.repli = f.repli;
  }
  c.freq_signal.store(f.freq);
  c.canaux_sortie.store(f.canaux);
  m.flux = std::move(f);
  signaler_evenement(c);
  if (m.piste) {
    // The new device may have another rate or channel count, so everything converted for the
    // former one is dropped and the track is taken up again at the kept second: closed at 42.5 s,
    // it resumes from 42.5 s.
    m.piste->freq_sortie = m.flux->freq;
    m.piste->canaux_sortie = static_cast<std::uint32_t>(m.flux->canaux);
    m.piste->conversion.reset();
    m.piste->convertis.clear();
    m.piste->ecrits = 0;
    return positionner(m, origine_s);
  }
  return {};
}

// The order matters: decoding stops, then the stream is destroyed, which ends the callbacks, and
// only then is the heard position read, when nothing moves the ring any more.
void fermer_sortie(MoteurFil& m) {
  if (!m.flux) return;
  MoteurCommun& c = *m.commun;
  arreter_decodage(m);
  m.flux->objet.reset();  // the callbacks stop here
  m.flux.reset();
  {
    std::lock_guard v(c.verrou_sortie);
    c.sortie.reset();
    c.repli = false;
  }
  {
    std::lock_guard v(c.verrou_chronologie);
    auto& ch = c.chronologie;
    const std::uint64_t r = ch.anneau ? lecture_entendue(*ch.anneau) : 0;
    // Turns the ring's heard position into seconds before the ring is let go; with nothing loaded
    // the position is 0.
    ch.courante.origine_s = ch.charge != 0 ? position_etape(ch.courante, r, ch.freq, ch.canaux) : 0.0;
    ch.anneau.reset();
    ch.courante.origine = 0;
    ch.courante.ferme = false;
    ch.en_attente.clear();
  }
  signaler_evenement(c);
}

// Works over several calls: one starts a listing on its own thread, a later one takes the result
// and moves the stream if the wanted device differs from the open one.
void sonder_sorties(MoteurFil& m) {
  const auto maintenant = Horloge::now();
  m.derniere_sonde = maintenant;
  {
    std::lock_guard v(m.commun->verrou_modes);
    // While "asio" (2) is the open mode the stream does not follow the listed devices.
    if (m.commun->mode_ouvert == 2) return;
  }
  if (!m.sonde) {
    auto promesse = std::make_shared<std::promise<ListeAppareils>>();
    m.sonde = promesse->get_future();
    try {
      // The thread is detached and may outlast the engine: it holds the channel weakly and wakes
      // it only if it still exists.
      std::weak_ptr<CanalCommandes> canal = m.canal;
      lancer_fil_nomme("ulma-sonde", [promesse, pilote = m.pilote, canal] {
        try {
          promesse->set_value(lister_sorties(*pilote));
        } catch (...) {
        }
        if (auto c = canal.lock()) c->reveiller();
      }).detach();
    } catch (const std::system_error&) {
      m.sonde.reset();
    }
    return;
  }
  // A zero wait only polls; a listing still running is looked at again on the next call.
  if (m.sonde->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  ListeAppareils l;
  try {
    // Throws when the listing threw, since the promise was then destroyed without a value; the
    // next call starts afresh.
    l = m.sonde->get();
  } catch (...) {
    m.sonde.reset();
    return;
  }
  m.sonde.reset();
  std::optional<std::string> choix;
  {
    std::lock_guard v(m.commun->verrou_choix);
    choix = m.commun->choix;
  }
  std::optional<std::string> voulu;
  const bool choix_liste = choix && std::find(l.noms.begin(), l.noms.end(), *choix) != l.noms.end();
  // Holds back only the same name: after a try at 0 s, a probe at 12 s follows the default and one
  // at 31 s tries again, while a newly chosen name is tried at once.
  const bool tente_recemment = m.dernier_retour && choix && m.dernier_retour->first == *choix &&
                               maintenant - m.dernier_retour->second < kRetourOublie;
  if (choix_liste && !tente_recemment) {
    voulu = choix;
  } else {
    voulu = l.defaut;
  }
  // The probe moves an open stream but never opens one where there is none. Without a wanted name
  // it leaves things as they are.
  if (!voulu || !m.flux || *voulu == m.flux->nom) return;
  // Closing saves the heard position that the reopening resumes from.
  fermer_sortie(m);
  if (auto r = assurer_sortie(m); !r.ok()) {
    m.commun->lecture.store(false);
  } else if (choix_liste && voulu == choix && m.flux && m.flux->nom != *choix) {
    // The chosen device was listed but another one opened. Noting it keeps each probe from cutting
    // the sound to try again.
    m.dernier_retour = std::make_pair(*choix, maintenant);
  }
}

// --- Commands' bodies ---

namespace {

std::string texte_mode(std::uint8_t m) { return m == 1 ? "exclusif" : m == 2 ? "asio" : "partage"; }

// Text of blanks alone gives an empty string. For "  asio " d is 2 and f is 5, so four characters
// are kept.
std::string rogner(const std::string& s) {
  const auto d = s.find_first_not_of(" \t\r\n\f\v");
  if (d == std::string::npos) return {};
  const auto f = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(d, f - d + 1);
}

}  // namespace

// Takes the locks one after another, never two at once, so the fields may date from slightly
// different moments.
ListeSorties moteur_sorties(Moteur& m) {
  MoteurCommun& c = m.commun();
  ListeSorties l;
  std::uint8_t demande, ouvert;
  {
    std::lock_guard v(c.verrou_modes);
    demande = c.mode_demande;
    ouvert = c.mode_ouvert;
    l.mode_erreur = c.mode_erreur;
  }
  if (demande == 2) {
    auto r = demande_sorties(m);
    // A failed request leaves the list empty instead of failing the whole answer.
    if (r.ok()) l.sorties = *r;
    std::lock_guard v(c.verrou_choix);
    l.choix = c.choix_asio;
  } else {
    ListeAppareils a = lister_sorties(m.pilote());
    l.sorties = std::move(a.noms);
    l.defaut = std::move(a.defaut);
    std::lock_guard v(c.verrou_choix);
    l.choix = c.choix;
  }
  {
    std::lock_guard v(c.verrou_sortie);
    l.actuelle = c.sortie;
    l.repli = c.repli;
  }
  l.mode = texte_mode(demande);
  l.mode_ouvert = texte_mode(ouvert);
  l.modes.push_back({"partage", "Partagé", true, std::nullopt});
  if (m.exclusif_offert) l.modes.push_back({"exclusif", "Exclusif", true, std::nullopt});
  if (m.asio_offert) l.modes.push_back({"asio", "ASIO", true, std::nullopt});
  return l;
}

// An absent or blank name clears the choice, which means the default device. The choice is stored
// before the engine is asked to apply it, and stays stored if that fails.
Resultat<ListeSorties> moteur_choisir_sortie(Moteur& m, std::optional<std::string> nom) {
  MoteurCommun& c = m.commun();
  std::optional<std::string> choix;
  if (nom) {
    std::string t = rogner(*nom);
    if (!t.empty()) choix = std::move(t);
  }
  bool asio;
  {
    std::lock_guard v(c.verrou_modes);
    asio = c.mode_demande == 2;
  }
  {
    // Each kind of mode keeps its own choice, so choosing an ASIO device does not erase the one
    // used otherwise.
    std::lock_guard v(c.verrou_choix);
    (asio ? c.choix_asio : c.choix) = choix;
  }
  if (auto r = demande_mode(m); !r.ok()) return std::move(r).prendre_erreur();
  return moteur_sorties(m);
}

Resultat<ListeSorties> moteur_mode(Moteur& m, const std::string& mode) {
  const std::string t = rogner(mode);
  std::uint8_t code;
  if (t.empty() || t == "partage") {
    code = 0;
  } else if (t == "exclusif") {
    code = 1;
  } else if (t == "asio") {
    code = 2;
  } else {
    return erreur("Mode de sortie inconnu : « " + mode + " ».");
  }
  // Refused before anything is stored, so the current mode is untouched.
  if ((code == 1 && !m.exclusif_offert) || (code == 2 && !m.asio_offert)) {
    return erreur("Mode de sortie non proposé : « " + t + " ».");
  }
  MoteurCommun& c = m.commun();
  bool change;
  {
    std::lock_guard v(c.verrou_modes);
    // Compared and replaced under one lock. Asking for the mode already requested keeps its error
    // text and does not disturb the stream.
    change = c.mode_demande != code;
    c.mode_demande = code;
    if (change) c.mode_erreur.reset();
  }
  if (change) {
    if (auto r = demande_mode(m); !r.ok()) return std::move(r).prendre_erreur();
  }
  return moteur_sorties(m);
}

}  // namespace ulma
