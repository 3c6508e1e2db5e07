// The engine thread: its loop, the commands, decoding into the output ring, seek and speed.
#include "moteur/fil_moteur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/est_audio.h"
#include "moteur/canal.h"
#include "moteur/multicanal.h"
#include "moteur/normalisation.h"
#include "moteur/prochain.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

constexpr std::uint64_t kImagesLibresMin = 1024;
constexpr int kToursRemplissage = 64;
constexpr int kBlocsVidange = 256;
constexpr int kPaquetsCanaux = 64;
constexpr int kToursParTour = 4;
// Playing with nothing to decode, the thread looks again this late at the latest: the
// ring holds a second, so it stays nearly full, also behind a device that takes its
// samples faster than it plays them.
constexpr auto kAttenteLecture = std::chrono::milliseconds(50);
// The probe's rhythm: for a back end that tells of device changes only the slow one, which
// retries a chosen device that failed to open.
constexpr auto kRythmeSonde = std::chrono::milliseconds(1500);
constexpr auto kRythmeSondeNotifie = std::chrono::seconds(30);

std::string texte_saut(double cible, const std::string& raison) {
  char t[64];
  std::snprintf(t, sizeof t, "%.1f", cible);
  return std::string("Impossible d'aller à ") + t + " s : " + raison;
}

}  // namespace

double vitesse_en_vigueur(const MoteurCommun& c) {
  const double v = c.vitesse_courante.load(std::memory_order_relaxed);
  return v > 0 && std::isfinite(v) ? v : 1.0;
}

std::uint32_t freq_cible(std::uint32_t freq_sortie, double v) {
  if (std::fabs(v - 1.0) < 1e-9) return freq_sortie;
  return static_cast<std::uint32_t>(std::clamp<double>(std::llround(freq_sortie / v), 1.0, 4294967295.0));
}

std::uint32_t freq_sortie_fil(const MoteurFil& m) { return m.flux ? m.flux->freq : 48000; }
std::uint32_t canaux_sortie_fil(const MoteurFil& m) {
  return m.flux ? static_cast<std::uint32_t>(m.flux->canaux) : 2;
}

std::uint64_t position_lecture(const Chronologie& ch) { return ch.anneau ? lecture_entendue(*ch.anneau) : 0; }

bool entendue_jusquau_bout(const Chronologie& ch) {
  return ch.charge == 1 && ch.en_attente.empty() && ch.courante.ferme && position_lecture(ch) >= ch.courante.fin;
}

Resultat<Piste> ouvrir_morceau(const std::string& chemin, std::uint32_t freq_sortie, std::uint32_t canaux_sortie) {
  auto lecteur = ouvrir_piste(chemin);
  if (!lecteur.ok()) return std::move(lecteur).prendre_erreur();
  Piste p;
  p.chemin = chemin;
  p.lecteur = std::move(*lecteur);
  p.duree = p.lecteur->duree();
  p.freq_fichier = p.lecteur->freq();
  p.canaux = p.lecteur->canaux();
  p.freq_sortie = freq_sortie;
  p.canaux_sortie = canaux_sortie;
  // A header without a channel count: the first decoded blocks tell it; they are kept.
  for (int i = 0; p.canaux == 0 && i < kPaquetsCanaux; ++i) {
    BlocAudio b;
    auto r = p.lecteur->decoder(b);
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    p.canaux = b.canaux;
    p.blocs.push_back(std::move(b));
  }
  return p;
}

