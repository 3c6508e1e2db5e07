#include "formats/bornes.h"
#include "formats/octets.h"
#include "formats/parcours_blocs.h"

#include <algorithm>
#include <cstring>

namespace ulma {

namespace {

// ID3v2 tags one after the other at the start of a file.
constexpr int kEtiquettesMax = 16;
constexpr std::uint32_t kTailleId3Max = 0x0FFFFFFF;  // 28 bits, synchsafe

struct Parcours {
  FichierLu& fichier;
  std::uint64_t longueur;
  std::vector<Reparation> liste;

  // True when exactly `n` bytes were read at `position`.
  bool lire(std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
    auto r = fichier.lire_a(position, tampon, n);
    return r.ok() && *r == n;
  }
  void borner(std::uint64_t position, std::uint64_t valeur, std::uint8_t octets, bool gros_boutiste) {
    liste.push_back(Reparation{position, valeur, octets, gros_boutiste});
  }
  // The chunks of [debut, fin). A size patched at the end of a level ends its walk, so a
  // file holds at most one patch per level.
  ParcoursBlocs blocs(FamilleBlocs famille, std::uint64_t debut, std::uint64_t fin) {
    return ParcoursBlocs(famille, debut, fin, [this](std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
      auto r = fichier.lire_a(position, tampon, n);
      return r.ok() ? *r : std::size_t{0};
    });
  }
};

// The ID3v2 tag at `p`, which must end by `fin`: its size is bounded. Answers the tag's
// end, or `p` when there is no tag there.
std::uint64_t id3(Parcours& x, std::uint64_t p, std::uint64_t fin) {
  std::uint8_t h[10];
  if (fin < p || fin - p < 10 || !x.lire(p, h, sizeof h)) return p;
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return p;
  if (((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0) return p;
  std::uint64_t taille = static_cast<std::uint64_t>(h[6]) << 21 | h[7] << 14 | h[8] << 7 | h[9];
  const std::uint64_t pied = (h[3] >= 4 && (h[5] & 0x10) != 0) ? 10 : 0;
  const std::uint64_t reste = fin - p - 10;
  if (taille + pied > reste && taille > 0) {
    taille = std::min<std::uint64_t>(reste > pied ? reste - pied : 0, kTailleId3Max);
    const std::uint64_t s = (taille >> 21 & 0x7F) << 24 | (taille >> 14 & 0x7F) << 16 | (taille >> 7 & 0x7F) << 8 |
                            (taille & 0x7F);
    x.borner(p + 6, s, 4, true);
  }
  return std::min(fin, p + 10 + taille + pied);
}

// Chunks of [p, fin) with 32-bit sizes in the given byte order, each padded to an even
// length: RIFF LIST entries, AIFF chunks. An "ID3 " chunk's tag is bounded by the chunk.
void blocs(Parcours& x, std::uint64_t p, std::uint64_t fin, bool gros_boutiste) {
  ParcoursBlocs w = x.blocs(gros_boutiste ? FamilleBlocs::Iff : FamilleBlocs::Riff, p, fin);
  while (auto b = w.suivant()) {
    if (b->tronque()) x.borner(b->position + 4, b->reste, 4, gros_boutiste);
    if (b->est("ID3 ") || b->est("id3 ")) id3(x, b->corps, b->corps + b->present());
    w.reprendre_a(b->corps + b->present() + (b->present() & 1u));
  }
}

// RIFF/WAVE, and RF64/BW64 (`rf64`), whose ds64 chunk holds the 64-bit RIFF and data sizes.
void riff(Parcours& x, const std::uint8_t* tete, bool rf64) {
  const std::uint64_t l = x.longueur;
  if (!rf64 && le32(tete + 4) > l - 8) x.borner(4, std::min<std::uint64_t>(l - 8, 0xFFFFFFFFu), 4, false);
  std::uint64_t taille_donnees = 0;  // position of the ds64 data size; 0 without ds64
  ParcoursBlocs w = x.blocs(FamilleBlocs::Riff, 12, l);
  while (auto b = w.suivant()) {
    std::uint64_t m = b->declare;
    const std::uint64_t f = b->corps;
    const std::uint64_t reste = b->reste;
    if (rf64 && b->est("ds64") && m >= 16 && reste >= 16) {
      std::uint8_t d[16];
      if (!x.lire(f, d, sizeof d)) return;
      if (le64(d) > l - 8) x.borner(f, l - 8, 8, false);
      taille_donnees = f + 8;
    }
    if (rf64 && b->est("data") && m == 0xFFFFFFFFu && taille_donnees != 0) {
      std::uint8_t d[8];
      if (!x.lire(taille_donnees, d, sizeof d)) return;
      m = le64(d);
      if (m > reste) {
        m = reste;
        x.borner(taille_donnees, m, 8, false);
      }
    } else if (m > reste) {
      m = reste;
      x.borner(b->position + 4, m, 4, false);
    }
    if (b->est("LIST") && m >= 4) {
      blocs(x, f + 4, f + m, false);
    } else if (b->est("id3 ") || b->est("ID3 ")) {
      id3(x, f, f + m);
    }
    w.reprendre_a(f + m + (m & 1u));
  }
}

// AIFF and AIFF-C.
void aiff(Parcours& x, const std::uint8_t* tete) {
  const std::uint64_t l = x.longueur;
  if (be32(tete + 4) > l - 8) x.borner(4, std::min<std::uint64_t>(l - 8, 0xFFFFFFFFu), 4, true);
  blocs(x, 12, l, true);
}

// CAF: signed 64-bit sizes; -1 is a data chunk running to the end of the file.
void caf(Parcours& x) {
  ParcoursBlocs w = x.blocs(FamilleBlocs::Caf, 8, x.longueur);
  while (auto b = w.suivant()) {
    if (b->tronque()) x.borner(b->position + 4, b->reste, 8, true);
    w.reprendre_a(b->corps + b->present());
  }
}

// FLAC metadata blocks from `p` (the "fLaC" mark): 24-bit sizes after a byte whose top
// bit marks the last block.
void flac(Parcours& x, std::uint64_t p) {
  const std::uint64_t l = x.longueur;
  p += 4;
  for (int n = 0; n < kBlocsParcourusMax && p + 4 <= l; ++n) {
    std::uint8_t h[4];
    if (!x.lire(p, h, sizeof h)) return;
    std::uint64_t m = static_cast<std::uint64_t>(h[1]) << 16 | h[2] << 8 | h[3];
    const std::uint64_t f = p + 4;
    if (m > l - f) {
      // Cut inside its header: the block reaches to the end and is no longer marked last,
      // so readers see the header unfinished, as it is.
      m = l - f;
      x.borner(p, static_cast<std::uint64_t>(h[0] & 0x7F) << 24 | m, 4, true);
      return;
    }
    if ((h[0] & 0x80) != 0) return;
    p = f + m;
  }
}

}  // namespace

Resultat<std::vector<Reparation>> bornes_tailles(FichierLu& fichier) {
  auto longueur = fichier.longueur();
  if (!longueur.ok()) return longueur.erreur();
  Parcours x{fichier, *longueur, {}};
  std::uint8_t t[12];
  if (x.longueur < sizeof t || !x.lire(0, t, sizeof t)) return x.liste;
  const bool wave = std::memcmp(t + 8, "WAVE", 4) == 0;
  if (wave && std::memcmp(t, "RIFF", 4) == 0) {
    riff(x, t, false);
  } else if (wave && (std::memcmp(t, "RF64", 4) == 0 || std::memcmp(t, "BW64", 4) == 0)) {
    riff(x, t, true);
  } else if (std::memcmp(t, "FORM", 4) == 0 && (std::memcmp(t + 8, "AIFF", 4) == 0 || std::memcmp(t + 8, "AIFC", 4) == 0)) {
    aiff(x, t);
  } else if (std::memcmp(t, "caff", 4) == 0) {
    caf(x);
  } else {
    std::uint64_t p = 0;
    for (int n = 0; n < kEtiquettesMax; ++n) {
      const std::uint64_t q = id3(x, p, x.longueur);
      if (q == p) break;
      p = q;
    }
    std::uint8_t m[4];
    if (p + 4 <= x.longueur && x.lire(p, m, sizeof m) && std::memcmp(m, "fLaC", 4) == 0) flac(x, p);
  }
  return x.liste;
}

}  // namespace ulma
