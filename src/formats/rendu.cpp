// The track our own producers share: blocks asked of a `SourcePcm`, frame-exact seeks.
#include <algorithm>
#include <cmath>

#include "formats/lecteur.h"

namespace ulma {

namespace {

// Adapts a `SourcePcm` to the track interface. `position_` must follow the source's own position,
// since block times are computed from it.
class PisteRendu final : public PisteAudio {
 public:
  PisteRendu(std::string chemin, DescriptionRendu d, std::unique_ptr<SourcePcm> source)
      : PisteAudio(std::move(chemin)), d_(std::move(d)), source_(std::move(source)) {
    // A block size of 0 would ask the source for nothing, and `decoder` takes zero frames for the
    // end.
    if (d_.images_bloc == 0) d_.images_bloc = 1024;
  }
  std::uint32_t freq() const override { return d_.freq; }
  std::uint32_t canaux() const override { return d_.canaux; }
  // Needs a non-zero `freq`; a total of 0 gives a duration of 0.
  double duree() const override { return static_cast<double>(d_.total) / d_.freq; }
  std::uint64_t images_declarees() const override { return d_.total; }
  std::string codec() const override { return d_.codec; }
  InfoFormat infos() const override { return d_.infos; }

  Resultat<Lu> decoder(BlocAudio& bloc) override {
    bloc.plans.resize(d_.canaux);
    for (auto& p : bloc.plans) p.clear();
    auto r = source_->lire(bloc.plans, d_.images_bloc);
    if (!r.ok()) return r.erreur();
    if (*r == 0) return Lu::Fin;
    bloc.freq = d_.freq;
    bloc.canaux = d_.canaux;
    bloc.masque = d_.masque;
    // Computed before `position_` advances, so it is the time of the block's first frame.
    bloc.temps = static_cast<double>(position_) / d_.freq;
    position_ += *r;
    return Lu::Bloc;
  }

  Resultat<Arrivee> aller_exact(double cible, BlocAudio& bloc, int) override {
    Arrivee a;
    // NaN, infinities and negative targets all become the start.
    cible = std::isfinite(cible) && cible > 0 ? cible : 0.0;
    const double voulue = std::round(cible * d_.freq);
    // Converting a double beyond the 64-bit range is undefined, so values close to 2^64 are
    // replaced by the largest integer.
    std::uint64_t image = voulue >= 1.8e19 ? ~0ull : static_cast<std::uint64_t>(voulue);
    // A total of 0 sets no limit here. At 44,100 Hz with 44,100 frames, a target of 1.0 s is
    // already outside; the source is not moved.
    if (d_.total > 0 && image >= d_.total) {
      a.hors_limites = true;
      a.position = duree();
      bloc.plans.clear();
      return a;
    }
    auto r = source_->aller(image);
    if (!r.ok()) return r.erreur();
    position_ = *r;
    auto lu = decoder(bloc);
    if (!lu.ok()) return lu.erreur();
    // `decoder` has already counted the block, so its frames are subtracted again: landing on
    // 44100 and reading 1024 gives 45124 - 1024 = 44100.
    a.position = static_cast<double>(position_ - (*lu == Lu::Bloc ? bloc.images() : 0)) / d_.freq;
    a.atteinte = *lu == Lu::Bloc;
    if (!a.atteinte) bloc.plans.clear();
    return a;
  }

 private:
  DescriptionRendu d_;
  std::unique_ptr<SourcePcm> source_;
  std::uint64_t position_ = 0;  // frames handed out
};

}  // namespace

std::unique_ptr<PisteAudio> piste_rendu(std::string chemin, DescriptionRendu d, std::unique_ptr<SourcePcm> source) {
  return std::make_unique<PisteRendu>(std::move(chemin), std::move(d), std::move(source));
}

}  // namespace ulma
