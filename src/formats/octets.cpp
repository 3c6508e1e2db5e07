/*
 * Serves absolute-position reads by seeking the source and reading until the request is filled,
 * with one cached window in front for small requests. `lire_exact` rests on `lire_a`, which rests
 * on `lire_directement`; each passes errors up. Every fill seeks first, so where the source stood
 * before does not matter.
 */
#include "formats/octets.h"

#include <algorithm>
#include <cstring>

namespace ulma {

Resultat<std::size_t> lire_directement(SourceOctets& source, std::uint64_t position, std::uint8_t* tampon,
                                       std::size_t n) {
  // The seek takes a signed offset; a position beyond its range reads as past the end, 0 bytes.
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return std::size_t{0};
  if (auto a = source.aller(static_cast<std::int64_t>(position), Origine::Debut); !a.ok()) return a.erreur();
  std::size_t lu = 0;
  // A source may return less than asked, so only a read of 0 counts as the end.
  while (lu < n) {
    auto r = source.lire(tampon + lu, n - lu);
    if (!r.ok()) return r.erreur();
    if (*r == 0) break;
    lu += *r;
  }
  return lu;
}

Resultat<std::size_t> LecteurOctets::lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
  if (n > kFenetre) return lire_directement(source_, position, tampon, n);
  if (position < debut_ || position + n > debut_ + fenetre_.size()) {
    // Refill from `position`, unless the window already ends at the end of the source.
    fenetre_.resize(kFenetre);
    auto r = lire_directement(source_, position, fenetre_.data(), kFenetre);
    if (!r.ok()) {
      // The buffer no longer matches `debut_` after a failed refill, so it is emptied.
      fenetre_.clear();
      return r.erreur();
    }
    fenetre_.resize(*r);
    debut_ = position;
  }
  const std::uint64_t decalage = position - debut_;
  const std::size_t dispo = decalage >= fenetre_.size() ? 0 : fenetre_.size() - static_cast<std::size_t>(decalage);
  const std::size_t k = std::min(n, dispo);
  if (k > 0) std::memcpy(tampon, fenetre_.data() + decalage, k);
  return k;
}

Resultat<bool> LecteurOctets::lire_exact(std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
  auto r = lire_a(position, tampon, n);
  if (!r.ok()) return r.erreur();
  return *r == n;
}

Resultat<std::uint64_t> LecteurOctets::longueur() {
  if (!longueur_connue_) {
    auto l = source_.longueur();
    if (!l.ok()) return l.erreur();
    longueur_ = *l;
    longueur_connue_ = true;
  }
  return longueur_;
}

}  // namespace ulma
