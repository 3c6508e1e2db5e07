/*
 * Runs a queue of files through a loudness meter on one worker thread and hands out the answers. A
 * request is settled from the results in memory or from the cache when the file is unchanged;
 * otherwise its path joins the queue, and the worker decodes it, stores the answer in both places
 * and wakes those waiting. One mutex guards this shared state and is released while a file is
 * decoded and while callbacks run. Nothing queued is measured until the worker has been started.
 */
#include "moteur/normalisation.h"

#include <chrono>
#include <system_error>

#include "commun/configuration.h"
#include "commun/erreur_fatale.h"
#include "formats/decodage.h"
#include "moteur/multicanal.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// Saves during a long queue, which would otherwise reach the disk only once it is empty.
constexpr std::uint32_t kSauvegardeChaque = 20;

// Missing planes and planes that end early are filled with zeros, so every frame has `canaux`
// samples whatever the block holds. Channel 1 of frame 2 with six channels lands at 2 × 6 + 1 =
// 13.
void entrelacer(const BlocAudio& b, std::uint32_t canaux, std::vector<float>& sortie) {
  const std::size_t n = b.images();
  sortie.resize(n * canaux);
  for (std::uint32_t c = 0; c < canaux; ++c) {
    const std::vector<float>* plan = c < b.plans.size() ? &b.plans[c] : nullptr;
    for (std::size_t i = 0; i < n; ++i) sortie[i * canaux + c] = plan != nullptr && i < plan->size() ? (*plan)[i] : 0.0f;
  }
}

}  // namespace

Resultat<MesureSonie> mesurer_fichier(const std::string& chemin) {
  auto piste = ouvrir_piste(chemin);
  if (!piste.ok()) return std::move(piste).prendre_erreur();
  PisteAudio& p = **piste;
  std::optional<MesureurSonie> principal, reduit;
  std::vector<float> matrice, trames, stereo;
  std::uint32_t canaux = 0;
  BlocAudio b;
  for (;;) {
    auto r = p.decoder(b);
    if (!r.ok()) {
      // A read error of the source ends the measurement with what was fed.
      if (!principal) return erreur(r.erreur().message);
      break;
    }
    if (*r == PisteAudio::Lu::Fin) break;
    if (b.images() == 0) continue;
    // The meters are created from the first block that has frames, since the rate and channel
    // count are known only then. That count and the down-mix matrix stay fixed for the rest of the
    // file.
    if (!principal) {
      canaux = std::max<std::uint32_t>(b.canaux, 1);
      principal.emplace(b.freq, canaux);
      if (canaux >= 3) {
        matrice = matrice_stereo(canaux, b.masque);
        reduit.emplace(b.freq, 2);
      }
    }
    entrelacer(b, canaux, trames);
    principal->ajouter(trames);
    if (reduit) {
      appliquer_matrice(matrice, canaux, 2, trames, stereo);
      reduit->ajouter(stereo);
    }
  }
  if (!principal) return erreur("fichier vide");
  MesureSonie m = principal->finir();
  if (reduit) m.stereo = std::make_shared<MesureSonie>(reduit->finir());
  return m;
}

Normalisation::Normalisation(std::optional<std::string> cache) {
  cache_.chemin = std::move(cache);
  // Needs no lock: the worker does not exist yet.
  lire_cache_sonie(cache_);
}

// `fin_` is set under the lock so that the worker cannot miss it between testing its condition and
// going to sleep. The join waits for a file being decoded to finish; paths still queued are
// abandoned. Without `demarrer` there is no thread to join.
Normalisation::~Normalisation() {
  {
    std::lock_guard v(verrou_);
    fin_ = true;
  }
  condition_.notify_all();
  if (fil_.joinable()) fil_.join();
}

void Normalisation::demarrer() {
  fil_ = lancer_fil_nomme("ulma-sonie", [this] { boucle(); });
}

void Normalisation::surveiller(std::function<void()> rappel) {
  std::lock_guard v(verrou_);
  rappels_.push_back(std::move(rappel));
}

