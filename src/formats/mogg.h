// Multitrack Ogg files (MOGG). Private to the formats subsystem.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "formats/lecteur.h"

namespace ulma {

// The (left, right) gains of channel `k` of `n`: a mono file on both sides at full gain;
// the last channel of an odd count on both at 0.70710677; otherwise even channels left,
// odd channels right.
std::pair<float, float> mogg_gains(std::uint32_t k, std::uint32_t n);

// The plane of the decoded blocks that holds stem `k` (channel `k` of the file) of `n`.
std::uint32_t mogg_plan_decode(std::uint32_t k, std::uint32_t n);

// The header's version as the first 32-bit little-endian value: 10 to 16.
bool tete_mogg(std::span<const std::uint8_t> tete);

// Refusals are final: "MOGG abîmé : en-tête incohérent", "MOGG chiffré (version 0x0b) :
// Ulma ne lit que les MOGG non chiffrés", "MOGG sans piste Vorbis", "MOGG abîmé : {}". A
// marker that does not start a MOGG hands the file to the library's readers.
OuvertureLecteur mogg_ouvrir(ContexteOuverture& c);

}  // namespace ulma
