// The WAV header repair and the bounds of declared sizes over arbitrary bytes: the scans
// never read out of bounds, end, and every patch lies inside the file; a bound never
// makes a size larger than the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/bornes.h"
#include "formats/wav_entete.h"

namespace {

class Memoire : public ulma::FichierLu {
 public:
  Memoire(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  ulma::Resultat<std::size_t> lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) override {
    if (position >= n_) return std::size_t{0};
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, n_ - position));
    std::memcpy(tampon, d_ + position, k);
    return k;
  }
  ulma::Resultat<std::uint64_t> longueur() override { return static_cast<std::uint64_t>(n_); }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  Memoire m(donnees, taille);
  auto r = ulma::wav_reparations(m);
  if (!r.ok()) return 0;
  if (r->size() > 2) __builtin_trap();
  for (const auto& p : *r) {
    if (p.position + 4 > taille) __builtin_trap();
  }
  std::uint8_t copie[64];
  const std::size_t n = std::min<std::size_t>(taille, sizeof copie);
  std::memcpy(copie, donnees, n);
  ulma::appliquer_reparations(*r, 0, copie, n);

  auto b = ulma::bornes_tailles(m);
  if (!b.ok()) return 0;
  for (const auto& p : *b) {
    if (p.octets < 1 || p.octets > 8 || p.position + p.octets > taille) __builtin_trap();
    if (p.octets < 8 && p.valeur >> (8 * p.octets) != 0) __builtin_trap();
    std::uint64_t avant = 0;
    for (std::uint64_t k = 0; k < p.octets; ++k) {
      const std::uint64_t rang = p.gros_boutiste ? p.octets - 1 - k : k;
      avant |= static_cast<std::uint64_t>(donnees[p.position + k]) << (8 * rang);
    }
    if (p.valeur >= avant) __builtin_trap();
  }
  ulma::appliquer_reparations(*b, 0, copie, n);
  return 0;
}
