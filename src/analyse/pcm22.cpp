/*
 * Decodes a file block by block, feeds two planes to a resampler and packs the result as a blob.
 * The command turns the page's arguments into a disk path, then asks either for a fresh whole blob
 * or for a slice through the process-wide cache. The cache calls the same decoding routine on a
 * miss, so both ways give the same layout and the same errors.
 */
#include "analyse/pcm22.h"

#include <algorithm>

#include "analyse/bloc_pcm.h"
#include "analyse/reechantillonneur.h"
#include "commun/chemins.h"
#include "extraction/plage.h"
#include "formats/decodage.h"

namespace ulma {

namespace {

Erreur trop_long(const std::string& chemin) {
  return erreur("« " + nom_fichier(chemin) + " » dure plus de 25 minutes");
}

// Built on first use and shared by every call, so successive slice requests find the blob left by
// the one before.
CacheBloc& cache_pcm22() {
  static CacheBloc cache;
  return cache;
}

}  // namespace

Resultat<Octets> pcm22_fabriquer(const std::string& chemin) {
  auto ouverte = ouvrir_decodeur(chemin);
  if (!ouverte.ok()) return std::move(ouverte).prendre_erreur();
  PisteAudio& piste = *ouverte->piste;
  // A track that declares more than 25 minutes is refused before anything is decoded.
  if (ouverte->freq > 0 && piste.images_declarees() > static_cast<std::uint64_t>(ouverte->freq) * kSecondesPcm22Max)
    return trop_long(chemin);
  // Left empty until the first usable block, whose rate, not the declared one, sets the resampling
  // step.
  std::optional<ReechantillonneurPcm22> r;
  std::uint32_t freq = 0, canaux_vus = 0;
  BlocAudio bloc;
  while (true) {
    auto lu = piste.decoder(bloc);
    // A decoder fault ends the sound there; what came before is kept.
    if (!lu.ok() || *lu == PisteAudio::Lu::Fin) break;
    const std::size_t n = bloc.images();
    if (n == 0 || bloc.freq == 0 || bloc.plans.empty()) continue;
    if (!r) {
      freq = bloc.freq;
      r.emplace(freq);
      // The declared frame count helps size the output only if it is counted at the rate really
      // decoded.
      if (ouverte->freq == freq) r->reserver(piste.images_declarees());
    } else if (bloc.freq != freq) {
      // One resampler serves one rate, so a change of rate ends the sound and keeps what came
      // before.
      break;
    }
    canaux_vus = std::max<std::uint32_t>(canaux_vus, static_cast<std::uint32_t>(bloc.plans.size()));
    const auto& p0 = bloc.plans[0];
    // A mono source feeds its single plane twice; planes past the second are ignored.
    const auto& p1 = bloc.plans.size() > 1 ? bloc.plans[1] : bloc.plans[0];
    r->nourrir(p0, p1);
    // Catches tracks that declare no length or too short a one. At 44,100 Hz the limit is
    // 66,150,000 frames, and exactly that many still pass.
    if (r->entrees() > static_cast<std::uint64_t>(freq) * kSecondesPcm22Max) return trop_long(chemin);
  }
  const auto rien = [&] { return erreur("Rien à décoder dans « " + nom_fichier(chemin) + " »"); };
  if (!r) return rien();
  // Feeding holds back outputs whose taps reach past the input so far; this releases them, so it
  // must precede the count and the write.
  r->finir();
  if (r->sorties() == 0) return rien();
  const std::uint32_t canaux = ouverte->canaux.value_or(canaux_vus);
  return ecrire_bloc_pcm(kFreqAnalyse, canaux, r->sortie0(), r->sortie1());
}

Resultat<Octets> moteur_pcm22(const std::string& chemin, std::optional<std::uint64_t> debut,
                              std::optional<std::uint64_t> taille) {
  if (!debut) return pcm22_fabriquer(chemin);
  return cache_pcm22().tranche(chemin, *debut, taille.value_or(0), [&] { return pcm22_fabriquer(chemin); });
}

namespace {

Reponse commande_pcm22(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.texte("chemin"), a.u64_option("debut"), a.u64_option("taille"),
              [](const std::string& c, std::optional<std::uint64_t> debut, std::optional<std::uint64_t> taille) {
                auto r = moteur_pcm22(chemin_sur_disque(c), debut, taille);
                if (!r.ok()) return Reponse::echec(r.erreur().message);
                return Reponse::binaire(std::move(*r));
              });
}

constexpr LigneCommande kLignesAnalyse[] = {
    {"moteur_pcm22", Mode::Bloquant, commande_pcm22},
};
static_assert(lignes_conformes(kLignesAnalyse), "the analysis rows name commands of the table with their modes");

}  // namespace

std::span<const LigneCommande> commandes_analyse() { return kLignesAnalyse; }

}  // namespace ulma