void Normalisation::demander_mesure(const std::string& chemin, bool priorite, bool reessayer) {
  // Read before taking the lock, so that disk access does not hold up the other callers.
  const auto etat = etat_fichier_sonie(chemin);
  {
    std::lock_guard v(verrou_);
    if (en_cours_ && *en_cours_ == chemin) return;
    if (auto i = resultats_.find(chemin); i != resultats_.end()) {
      const bool change = i->second.etat_fichier != etat;
      const bool echec = i->second.reponse.etat == ReponseSonie::Etat::Echec;
      // Two unreadable states compare equal, so a missing file that failed stays failed until it
      // appears or `reessayer` is set.
      if (!change && !(echec && reessayer)) return;
      // The old answer must go, or `mesurer_attendre` would find it and return at once.
      resultats_.erase(i);
    }
    // A cached measurement counts only if size and modification time both match; it is then
    // answered here without the worker.
    if (auto i = cache_.entrees.find(chemin); etat && i != cache_.entrees.end() && i->second.taille == etat->first &&
                                              i->second.modifie == etat->second) {
      resultats_[chemin] = {{ReponseSonie::Etat::Mesure, std::make_shared<const MesureSonie>(i->second.mesure)}, etat};
    } else {
      // Removing the path first keeps it in the queue once and lets a new request move it: with a,
      // b, c queued, a priority request for c gives c, a, b.
      std::erase(file_, chemin);
      // The queue is cut from the back, so when it is full a priority request pushes out the last
      // path, while an ordinary new one is itself dropped.
      if (priorite) {
        file_.push_front(chemin);
      } else {
        file_.push_back(chemin);
      }
      while (file_.size() > kFileMax) file_.pop_back();
    }
  }
  condition_.notify_all();
}

// Gives nothing on a timeout as well as on a failure; after a timeout the request stays in place
// and may still be answered later. Calling it from a `surveiller` callback would block the only
// worker until the deadline.
std::optional<std::shared_ptr<const MesureSonie>> Normalisation::mesurer_attendre(const std::string& chemin,
                                                                                   int secondes, bool reessayer) {
  demander_mesure(chemin, true, reessayer);
  const auto echeance = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(secondes, 0));
  std::unique_lock v(verrou_);
  // Any stored answer ends the wait, so a failure is reported without using up the delay.
  condition_.wait_until(v, echeance, [&] { return resultats_.contains(chemin); });
  auto i = resultats_.find(chemin);
  if (i == resultats_.end() || i->second.reponse.etat != ReponseSonie::Etat::Mesure) return std::nullopt;
  return i->second.reponse.mesure;
}

// Only looks: an unknown path gives `Inconnu` and is not queued.
ReponseSonie Normalisation::resultat_sonie(const std::string& chemin) {
  std::lock_guard v(verrou_);
  auto i = resultats_.find(chemin);
  return i == resultats_.end() ? ReponseSonie{} : i->second.reponse;
}

std::vector<ReponseSonie> Normalisation::resultats_album(const std::vector<std::string>& chemins) {
  std::vector<ReponseSonie> r;
  r.reserve(chemins.size());
  // One lock for the whole list makes the answers belong to the same moment; they follow the order
  // of `chemins`.
  std::lock_guard v(verrou_);
  for (const std::string& c : chemins) {
    auto i = resultats_.find(c);
    r.push_back(i == resultats_.end() ? ReponseSonie{} : i->second.reponse);
  }
  return r;
}

std::vector<std::string> Normalisation::file_attente() {
  std::lock_guard v(verrou_);
  return {file_.begin(), file_.end()};
}

std::size_t Normalisation::entrees_cache() {
  std::lock_guard v(verrou_);
  return cache_.entrees.size();
}

// The callbacks are copied under the lock and called without it, because they may call this
// service again and the mutex is not recursive. The caller must not hold `verrou_`.
void Normalisation::reveiller_tous() {
  std::vector<std::function<void()>> rappels;
  {
    std::lock_guard v(verrou_);
    rappels = rappels_;
  }
  for (auto& r : rappels) r();
  condition_.notify_all();
}

