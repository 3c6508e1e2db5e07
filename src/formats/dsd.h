// DSD files (DSF and DSDIFF) and their conversion to PCM: a Kaiser-windowed low-pass
// filter applied through byte look-up tables, decimating in the same step, to 88,200 Hz
// (44.1 kHz family) or 96,000 Hz (48 kHz family). Private to the formats subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/lecteur.h"

namespace ulma {

// One filter for a (DSD rate, band edge) pair: G tables of 256 single-precision sums, one
// per group of 8 taps (tap 8t + k meets bit k of the byte), one after the other (entry v
// of table t at 256 t + v). Immutable once built.
struct FiltreDsd {
  std::uint32_t frequence = 0;
  std::uint32_t bord = 0;
  std::size_t taps = 0;  // N, a multiple of 8
  std::size_t groupes = 0;  // G = N / 8
  std::vector<float> tables;  // G × 256
};

// The shared filter of the pair, built on first use and kept for the process (the cache
// is guarded by its own lock; the filters are read without one).
std::shared_ptr<const FiltreDsd> dsd_filtre(std::uint32_t frequence, std::uint32_t bord);

// The output rate of an accepted DSD rate, or 0 when the rate is not one of the family's
// powers of two of at least 32 times the output rate.
std::uint32_t dsd_frequence_rendu(std::uint32_t frequence);

// Converts `images` output frames of each of `canaux` channels: `octets[u]` holds G
// history bytes then `c` bytes per frame (most significant bit first); writes `images`
// samples to `sorties[u]`. Frame j of a channel is the single-precision sum, in groups of
// eight tables taken in order (each group summed as a balanced tree: (t0+t1)+(t2+t3), …),
// then the tables left over one by one, of table t at byte G - 1 + c (j + 1) - t.
void dsd_convertir(const FiltreDsd& f, const std::uint8_t* const* octets, std::size_t canaux, std::size_t c,
                   std::size_t images, float* const* sorties);

// The registry's DSF and DSDIFF reader. Refusals are final ("Pas un fichier DSD", "DFF
// abîmé : pas de forme DSD", "DFF compressé en DST : Ulma ne lit que le DSD non
// compressé", "DFF abîmé : fréquence, canaux ou son introuvables", "DSF abîmé : bloc fmt
// introuvable", "DSF compressé : non lisible", "DSF abîmé : en-tête incohérent",
// "Fréquence DSD non prévue : {} Hz").
OuvertureLecteur dsd_ouvrir(ContexteOuverture& c);

}  // namespace ulma
