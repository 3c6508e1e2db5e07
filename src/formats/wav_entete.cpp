/*
 * Compares the sizes a RIFF/WAVE header declares with the real file length and answers the patches
 * that reconcile them. `wav_reparations` walks the chunks, notes the frame size from "fmt " and
 * decides everything at the first "data" chunk. `appliquer_reparations` later lays those patches
 * over whatever bytes a reader fetches.
 */
#include "formats/wav_entete.h"
#include "formats/octets.h"
#include "formats/parcours_blocs.h"

#include <cstring>

namespace ulma {

namespace {

// True when exactly `n` bytes were read at `position`.
bool lire_exact(FichierLu& f, std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
  auto r = f.lire_a(position, tampon, n);
  return r.ok() && *r == n;
}

bool octet_identifiant(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ' ';
}

}  // namespace

std::optional<Reparation> reparation_riff(std::uint32_t r, std::uint64_t l) {
  // A length of 1044 with a declared 0 gives a patch of 1036 at offset 4. A declared size below
  // the real one is left alone.
  const std::uint64_t t = l < 8 ? 0 : l - 8;
  if (t >= 1 && t <= 0xFFFFFFFFull && (r == 0 || r > t)) {
    return Reparation{4, static_cast<std::uint32_t>(t)};
  }
  return std::nullopt;
}

bool ressemble_bloc(FichierLu& fichier, std::uint64_t position, std::uint64_t reste) {
  std::uint8_t e[8];
  if (!lire_exact(fichier, position, e, 8)) return false;
  for (int i = 0; i < 4; ++i) {
    if (!octet_identifiant(e[i])) return false;
  }
  // `reste` is tested first so that the subtraction cannot wrap; with 20 bytes left, a size up to
  // 12 passes.
  return reste >= 8 && le32(e + 4) <= reste - 8;
}

Resultat<std::vector<Reparation>> wav_reparations(FichierLu& fichier) {
  auto longueur = fichier.longueur();
  if (!longueur.ok()) return longueur.erreur();
  const std::uint64_t l = *longueur;
  std::vector<Reparation> liste;

  std::uint8_t tete[12];
  if (!lire_exact(fichier, 0, tete, 12)) return liste;
  if (std::memcmp(tete, "RIFF", 4) != 0 || std::memcmp(tete + 8, "WAVE", 4) != 0) return liste;
  const std::uint32_t r = le32(tete + 4);

  std::uint16_t alignement = 0;
  ParcoursBlocs w(FamilleBlocs::Riff, 12, l, [&fichier](std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
    auto r = fichier.lire_a(position, tampon, n);
    return r.ok() ? *r : std::size_t{0};
  }, kBlocsReparationMax);
  while (auto b = w.suivant()) {
    const std::uint32_t m = static_cast<std::uint32_t>(b->declare);
    const std::uint64_t f = b->corps;
    if (b->est("fmt ")) {
      if (m >= 16) {
        std::uint8_t fmt[16];
        if (!lire_exact(fichier, f, fmt, 16)) return std::vector<Reparation>{};
        // Bytes per frame, used below to cut the sound at a whole frame.
        alignement = le16(fmt + 12);
      }
    } else if (b->est("data")) {
      const std::uint64_t reste = l < f ? 0 : l - f;
      if (m > 0 && reste >= m) {
        if (auto p = reparation_riff(r, l)) liste.push_back(*p);
        return liste;
      }
      // A zero size is believed when nothing but a real chunk, or under 8 bytes, follows;
      // otherwise the bytes after it are taken as sound.
      if (m == 0 && (reste < 8 || ressemble_bloc(fichier, f, reste))) return liste;
      std::uint64_t taille = reste;
      // With 1003 bytes left and frames of 4, the size becomes 1000. No "fmt " seen means no
      // rounding.
      if (alignement != 0) taille -= taille % alignement;
      if (taille == 0 || taille > 0xFFFFFFFFull) return liste;
      // The size field sits just after the 4-byte identifier.
      liste.push_back(Reparation{b->position + 4, static_cast<std::uint32_t>(taille)});
      if (auto p = reparation_riff(r, l)) liste.push_back(*p);
      return liste;
    }
  }
  return liste;
}

void appliquer_reparations(const std::vector<Reparation>& reparations, std::uint64_t position,
                           std::uint8_t* tampon, std::size_t n) {
  for (const auto& p : reparations) {
    if (p.position >= position + n || p.position + p.octets <= position) continue;
    for (std::uint64_t k = 0; k < p.octets; ++k) {
      const std::uint64_t o = p.position + k;
      // A read may cover part of a patch: for 1000 (E8 03 00 00) at offset 40, a read starting at
      // 41 gets 03 as its first byte.
      if (o >= position && o < position + n) {
        const std::uint64_t rang = p.gros_boutiste ? p.octets - 1 - k : k;
        tampon[o - position] = static_cast<std::uint8_t>(p.valeur >> (8 * rang));
      }
    }
  }
}

}  // namespace ulma