namespace {

bool est_midi(const std::string& chemin) {
  const auto point = chemin.rfind('.');
  // The dot must be in the last path component: "/a.mid/b" has no extension.
  if (point == std::string::npos || chemin.find('/', point) != std::string::npos) return false;
  std::string e = chemin.substr(point + 1);
  // Lowers ASCII letters only, so "X.KAR" matches whatever the locale.
  for (auto& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return e == "mid" || e == "midi" || e == "kar" || e == "rmi";
}

}  // namespace

void Normalisation::oublier_midi() {
  std::lock_guard v(verrou_);
  std::erase_if(resultats_, [](const auto& r) { return est_midi(r.first); });
  const std::size_t avant = cache_.entrees.size();
  std::erase_if(cache_.entrees, [&](const auto& e) {
    if (!est_midi(e.first)) return false;
    cache_.oubliees.insert(e.first);
    return true;
  });
  // The cache is rewritten only when an entry was removed; results held in memory alone do not
  // cause a write.
  if (cache_.entrees.size() != avant) {
    cache_.sale = true;
    ecrire_cache_sonie(cache_);
  }
}

// The lock is held throughout except around disk reads, decoding and callbacks, so after each of
// those gaps the shared state may have changed.
void Normalisation::boucle() {
  std::unique_lock v(verrou_);
  while (!fin_) {
    if (file_.empty()) {
      // The queue has run dry, so the measurements since the last save are written before
      // sleeping.
      if (non_sauves_ > 0) {
        ecrire_cache_sonie(cache_);
        non_sauves_ = 0;
      }
      condition_.wait(v, [&] { return fin_ || !file_.empty(); });
      continue;
    }
    std::string chemin = std::move(file_.front());
    file_.pop_front();
    // An answer may have been stored while the path was waiting.
    if (resultats_.contains(chemin)) continue;
    // Taken before decoding: a change during the measurement shows at the next request.
    v.unlock();
    const auto etat = etat_fichier_sonie(chemin);
    v.lock();
    // Checked again because the file may have changed since the request was queued; a match avoids
    // a decode.
    if (auto i = cache_.entrees.find(chemin); etat && i != cache_.entrees.end() && i->second.taille == etat->first &&
                                              i->second.modifie == etat->second) {
      resultats_[chemin] = {{ReponseSonie::Etat::Mesure, std::make_shared<const MesureSonie>(i->second.mesure)}, etat};
      v.unlock();
      reveiller_tous();
      v.lock();
      continue;
    }
    // The path has left the queue, so this is what lets `demander_mesure` ignore requests for it
    // during the decode.
    en_cours_ = chemin;
    v.unlock();
    Resultat<MesureSonie> r = mesurer_fichier(chemin);
    v.lock();
    en_cours_.reset();
    if (r.ok()) {
      auto m = std::make_shared<const MesureSonie>(*r);
      resultats_[chemin] = {{ReponseSonie::Etat::Mesure, m}, etat};
      // A tab or newline in the path would break a row of the tab-separated cache, and without a
      // file state the entry could not be checked later. Such results stay in memory only.
      if (etat && chemin.find_first_of("\t\n") == std::string::npos) {
        cache_.entrees.insert_or_assign(chemin, EntreeSonie{chemin, etat->first, etat->second, *r});
        cache_.sale = true;
      }
      if (++non_sauves_ >= kSauvegardeChaque) {
        ecrire_cache_sonie(cache_);
        non_sauves_ = 0;
      }
    } else {
      // The file state is kept with the failure so that a later change can be noticed. Failures do
      // not enter the cache, so a new run tries the file again.
      resultats_[chemin] = {{ReponseSonie::Etat::Echec, nullptr}, etat};
    }
    v.unlock();
    reveiller_tous();
    v.lock();
  }
}

namespace {

std::mutex g_verrou_service;              // guards `g_service`
Normalisation* g_service = nullptr;       // never destroyed: its worker runs until exit

}  // namespace

Normalisation& lancer_sonie_une_fois(std::optional<std::string> cache) {
  // Held through creation and start, so two first callers cannot make two services, and
  // `g_service` is published only once its worker runs.
  std::lock_guard v(g_verrou_service);
  if (g_service == nullptr) {
    auto* s = new Normalisation(std::move(cache));
    try {
      s->demarrer();
    } catch (const std::system_error&) {
      echec_interne("fil sonie");
    }
    g_service = s;
  }
  return *g_service;
}

// Null until `lancer_sonie_une_fois` has succeeded.
Normalisation* service_sonie() {
  std::lock_guard v(g_verrou_service);
  return g_service;
}

std::optional<std::string> chemin_cache_sonie() {
  const std::string d = dossier_donnees_locales();
  // A relative folder is refused like an empty one: the file would otherwise depend on the current
  // directory.
  if (d.empty() || d.front() != '/') return std::nullopt;
  return d + "/sonie.tsv";
}

}  // namespace ulma
