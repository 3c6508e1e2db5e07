/*
 * Carries requests from callers to the engine thread and brings the answers back. A `demande_*`
 * function builds a command, `Moteur::demande` attaches a promise, starts the thread if needed and
 * queues the command, then waits on the future. The queue's two ends close separately: the
 * sender's when the engine object goes away, the receiver's to refuse further commands. The heard
 * position and the event counter are also worked out here.
 */
#include "moteur/moteur.h"

#include <chrono>
#include <system_error>

#include "moteur/canal.h"
#include "moteur/fil_moteur.h"
#include "moteur/sortie_nulle.h"

namespace ulma {

namespace {
constexpr auto kAttenteReponse = std::chrono::seconds(30);
}

// True means queued, not carried out. After `fermer_reception` the command is refused.
bool CanalCommandes::envoyer(Commande c) {
  {
    std::lock_guard v(verrou_);
    if (reception_fermee_) return false;
    file_.push_back(std::move(c));
  }
  condition_.notify_one();
  return true;
}

// No `attente` waits without limit; zero or less polls once. Commands still queued are delivered
// before `Ferme` is reported. `Rien` means a timeout or a wake-up.
CanalCommandes::Reception CanalCommandes::recevoir(Commande& c,
                                                   std::optional<std::chrono::steady_clock::duration> attente) {
  std::unique_lock v(verrou_);
  auto pret = [&] { return !file_.empty() || envoi_ferme_ || reveil_.load(); };
  if (!attente) {
    condition_.wait(v, pret);
  } else if (attente->count() > 0) {
    condition_.wait_for(v, *attente, pret);
  }
  // Cleared even when a command is returned, so a wake-up can be absorbed by `Commande` and gives
  // no separate `Rien`.
  reveil_.store(false);
  if (!file_.empty()) {
    c = std::move(file_.front());
    file_.pop_front();
    return Reception::Commande;
  }
  return envoi_ferme_ ? Reception::Ferme : Reception::Rien;
}

void CanalCommandes::fermer_reception() {
  // Declared outside the lock so the commands are destroyed after it is released. Dropping their
  // promises ends the wait in `demande` at once instead of at the timeout.
  std::deque<Commande> abandonnees;
  {
    std::lock_guard v(verrou_);
    reception_fermee_ = true;
    abandonnees.swap(file_);
  }
}

void CanalCommandes::reveiller() {
  reveil_.store(true);
  condition_.notify_all();
}

void CanalCommandes::fermer_envoi() {
  {
    std::lock_guard v(verrou_);
    // Set under the lock so that a receiver between its test and its sleep cannot miss it.
    envoi_ferme_ = true;
  }
  condition_.notify_all();
}

// At 48,000 Hz stereo, an entry starting at sample 96,000 with 10 s, read at 192,000 at speed 1.5,
// gives 10 + 1.5 × 96,000 / 96,000 = 11.5 s. Without a rate or channels the result stays at
// `origine_s`, subject to the duration cap.
double position_etape(const EtapeChronologie& e, std::uint64_t r, std::uint32_t freq, std::uint64_t canaux) {
  const double s = e.vitesse > 0 && std::isfinite(e.vitesse) ? e.vitesse : 1.0;
  double p = e.origine_s;
  const double par_seconde = static_cast<double>(freq) * static_cast<double>(canaux);
  if (par_seconde > 0) {
    const std::uint64_t borne = e.ferme ? std::min(r, e.fin) : r;
    // The positions are unsigned: a read position still before the entry must count as 0, not wrap
    // around.
    const std::uint64_t d = borne > e.origine ? borne - e.origine : 0;
    p += s * static_cast<double>(d) / par_seconde;
  }
  if (e.duree > 0) p = std::min(p, e.duree);
  return p;
}

void signaler_evenement(MoteurCommun& commun) {
  {
    std::lock_guard v(commun.verrou_evenement);
    ++commun.evenement;
  }
  commun.condition_evenement.notify_all();
}

Moteur::Moteur() : Moteur::Moteur(avec_sortie_nulle(pilote_sortie_systeme())) {}

// Starts no thread; `demarrer` or the first request does.
Moteur::Moteur(std::shared_ptr<PiloteSortie> pilote)
    : commun_(std::make_shared<MoteurCommun>()), pilote_(std::move(pilote)) {}

Moteur::~Moteur() {
  std::lock_guard v(verrou_commande_);
  // The detached thread is not joined. It can drain the queue before it receives `Ferme`, and it
  // shares ownership of the common block, which therefore survives this object.
  if (commande_) commande_->fermer_envoi();
}

Resultat<ReponseMoteur> Moteur::demande(Commande commande) {
  commande.reponse = std::make_shared<std::promise<Resultat<ReponseMoteur>>>();
  // Taken before the command is moved into the queue, which then holds the sole reference to the
  // promise.
  auto futur = commande.reponse->get_future();
  {
    std::unique_lock v(verrou_commande_);
    if (auto r = assurer_fil(); !r.ok()) return std::move(r).prendre_erreur();
    if (!commande_->envoyer(std::move(commande))) {
      // The thread has stopped receiving. Forgetting its channel lets the next request start a new
      // thread; this request is not sent again.
      commande_.reset();
      return erreur("Le moteur audio s'est arrêté, réessayez.");
    }
  }
  // Waits outside the lock so other callers can queue meanwhile. A timeout does not withdraw the
  // command: it may still run, with its answer unread.
  if (futur.wait_for(kAttenteReponse) != std::future_status::ready) return erreur("Le moteur audio ne répond pas.");
  try {
    return futur.get();
  } catch (const std::future_error&) {
    // A promise dropped without an answer makes the future ready, and `get` then throws.
    return erreur("Le moteur audio ne répond pas.");
  }
}

Resultat<void> Moteur::assurer_fil() {
  if (commande_) return {};
  auto canal = std::make_shared<CanalCommandes>();
  try {
    demarrer_fil_moteur(commun_, pilote_, canal);
  } catch (const std::system_error& e) {
    return erreur(std::string("Impossible de démarrer le moteur audio : ") + e.what());
  }
  // Kept only once the thread has started, so a failure leaves it null and the next call tries
  // again.
  commande_ = std::move(canal);
  return {};
}

Resultat<void> Moteur::demarrer() {
  std::lock_guard v(verrou_commande_);
  return assurer_fil();
}

std::unique_ptr<Moteur> moteur_nouveau() {
  auto m = std::make_unique<Moteur>();
  (void)m->demarrer();  // a failure is told again by the first request
  return m;
}
// Leaves the thread to start with the first request.
std::unique_ptr<Moteur> moteur_nouveau(std::shared_ptr<PiloteSortie> pilote) {
  return std::make_unique<Moteur>(std::move(pilote));
}

namespace {

Commande commande(Commande::Genre g) {
  Commande c;
  c.genre = g;
  return c;
}

// Keeps the error and drops whatever value came with a success.
Resultat<void> sans_valeur(Resultat<ReponseMoteur> r) {
  if (!r.ok()) return std::move(r).prendre_erreur();
  return {};
}

}  // namespace

Resultat<InfoMorceau> demande_charger(Moteur& m, std::string chemin) {
  Commande c = commande(Commande::Genre::Charger);
  c.chemin = std::move(chemin);
  auto r = m.demande(std::move(c));
  if (!r.ok()) return std::move(r).prendre_erreur();
  // A success holding another kind of value is reported as an error, because there is no track
  // information to return.
  if (auto* i = std::get_if<InfoMorceau>(&*r)) return *i;
  return erreur("Le moteur audio ne répond pas.");
}

Resultat<void> demande_lire(Moteur& m) { return sans_valeur(m.demande(commande(Commande::Genre::Lire))); }
Resultat<void> demande_pause(Moteur& m) { return sans_valeur(m.demande(commande(Commande::Genre::Pause))); }
Resultat<void> demande_arreter(Moteur& m) { return sans_valeur(m.demande(commande(Commande::Genre::Arreter))); }
Resultat<void> demande_mode(Moteur& m) { return sans_valeur(m.demande(commande(Commande::Genre::Mode))); }

Resultat<void> demande_aller(Moteur& m, double secondes) {
  Commande c = commande(Commande::Genre::Aller);
  c.valeur = secondes;
  return sans_valeur(m.demande(std::move(c)));
}

Resultat<void> demande_vitesse(Moteur& m, double v) {
  Commande c = commande(Commande::Genre::Vitesse);
  c.valeur = v;
  return sans_valeur(m.demande(std::move(c)));
}

Resultat<void> demande_prochain(Moteur& m, std::vector<std::string> chemins) {
  Commande c = commande(Commande::Genre::Prochain);
  c.chemins = std::move(chemins);
  return sans_valeur(m.demande(std::move(c)));
}

Resultat<std::vector<std::string>> demande_sorties(Moteur& m) {
  auto r = m.demande(commande(Commande::Genre::Sorties));
  if (!r.ok()) return std::move(r).prendre_erreur();
  if (auto* l = std::get_if<std::vector<std::string>>(&*r)) return *l;
  // Here a success of another kind reads as an empty list.
  return std::vector<std::string>{};
}

}  // namespace ulma
