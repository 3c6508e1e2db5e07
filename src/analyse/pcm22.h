// The analysis sound of a whole file: decoded, its first two channels resampled to
// 22,050 Hz and written as a `BlocPcm`, served to the page whole or in byte slices from a
// single-entry cache (one decode for all the slices of one read).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "commandes/aiguillage.h"
#include "commun/resultat.h"

namespace ulma {

// Longest source accepted, in seconds of its own rate.
inline constexpr std::uint64_t kSecondesPcm22Max = 1500;

// The blob of `chemin`, or the decoder's opening texts, "« {} » dure plus de 25 minutes"
// (refused before decoding when the track declares that length, else as soon as the
// decoded frames pass it) or "Rien à décoder dans « {} »".
Resultat<Octets> pcm22_fabriquer(const std::string& chemin);

// With `debut`: the slice [debut, debut + max(taille, 1)) of the cached blob (a missing
// `taille` counts as 0); the slice that reaches the end drops the cached blob. Without
// `debut`: the whole blob, made afresh and not cached.
Resultat<Octets> moteur_pcm22(const std::string& chemin, std::optional<std::uint64_t> debut,
                              std::optional<std::uint64_t> taille);

std::span<const LigneCommande> commandes_analyse();

}  // namespace ulma