namespace {

void vider_piste(Piste& p) {
  p.blocs.clear();
  p.convertis.clear();
  p.ecrits = 0;
  p.conversion.reset();
  p.origine_conversion.reset();
  p.queue_conversion = false;
}

bool a_du_travail(const Piste& p) { return p.ecrits < p.convertis.size() || !p.epuise; }

bool decoder_paquet(MoteurFil& m, Piste& p) {
  BlocAudio b;
  auto r = p.lecteur->decoder(b);
  if (!r.ok()) {
    signaler_echec_piste(m, r.erreur().message);
    return false;
  }
  if (*r == PisteAudio::Lu::Fin) return false;
  p.blocs.push_back(std::move(b));
  return true;
}

void finir_conversion(MoteurFil& m, Piste& p) {
  if (p.conversion) {
    if (auto r = p.conversion->vider(p.convertis); !r.ok()) signaler_echec_piste(m, r.erreur().message);
  }
  p.epuise = true;
}

void preparer_conversion(MoteurFil& m, Piste& p) {
  if (p.blocs.empty() && !decoder_paquet(m, p)) {
    if (p.enchainer && p.conversion) {
      // The next file pushes this one's last frames out of the resampler.
      p.queue_conversion = true;
      p.epuise = true;
      return;
    }
    finir_conversion(m, p);
    return;
  }
  const BlocAudio& b = p.blocs.front();
  const std::uint32_t cible = freq_cible(p.freq_sortie, vitesse_en_vigueur(*m.commun));
  if (!p.conversion || !p.conversion->convient(b.freq, b.canaux, cible, b.masque)) {
    if (p.conversion) {
      if (auto r = p.conversion->vider(p.convertis); !r.ok()) signaler_echec_piste(m, r.erreur().message);
    }
    p.origine_conversion.reset();
    if (m.flux) {
      p.origine_conversion =
          m.flux->anneau->ecriture.load(std::memory_order_relaxed) + (p.convertis.size() - p.ecrits);
    }
    auto c = Conversion::creer(b.freq, b.canaux, cible, p.canaux_sortie, b.masque);
    if (!c.ok()) {
      p.enchainer = false;
      p.conversion.reset();
      p.blocs.clear();
      p.epuise = true;
      signaler_echec_piste(m, c.erreur().message);
      return;
    }
    p.conversion = std::move(*c);
  }
  mesurer_canaux(p, b);
  if (auto r = p.conversion->ajouter(b, p.convertis); !r.ok()) {
    p.blocs.clear();
    p.epuise = true;
    signaler_echec_piste(m, r.erreur().message);
    return;
  }
  p.blocs.pop_front();
}

// One fill round: writes converted samples into the ring; at the end of the file, the
// switch to the next one or the end of the timeline. True when it switched.
bool remplir(MoteurFil& m) {
  if (!m.piste || !m.flux) return false;
  evaluer_enchainement(m);
  Piste& p = *m.piste;
  AnneauSortie& a = *m.flux->anneau;
  const std::uint64_t c = a.canaux;
  if (a.lecture.load(std::memory_order_acquire) < a.vidage.load(std::memory_order_relaxed)) {
    const std::size_t seuil = static_cast<std::size_t>(a.freq / 10) * c;
    for (int i = 0; i < kBlocsVidange && p.convertis.size() - p.ecrits < seuil && !p.epuise; ++i) {
      preparer_conversion(m, p);
    }
    return false;
  }
  std::uint64_t ecriture = a.ecriture.load(std::memory_order_relaxed);
  float* ring = a.echantillons();
  for (int i = 0; i < kToursRemplissage; ++i) {
    const std::uint64_t lecture = a.lecture.load(std::memory_order_acquire);
    const std::uint64_t libre = a.capacite - (ecriture - lecture);
    std::uint64_t n = std::min<std::uint64_t>(p.convertis.size() - p.ecrits, libre);
    n -= n % c;
    for (std::uint64_t k = 0; k < n; ++k) ring[(ecriture + k) % a.capacite] = p.convertis[p.ecrits + k];
    ecriture += n;
    a.ecriture.store(ecriture, std::memory_order_release);
    p.ecrits += static_cast<std::size_t>(n);
    if (p.ecrits < p.convertis.size() || p.epuise) break;
    p.convertis.clear();
    p.ecrits = 0;
    preparer_conversion(m, p);
  }
  if (p.epuise && p.ecrits == p.convertis.size()) return fin_de_fichier(m);
  return false;
}

void entretenir_sortie(MoteurFil& m) {
  MoteurCommun& c = *m.commun;
  if (m.flux && c.sortie_perdue.load() == m.flux->id) {
    c.lecture.store(false);
    fermer_sortie(m);
  }
  avancer_chronologie(m);
  if (c.lecture.load()) {
    bool fini;
    {
      std::lock_guard v(c.verrou_chronologie);
      fini = entendue_jusquau_bout(c.chronologie);
    }
    if (fini) {
      c.lecture.store(false);
      signaler_evenement(c);
    }
  }
}

Resultat<ReponseMoteur> charger(MoteurFil& m, const std::string& chemin) {
  MoteurCommun& c = *m.commun;
  c.lecture.store(false);
  m.piste.reset();
  m.precedentes.clear();
  m.suivants.clear();
  fixer_position(m, 0);
  {
    std::lock_guard v(c.verrou_chronologie);
    c.chronologie.charge = 0;
    c.chronologie.courante.duree = 0;
    c.chronologie.courante.chemin.reset();
  }
  {
    std::lock_guard v(c.verrou_erreur);
    c.erreur.reset();
  }
  signaler_evenement(c);
  if (!est_audio(chemin)) return erreur("Ce fichier n'est pas un fichier audio.");
  auto p = ouvrir_morceau(chemin, m.flux ? m.flux->freq : 48000, m.flux ? static_cast<std::uint32_t>(m.flux->canaux) : 2);
  if (!p.ok()) return std::move(p).prendre_erreur();
  if (auto r = assurer_sortie(m); !r.ok()) return std::move(r).prendre_erreur();
  if (!m.flux) return erreur("Aucune sortie audio.");
  p->freq_sortie = m.flux->freq;
  p->canaux_sortie = static_cast<std::uint32_t>(m.flux->canaux);
  const InfoMorceau info{p->duree, p->freq_fichier, static_cast<std::uint16_t>(std::min<std::uint32_t>(p->canaux, 65535))};
  m.piste = std::move(*p);
  fixer_position(m, 0);
  {
    std::lock_guard v(c.verrou_chronologie);
    c.chronologie.charge = 1;
    c.chronologie.courante.duree = info.duree;
    c.chronologie.courante.chemin = chemin;
  }
  // With normalisation on, the track's measurement is awaited a little, so that its
  // first block already plays at its gain.
  if (Normalisation* s = service_sonie(); s != nullptr && c.normalisation.actif.load()) {
    (void)s->mesurer_attendre(chemin, 1);
  }
  entretenir_normalisation(m);
  signaler_evenement(c);
  return ReponseMoteur{info};
}

Resultat<ReponseMoteur> executer(MoteurFil& m, const Commande& cmd) {
  MoteurCommun& c = *m.commun;
  using G = Commande::Genre;
  auto rien = [](Resultat<void> r) -> Resultat<ReponseMoteur> {
    if (!r.ok()) return std::move(r).prendre_erreur();
    return ReponseMoteur{};
  };
  switch (cmd.genre) {
    case G::Charger:
      return charger(m, cmd.chemin);
    case G::Lire: {
      if (!m.piste) return erreur("Aucun morceau chargé.");
      if (auto r = assurer_sortie(m); !r.ok()) return std::move(r).prendre_erreur();
      avancer_chronologie(m);
      bool fini;
      {
        std::lock_guard v(c.verrou_chronologie);
        fini = entendue_jusquau_bout(c.chronologie) || (c.chronologie.courante.ferme && !m.flux);
      }
      if (fini) {
        if (auto r = positionner(m, 0); !r.ok()) return std::move(r).prendre_erreur();
      }
      c.lecture.store(true);
      // The ring gets the track's first frames before a corked stream writes its first
      // buffer at once: that buffer starts the sound rather than waiting in silence. A
      // running stream still holding the sound a new file or a seek replaced drops it
      // first, so the ring has room for the new one now.
      if (m.flux) {
        m.flux->objet->relancer([&m] { (void)remplir(m); });
        m.flux->objet->reprendre();
      } else {
        (void)remplir(m);
      }
      return ReponseMoteur{};
    }
    case G::Pause:
      c.lecture.store(false);
      return ReponseMoteur{};
    case G::Arreter:
      c.lecture.store(false);
      arreter_decodage(m);
      // Nothing is heard once stopped: the meters' windows go with the decoded sound.
      vumetres_oublier();
      if (m.piste) return rien(positionner(m, 0));
      return ReponseMoteur{};
    case G::Aller: {
      if (!std::isfinite(cmd.valeur)) return erreur("Position invalide.");
      arreter_decodage(m);
      if (!m.piste) return erreur("Aucun morceau chargé.");
      if (auto r = assurer_sortie(m); !r.ok()) return std::move(r).prendre_erreur();
      auto r = positionner(m, cmd.valeur);
      // Playing: the new position is heard without waiting for the device's next request.
      if (r.ok() && c.lecture.load() && m.flux) m.flux->objet->relancer([&m] { (void)remplir(m); });
      return rien(std::move(r));
    }
    case G::Vitesse: {
      if (!(cmd.valeur > 0) || !std::isfinite(cmd.valeur)) return erreur("Vitesse invalide.");
      const double v = std::clamp(cmd.valeur, 0.5, 2.0);
      if (std::fabs(v - c.vitesse_courante.load()) < 1e-9) return ReponseMoteur{};
      double entendue;
      {
        std::lock_guard verrou(c.verrou_chronologie);
        const auto& ch = c.chronologie;
        entendue = position_etape(ch.courante, position_lecture(ch), ch.freq, ch.canaux);
      }
      c.vitesse_courante.store(v);
      if (m.piste && m.flux) {
        arreter_decodage(m);
        return rien(positionner(m, entendue));
      }
      if (m.piste) {
        // Without an output the frozen position keeps its seconds at the new speed.
        std::lock_guard verrou(c.verrou_chronologie);
        c.chronologie.courante.vitesse = v;
      }
      return ReponseMoteur{};
    }
    case G::Mode: {
      m.dernier_retour.reset();
      if (m.flux) {
        fermer_sortie(m);
        if (auto r = assurer_sortie(m); !r.ok()) {
          c.lecture.store(false);
          return std::move(r).prendre_erreur();
        }
      }
      return ReponseMoteur{};
    }
    case G::Prochain:
      annoncer_suivants(m, cmd.chemins);
      return ReponseMoteur{};
    case G::Sorties:
      return ReponseMoteur{std::vector<std::string>{}};
  }
  return ReponseMoteur{};
}

// Playing, nothing to decode now: the wait until the listener reaches the end of the
// current track (its end or the switch to the next is then told at once), at most
// `kAttenteLecture`.
Horloge::duration attente_lecture(const MoteurFil& m) {
  Horloge::duration attente = kAttenteLecture;
  std::lock_guard v(m.commun->verrou_chronologie);
  const Chronologie& ch = m.commun->chronologie;
  if (ch.courante.ferme && ch.freq > 0 && ch.canaux > 0) {
    const std::uint64_t lu = position_lecture(ch);
    const std::uint64_t reste = ch.courante.fin > lu ? ch.courante.fin - lu : 0;
    const auto jusqua = std::chrono::microseconds(reste / ch.canaux * 1000000 / ch.freq + 1000);
    attente = std::min<Horloge::duration>(attente, jusqua);
  }
  return attente;
}

void boucle_moteur(MoteurFil& m) {
  MoteurCommun& c = *m.commun;
  for (;;) {
    const bool ouvert = m.flux.has_value();
    bool vidange = false, plein = false;
    if (ouvert) {
      const AnneauSortie& a = *m.flux->anneau;
      const std::uint64_t lu = a.lecture.load(std::memory_order_acquire);
      vidange = lu < a.vidage.load(std::memory_order_relaxed);
      plein = a.capacite - (a.ecriture.load(std::memory_order_relaxed) - lu) < kImagesLibresMin * a.canaux;
    }
    const bool lecture = c.lecture.load();
    const bool occupe = m.piste && ouvert && !vidange && !plein && (a_du_travail(*m.piste) || enchainement_en_vue(m));
    const bool a_preparer = suivants_a_preparer(m);
    std::optional<Horloge::duration> attente;
    if (occupe) {
      attente = Horloge::duration::zero();
    } else if (vidange && Horloge::now() - m.attente_flush < std::chrono::milliseconds(200)) {
      attente = std::chrono::milliseconds(1);
    } else if (!ouvert && !lecture && !a_preparer) {
      attente.reset();
    } else if (ouvert && !lecture && !vidange && !a_preparer) {
      attente = m.notifie ? kRythmeSondeNotifie : kRythmeSonde;
    } else if (ouvert && lecture && !vidange && !a_preparer) {
      attente = attente_lecture(m);
    } else {
      attente = std::chrono::milliseconds(10);
    }
    if (const auto n = attente_normalisation(m); n && (!attente || *n < *attente)) attente = n;
    Commande cmd;
    const auto recu = m.canal->recevoir(cmd, attente);
    if (recu == CanalCommandes::Reception::Ferme) return;
    if (recu == CanalCommandes::Reception::Commande) {
      entretenir_sortie(m);
      auto r = executer(m, cmd);
      publier_prochain(m);  // before the reply, so that the caller's next snapshot shows it
      if (cmd.reponse) cmd.reponse->set_value(std::move(r));
    }
    entretenir_sortie(m);
    preparer_suivants(m);
    for (int t = 0; t < kToursParTour && remplir(m); ++t) {
    }
    publier_prochain(m);
    entretenir_normalisation(m);
    const bool change = m.appareils_changes->exchange(false);
    if (m.flux) {
      // A running probe's answer is taken as soon as it comes (the probe wakes the loop);
      // a new probe starts on the rhythm, or at once when the server told of a change.
      if (m.sonde && m.sonde->wait_for(std::chrono::seconds(0)) == std::future_status::ready) sonder_sorties(m);
      if (!m.sonde && (change || Horloge::now() - m.derniere_sonde >= (m.notifie ? kRythmeSondeNotifie : kRythmeSonde))) {
        sonder_sorties(m);
      } else if (change) {
        m.appareils_changes->store(true);  // once the running probe has answered
      }
    }
  }
}

void fil_moteur(MoteurFil m) {
  std::weak_ptr<CanalCommandes> canal = m.canal;
  m.notifie = m.pilote->surveiller([canal, drapeau = m.appareils_changes] {
    drapeau->store(true);
    if (auto c = canal.lock()) c->reveiller();
  });
  try {
    // Beside the engine thread, so that no request waits for it: the output made ready
    // (idle until opened), the decoders and the resampler set up once, so that the first
    // file loads and sounds as fast as the later ones. A failure here only leaves the
    // first opening slower.
    lancer_fil_nomme("ulma-preparation", [pilote = m.pilote] {
      try {
        pilote->preparer();
        prechauffer_decodage();
        (void)Conversion::creer(44100, 2, 48000, 2);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
  }
  fil_prioritaire_son();  // it keeps the ring fed
  try {
    boucle_moteur(m);
  } catch (...) {
    // The thread ends; the next request notices the closed channel.
  }
  m.canal->fermer_reception();
  MoteurCommun& c = *m.commun;
  c.lecture.store(false);
  m.flux.reset();
  {
    std::lock_guard v(c.verrou_sortie);
    c.sortie.reset();
    c.repli = false;
  }
  {
    std::lock_guard v(c.verrou_chronologie);
    c.chronologie.anneau.reset();
  }
  signaler_evenement(c);
}

}  // namespace

void demarrer_fil_moteur(std::shared_ptr<MoteurCommun> commun, std::shared_ptr<PiloteSortie> pilote,
                         std::shared_ptr<CanalCommandes> canal) {
  auto etat = std::make_shared<MoteurFil>();
  etat->commun = std::move(commun);
  etat->pilote = std::move(pilote);
  etat->canal = std::move(canal);
  std::thread t = lancer_fil_nomme("ulma-moteur", [etat]() mutable { fil_moteur(std::move(*etat)); });
  t.detach();
}

void signaler_echec_piste(MoteurFil& m, const std::string& texte) {
  {
    std::lock_guard v(m.commun->verrou_erreur);
    m.commun->erreur = texte;
  }
  signaler_evenement(*m.commun);
}

void fixer_position(MoteurFil& m, double secondes) {
  m.attente_flush = Horloge::now();
  std::uint64_t ecriture = 0;
  if (m.flux) {
    ecriture = m.flux->anneau->ecriture.load(std::memory_order_relaxed);
    m.flux->anneau->fin_ecrite.store(~std::uint64_t{0}, std::memory_order_relaxed);
    m.flux->anneau->vidage.store(ecriture, std::memory_order_release);
  }
  m.silence = {};
  std::lock_guard v(m.commun->verrou_chronologie);
  auto& e = m.commun->chronologie.courante;
  e.ferme = false;
  e.fin = 0;
  e.origine_s = secondes;
  e.origine = ecriture;
  e.vitesse = vitesse_en_vigueur(*m.commun);
  m.commun->chronologie.en_attente.clear();
}

Resultat<void> positionner(MoteurFil& m, double secondes) {
  if (!m.piste) return erreur("Aucun morceau chargé.");
  if (!std::isfinite(secondes) || secondes < 0) secondes = 0;
  Piste& p = *m.piste;
  if (p.duree > 0 && secondes >= p.duree) {
    vider_piste(p);
    p.epuise = true;
    fixer_position(m, p.duree);
    return {};
  }
  BlocAudio b;
  auto a = p.lecteur->aller_exact(secondes, b);
  if (!a.ok()) return erreur(texte_saut(secondes, a.erreur().message));
  vider_piste(p);
  p.epuise = false;
  if (a->hors_limites) {
    p.epuise = true;
  } else if (a->atteinte) {
    p.blocs.push_back(std::move(b));
  } else {
    // The target was not reached (end of the stream or the packet bound): the track
    // continues from where decoding stopped, and that is the position reported.
    p.epuise = a->position >= p.duree && p.duree > 0;
  }
  fixer_position(m, a->position);
  return {};
}

void arreter_decodage(MoteurFil& m) {
  avancer_chronologie(m);
  if (!m.precedentes.empty()) {
    // The listener still hears an older track than the one decoded: decoding goes back
    // to it, and the tracks switched to since return to the queue as announced.
    std::vector<Suivant> retour;
    for (std::size_t i = 1; i < m.precedentes.size(); ++i) retour.push_back(Suivant{m.precedentes[i].chemin, {}, {}});
    if (m.piste) retour.push_back(Suivant{m.piste->chemin, {}, {}});
    m.piste = std::move(m.precedentes.front());
    m.precedentes.clear();
    m.piste->enchainer = false;
    m.piste->queue_conversion = false;
    m.suivants.insert(m.suivants.begin(), std::make_move_iterator(retour.begin()), std::make_move_iterator(retour.end()));
  }
  std::lock_guard v(m.commun->verrou_chronologie);
  m.commun->chronologie.en_attente.clear();
}

void avancer_chronologie(MoteurFil& m) {
  bool avance = false;
  std::size_t attente;
  {
    std::lock_guard v(m.commun->verrou_chronologie);
    auto& ch = m.commun->chronologie;
    const std::uint64_t r = position_lecture(ch);
    while (!ch.en_attente.empty() && ch.courante.ferme && r >= ch.courante.fin) {
      ch.courante = std::move(ch.en_attente.front());
      ch.en_attente.pop_front();
      ++ch.enchaine;
      avance = true;
    }
    attente = ch.en_attente.size();
  }
  // The tracks now fully heard.
  while (m.precedentes.size() > attente) m.precedentes.pop_front();
  if (avance) signaler_evenement(*m.commun);
}

}  // namespace ulma
