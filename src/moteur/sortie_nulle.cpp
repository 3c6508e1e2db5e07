/*
 * Wraps a back end so that a missing sound server still yields a running stream. PiloteAvecNulle
 * hands its calls to the wrapped back end and steps in only when opening the default device fails
 * for that reason. FluxNul then calls `rendre` from its own thread and discards the samples, using
 * hooks from the caller's own factory.
 */
#include "moteur/sortie_nulle.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "plateforme/fils.h"

namespace ulma {

namespace {

using Horloge = std::chrono::steady_clock;

constexpr auto kBloc = std::chrono::milliseconds(20);
// A thread that wakes later than this (a suspended machine, a stalled process) starts
// again from now instead of rendering the missed time at once.
constexpr auto kRetardMax = std::chrono::milliseconds(200);

class FluxNul : public FluxSortie {
 public:
  FluxNul(std::shared_ptr<RappelsFlux> r, std::uint32_t freq, std::uint32_t canaux)
      : rappels_(std::move(r)), canaux_(std::max<std::uint32_t>(canaux, 1)) {
    // At 48,000 Hz this is 48,000 * 20 / 1000 = 960 frames; the floor of 1 keeps very low rates
    // from asking for empty blocks.
    images_bloc_ = std::max<std::size_t>(1, static_cast<std::size_t>(freq) * kBloc.count() / 1000);
    fil_ = lancer_fil_nomme("ulma-sortie-nulle", [this] { tourner(); });
  }
  // Waits for a `rendre` under way to end, so no callback runs once this returns.
  ~FluxNul() override {
    {
      std::lock_guard v(verrou_);
      fin_ = true;
    }
    condition_.notify_all();
    fil_.join();
  }

 private:
  void tourner() {
    std::vector<float> tampon(images_bloc_ * canaux_);
    auto echeance = Horloge::now();
    std::unique_lock v(verrou_);
    for (;;) {
      if (condition_.wait_until(v, echeance, [&] { return fin_; })) return;
      // Released while rendering, so that the destructor can set `fin_` meanwhile.
      v.unlock();
      rappels_->rendre(tampon.data(), images_bloc_);
      v.lock();
      // Steps from the deadline, not from now, so small delays do not add up: 50 ms late, the next
      // blocks follow at once until the pace is regained.
      echeance += kBloc;
      if (Horloge::now() - echeance > kRetardMax) echeance = Horloge::now();
    }
  }

  std::shared_ptr<RappelsFlux> rappels_;  // immutable
  const std::size_t canaux_;
  std::size_t images_bloc_ = 0;
  std::mutex verrou_;  // guards fin_
  std::condition_variable condition_;
  bool fin_ = false;
  std::thread fil_;  // last: started once the rest is in place
};

class PiloteAvecNulle : public PiloteSortie {
 public:
  explicit PiloteAvecNulle(std::shared_ptr<PiloteSortie> s) : systeme_(std::move(s)) {}
  ListeAppareils lister() override { return systeme_->lister(); }
  std::optional<FluxOuvert> ouvrir(const std::optional<std::string>& appareil, const FabriqueRappels& fabrique,
                                   EchecSortie& echec) override {
    auto o = systeme_->ouvrir(appareil, fabrique, echec);
    // A named device that fails is reported as such, even without a server; only the default falls
    // back to silence.
    if (o || appareil || echec.genre != GenreEchecSortie::AucunServeur) return o;
    FluxOuvert n;
    n.nom = kNomSortieNulle;
    n.freq = kFreqSortieNulle;
    n.canaux = 2;
    n.flux = flux_nul(fabrique(n.freq, n.canaux), n.freq, n.canaux);
    return n;
  }
  bool surveiller(std::function<void()> changement) override { return systeme_->surveiller(std::move(changement)); }
  void preparer() override { systeme_->preparer(); }

 private:
  std::shared_ptr<PiloteSortie> systeme_;  // immutable
};

}  // namespace

std::unique_ptr<FluxSortie> flux_nul(std::shared_ptr<RappelsFlux> rappels, std::uint32_t freq, std::uint32_t canaux) {
  return std::make_unique<FluxNul>(std::move(rappels), freq, canaux);
}

std::shared_ptr<PiloteSortie> avec_sortie_nulle(std::shared_ptr<PiloteSortie> systeme) {
  return std::make_shared<PiloteAvecNulle>(std::move(systeme));
}

}  // namespace ulma
