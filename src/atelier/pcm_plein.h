// A track's samples at the file's own rate as a `BlocPcm` (analyse/bloc_pcm.h), whole or
// a range of it, served to the page in byte slices from a single-entry cache: one decode
// for all the slices of one read, freed after the last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commandes/requete.h"
#include "commun/resultat.h"

namespace ulma {

// The most frames a plane may hold: the blob stays under 480 MiB.
inline constexpr std::uint64_t kImagesPcmPleinMax = 125'829'116;

// The blob of [de, a) seconds of `chemin` (each bound counts only when finite and above
// 0), decoded from the file's start without resampling, its rate the first packet's.
// The decoder's opening texts, "« {} » est trop long pour être exporté en vidéo" or
// "Rien à décoder dans « {} »".
Resultat<Octets> pcm_plein_fabriquer(const std::string& chemin, std::optional<double> de, std::optional<double> a);

// Bytes [debut, debut + max(taille, 1)) of that blob, cut at its end; the slice that
// reaches the end drops the cached blob.
Resultat<Octets> pcm_plein(const std::string& chemin, std::uint64_t debut, std::uint64_t taille, std::optional<double> de,
                           std::optional<double> a);

}  // namespace ulma
