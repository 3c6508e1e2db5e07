/*
 * Decodes a file's sound at its own rate into two planes, keeps the wanted seconds and packs them
 * as one blob, then serves that blob by byte slices. `pcm_plein` makes a key from the path and the
 * bounds and gives the cache a callback to `pcm_plein_fabriquer`, which does the decoding and
 * keeps nothing between calls. Both filter the bounds with `borne`, so an unusable bound counts as
 * none in the key as in the decoding.
 */
#include "atelier/pcm_plein.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analyse/bloc_pcm.h"
#include "commun/json_sortie.h"
#include "extraction/plage.h"
#include "formats/decodage.h"

namespace ulma {

namespace {

CacheBloc& cache_pcm_plein() {
  static CacheBloc cache;
  return cache;
}

std::optional<double> borne(std::optional<double> x) {
  if (x && std::isfinite(*x) && *x > 0) return x;
  return std::nullopt;
}

// The separators keep the two bounds apart: a lone `de` of 2 puts the number between the two \x01,
// a lone `a` of 2 puts it after the second, so the two ranges never share a blob.
std::string cle_de(const std::string& chemin, std::optional<double> de, std::optional<double> a) {
  if (!de && !a) return chemin;
  std::string c = chemin + '\x01';
  if (de) ajouter_nombre_json(c, *de);
  c += '\x01';
  if (a) ajouter_nombre_json(c, *a);
  return c;
}

Erreur trop_long(const std::string& chemin) {
  return erreur("« " + nom_fichier(chemin) + " » est trop long pour être exporté en vidéo");
}

}  // namespace

Resultat<Octets> pcm_plein_fabriquer(const std::string& chemin, std::optional<double> de, std::optional<double> a) {
  de = borne(de);
  a = borne(a);
  auto ouverte = ouvrir_decodeur(chemin);
  if (!ouverte.ok()) return std::move(ouverte).prendre_erreur();
  PisteAudio& piste = *ouverte->piste;
  const auto rien = [&] { return erreur("Rien à décoder dans « " + nom_fichier(chemin) + " »"); };
  std::vector<float> p0, p1;
  std::uint32_t freq = 0, canaux_vus = 0;
  std::uint64_t S = 0, E = UINT64_MAX, ici = 0;  // frames: the kept range, the next decoded
  BlocAudio bloc;
  while (ici < E) {
    auto lu = piste.decoder(bloc);
    // A decoder fault ends the sound there; what came before is kept.
    if (!lu.ok() || *lu == PisteAudio::Lu::Fin) break;
    const std::size_t n = bloc.images();
    if (n == 0 || bloc.freq == 0 || bloc.plans.empty()) continue;
    if (freq == 0) {
      freq = bloc.freq;
      // Doubles hold every frame index below 2^53; past that the range runs to the end.
      if (de) S = static_cast<std::uint64_t>(std::min(std::floor(*de * freq), 9.0e15));
      // `E` is never below `S`: a reversed range becomes empty and the subtractions of `S` below
      // cannot wrap.
      if (a) E = std::max(S, static_cast<std::uint64_t>(std::min(std::ceil(*a * freq), 9.0e15)));
      // A track that declares more than the limit in the range is refused before decoding it.
      const std::uint64_t declarees = ouverte->freq == freq ? piste.images_declarees() : 0;
      if (declarees > S && std::min(declarees, E) - S > kImagesPcmPleinMax) return trop_long(chemin);
      if (declarees > S) {
        const std::size_t prevues = static_cast<std::size_t>(std::min(declarees, E) - S);
        p0.reserve(prevues);
        p1.reserve(prevues);
      }
    } else if (bloc.freq != freq) {
      // The planes carry a single rate, so a change of rate ends the sound and keeps what came
      // before.
      break;
    }
    canaux_vus = std::max<std::uint32_t>(canaux_vus, static_cast<std::uint32_t>(bloc.plans.size()));
    // Intersects the block with the range: with `ici` 1000, `n` 500, `S` 1200 and `E` 1400, frames
    // 200 to 400 of the block are kept.
    const std::uint64_t debut = std::max(ici, S), fin = std::min<std::uint64_t>(ici + n, E);
    if (fin > debut) {
      // The count is checked again on real frames, since a track may declare no length or too
      // small a one.
      if (p0.size() + (fin - debut) > kImagesPcmPleinMax) return trop_long(chemin);
      const auto& c0 = bloc.plans[0];
      // A mono block fills both planes with the same samples; channels past the second are
      // ignored.
      const auto& c1 = bloc.plans.size() > 1 ? bloc.plans[1] : bloc.plans[0];
      const auto de_i = static_cast<std::ptrdiff_t>(debut - ici), a_i = static_cast<std::ptrdiff_t>(fin - ici);
      p0.insert(p0.end(), c0.begin() + de_i, c0.begin() + a_i);
      p1.insert(p1.end(), c1.begin() + de_i, c1.begin() + a_i);
    }
    ici += n;
  }
  if (freq == 0 || p0.empty()) return rien();
  const std::uint32_t canaux = ouverte->canaux.value_or(canaux_vus);
  return ecrire_bloc_pcm(freq, canaux, p0, p1);
}

Resultat<Octets> pcm_plein(const std::string& chemin, std::uint64_t debut, std::uint64_t taille, std::optional<double> de,
                           std::optional<double> a) {
  de = borne(de);
  a = borne(a);
  return cache_pcm_plein().tranche(cle_de(chemin, de, a), debut, taille, [&] { return pcm_plein_fabriquer(chemin, de, a); });
}

}  // namespace ulma
