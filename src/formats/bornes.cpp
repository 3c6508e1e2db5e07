#include "formats/bornes.h"
#include "formats/octets.h"

#include <algorithm>
#include <cstring>

namespace ulma {

namespace {

// Chunks walked on one level; a size patched at the end of a level ends the walk, so a
// file holds at most one patch per level.
constexpr int kBlocsMax = 4096;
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
  for (int n = 0; n < kBlocsMax && p + 8 <= fin; ++n) {
    std::uint8_t e[8];
    if (!x.lire(p, e, sizeof e)) return;
    std::uint64_t m = gros_boutiste ? be32(e + 4) : le32(e + 4);
    const std::uint64_t f = p + 8;
    if (m > fin - f) {
      m = fin - f;
      x.borner(p + 4, m, 4, gros_boutiste);
    }
    if (std::memcmp(e, "ID3 ", 4) == 0 || std::memcmp(e, "id3 ", 4) == 0) id3(x, f, f + m);
    p = f + m + (m & 1u);
  }
}

// RIFF/WAVE, and RF64/BW64 (`rf64`), whose ds64 chunk holds the 64-bit RIFF and data sizes.
void riff(Parcours& x, const std::uint8_t* tete, bool rf64) {
  const std::uint64_t l = x.longueur;
  if (!rf64 && le32(tete + 4) > l - 8) x.borner(4, std::min<std::uint64_t>(l - 8, 0xFFFFFFFFu), 4, false);
  std::uint64_t taille_donnees = 0;  // position of the ds64 data size; 0 without ds64
  std::uint64_t p = 12;
  for (int n = 0; n < kBlocsMax && p + 8 <= l; ++n) {
    std::uint8_t e[8];
    if (!x.lire(p, e, sizeof e)) return;
    std::uint64_t m = le32(e + 4);
    const std::uint64_t f = p + 8;
    const std::uint64_t reste = l - f;
    if (rf64 && std::memcmp(e, "ds64", 4) == 0 && m >= 16 && reste >= 16) {
      std::uint8_t d[16];
      if (!x.lire(f, d, sizeof d)) return;
      if (le64(d) > l - 8) x.borner(f, l - 8, 8, false);
      taille_donnees = f + 8;
    }
    if (rf64 && std::memcmp(e, "data", 4) == 0 && m == 0xFFFFFFFFu && taille_donnees != 0) {
      std::uint8_t d[8];
      if (!x.lire(taille_donnees, d, sizeof d)) return;
      m = le64(d);
      if (m > reste) {
        m = reste;
        x.borner(taille_donnees, m, 8, false);
      }
    } else if (m > reste) {
      m = reste;
      x.borner(p + 4, m, 4, false);
    }
    if (std::memcmp(e, "LIST", 4) == 0 && m >= 4) {
      blocs(x, f + 4, f + m, false);
    } else if (std::memcmp(e, "id3 ", 4) == 0 || std::memcmp(e, "ID3 ", 4) == 0) {
      id3(x, f, f + m);
    }
    p = f + m + (m & 1u);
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
  const std::uint64_t l = x.longueur;
  std::uint64_t p = 8;
  for (int n = 0; n < kBlocsMax && p + 12 <= l; ++n) {
    std::uint8_t e[12];
    if (!x.lire(p, e, sizeof e)) return;
    const std::uint64_t brut = be64(e + 4);
    if (brut > 0x7FFFFFFFFFFFFFFFull) return;
    std::uint64_t m = brut;
    const std::uint64_t f = p + 12;
    if (m > l - f) {
      m = l - f;
      x.borner(p + 4, m, 8, true);
    }
    p = f + m;
  }
}

// FLAC metadata blocks from `p` (the "fLaC" mark): 24-bit sizes after a byte whose top
// bit marks the last block.
void flac(Parcours& x, std::uint64_t p) {
  const std::uint64_t l = x.longueur;
  p += 4;
  for (int n = 0; n < kBlocsMax && p + 4 <= l; ++n) {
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
