/*
 * Steps from header to header inside the walk's bounds, decoding each size by family. `suivant`
 * moves the position through `apres` before returning, so a caller's `reprendre_a` overrides it
 * for the next call.
 */
#include "formats/parcours_blocs.h"

#include <cstring>
#include <limits>

#include "formats/octets.h"

namespace ulma {

bool BlocVu::est(std::string_view nom) const { return nom.size() == 4 && std::memcmp(id, nom.data(), 4) == 0; }

std::optional<BlocVu> ParcoursBlocs::suivant() {
  const std::uint64_t entete = taille_entete();
  // The first test guards the unsigned subtraction: a declared size or `reprendre_a` can put the
  // position past the end.
  if (position_ > fin_ || fin_ - position_ < entete) return std::nullopt;
  if (lus_ >= max_) {
    limite_ = true;
    return std::nullopt;
  }
  std::uint8_t e[12];
  if (lire_(position_, e, entete) != entete) return std::nullopt;
  ++lus_;
  BlocVu b;
  std::memcpy(b.id, e, 4);
  b.position = position_;
  b.corps = position_ + entete;
  b.reste = fin_ - b.corps;
  switch (famille_) {
    case FamilleBlocs::Riff: b.declare = le32(e + 4); break;
    case FamilleBlocs::Iff: b.declare = be32(e + 4); break;
    case FamilleBlocs::Caf: {
      const std::uint64_t brut = be64(e + 4);
      b.jusqu_a_la_fin = brut > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      b.declare = b.jusqu_a_la_fin ? b.reste : brut;
      break;
    }
  }
  position_ = apres(b);
  return b;
}

std::uint64_t ParcoursBlocs::apres(const BlocVu& b) const {
  if (b.jusqu_a_la_fin) return fin_;
  const std::uint64_t bourre = famille_ == FamilleBlocs::Caf ? 0 : (b.declare & 1u);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Compared by subtraction because the sum could wrap. In RIFF, a 5-byte body at 20 puts the next
  // chunk at 26.
  if (b.declare > max - b.corps - bourre) return max;
  return b.corps + b.declare + bourre;
}

}  // namespace ulma
