/*
 * Turns loudness measurements into a gain in dB and applies the commands that change the settings
 * behind it. The commands store the settings and then raise `renormaliser`, which asks the engine
 * thread to publish its gains again. The gain rule reads those settings, tries the album as a
 * whole, then falls back to the single file. The two list helpers pick which timeline entries get
 * a slot of the published table.
 */
#include "moteur/gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commun/json_sortie.h"
#include "moteur/normalisation.h"

namespace ulma {

namespace {

// Null when the answer is unknown or failed. The pointer is borrowed from `r`, so the answer must
// stay alive while the measurement is in use.
const MesureSonie* choisir(const ReponseSonie& r, std::uint32_t canaux_sortie) {
  if (r.etat != ReponseSonie::Etat::Mesure || !r.mesure) return nullptr;
  if (canaux_sortie < 3 && r.mesure->stereo) return r.mesure->stereo.get();
  return r.mesure.get();
}

}  // namespace

// A cut ignores the peak: target -18 and loudness -10 give -8 dB. A boost does not: loudness -23
// asks for 5 dB, but a peak of -3 leaves room for 2. A peak of -0.5 would give a negative limit,
// which the outer max turns into 0. Without a finite peak the 12 dB cap alone limits the boost.
double gain_vers_cible(double cible, double lufs, double crete) {
  const double d = cible - lufs;
  double g;
  if (d <= 0) {
    g = d;
  } else {
    const double limite = std::isfinite(crete) ? -1.0 - crete : 12.0;
    g = std::max(0.0, std::min({d, limite, 12.0}));
  }
  return std::round(g * 100.0) / 100.0;
}

// Entries that share a start resolve to the last of them. An empty list, or a position before the
// first start, gives 0, so check for emptiness before indexing.
std::size_t entree_entendue(const ListeSegments& l, std::uint64_t lecture) {
  std::size_t h = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].first <= lecture) h = i;
  }
  return h;
}

// With twelve entries and the fourth heard this gives [3, 11); with the eleventh heard, [10, 12).
std::pair<std::size_t, std::size_t> entrees_publiees(const ListeSegments& l, std::uint64_t lecture) {
  if (l.empty()) return {0, 0};
  const std::size_t premier = entree_entendue(l, lecture);
  return {premier, std::min(l.size(), premier + kSegmentsTable)};
}

// A false `avec_gain` marks a provisional 0 dB, while `reessayer` asks for another call later.
// Both can be true at once: an incomplete album still gives the file's own gain in the meantime.
ResultatGain gain_normalisation(ReglagesNormalisation& r, Normalisation* service, const std::string& chemin,
                                std::uint32_t canaux_sortie) {
  if (!r.actif.load()) return {true, 0, false};
  if (service == nullptr) return {false, 0, true};
  const double cible = r.cible.load();
  bool reessayer = false;
  if (r.album.load()) {
    std::vector<std::string> album;
    {
      // The list is copied so that the service is called without holding the lock that
      // `moteur_album` needs.
      std::lock_guard v(r.verrou_album);
      album = r.chemins_album;
    }
    // Paths compare as the bytes they are: "\" is a character of a name like any other.
    if (album.size() >= 2 && std::find(album.begin(), album.end(), chemin) != album.end()) {
      const std::vector<ReponseSonie> reponses = service->resultats_album(album);
      // These point into `reponses`, which must outlive the integration below.
      std::vector<const HistogrammeSonie*> histogrammes;
      double crete = -std::numeric_limits<double>::infinity();
      bool complet = true;
      for (const ReponseSonie& rep : reponses) {
        // One file without an answer stops the album gain, since a partial one would shift as the
        // other files arrive.
        if (rep.etat == ReponseSonie::Etat::Inconnu) {
          complet = false;
          break;
        }
        // A file that failed has no loudness to add.
        if (const MesureSonie* m = choisir(rep, canaux_sortie)) {
          histogrammes.push_back(&m->histogramme);
          if (!std::isnan(m->crete)) crete = std::max(crete, m->crete);
        }
      }
      if (complet) {
        const auto [valide, l] = sonie_integree_histogrammes(histogrammes);
        if (valide && std::isfinite(l)) return {true, gain_vers_cible(cible, l, crete), false};
        return {true, 0, false};
      }
      reessayer = true;
    }
  }
  const ReponseSonie rep = service->resultat_sonie(chemin);
  if (rep.etat == ReponseSonie::Etat::Inconnu) return {false, 0, true};
  const MesureSonie* m = choisir(rep, canaux_sortie);
  // A failed file plays at 0 dB for good: it is not measured again until it changes.
  if (m == nullptr || !m->valide || !std::isfinite(m->lufs)) return {true, 0, reessayer};
  return {true, gain_vers_cible(cible, m->lufs, m->crete), reessayer};
}

void moteur_normalisation(ReglagesNormalisation& r, const std::optional<std::string>& chemin_piste, bool actif,
                          double cible, bool album) {
  if (actif) {
    // Measuring starts before the settings are stored; the track playing goes first.
    Normalisation& s = lancer_sonie_une_fois(chemin_cache_sonie());
    if (chemin_piste) s.demander_mesure(*chemin_piste, true);
  }
  r.actif.store(actif);
  // NaN would pass through clamp unchanged, hence the test; a target of -40 becomes -30.
  r.cible.store(std::isfinite(cible) ? std::clamp(cible, -30.0, -5.0) : -18.0);
  r.album.store(album);
  // Raised last, so an engine thread that sees the flag also sees the three settings above.
  r.renormaliser.store(true);
}

void moteur_album(ReglagesNormalisation& r, std::vector<std::string> chemins) {
  // The requests read `chemins` before it is moved below. The list is stored even with
  // normalisation off, so it is there when the album setting is turned on.
  if (Normalisation* s = service_sonie(); s != nullptr && r.actif.load() && r.album.load()) {
    for (const std::string& c : chemins) s->demander_mesure(c, false);
  }
  {
    std::lock_guard v(r.verrou_album);
    r.chemins_album = std::move(chemins);
  }
  r.renormaliser.store(true);
}

void ecrire_json(SortieJson& s, const SonieFichier& v) {
  s.debut_objet();
  champ(s, "lufs", v.lufs);
  champ(s, "crete", v.crete);
  champ(s, "duree", v.duree);
  champ(s, "gain", v.gain);
  s.fin_objet();
}

std::optional<SonieFichier> sonie_mesure(ReglagesNormalisation& r, const std::string& chemin,
                                         std::optional<std::string> cache) {
  Normalisation& s = lancer_sonie_une_fois(std::move(cache));
  const auto m = s.mesurer_attendre(chemin, 2, true);
  // Covers both no answer and an answer without a measurement.
  if (!m || !*m) return std::nullopt;
  const MesureSonie& x = **m;
  SonieFichier f;
  const bool valide = x.valide && std::isfinite(x.lufs);
  if (valide) f.lufs = x.lufs;
  if (std::isfinite(x.crete)) f.crete = x.crete;
  f.duree = x.duree;
  // Uses the file's own measurement even in album mode or with normalisation off.
  f.gain = valide ? gain_vers_cible(r.cible.load(), x.lufs, x.crete) : 0.0;
  return f;
}

}  // namespace ulma
