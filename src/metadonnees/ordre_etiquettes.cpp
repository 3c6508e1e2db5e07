/*
 * Recovers the order in which a file stores its tag fields by walking the raw bytes, then sorts a
 * family of fields to match. Separate walks for Vorbis comments, APE tags and the MP4 item list
 * each produce a list of keys in stored order, repeats included. `ordonner_champs` turns such a
 * list into ranks. Sizes read from the file are checked against the bytes that remain before a
 * walk moves on, and an empty list leaves the fields as they were.
 */
#include "metadonnees/ordre_etiquettes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "metadonnees/octets.h"

namespace ulma {

namespace {

constexpr std::size_t kClesMax = 4096;   // fields of one family considered
// One counter runs through all the nested searches of `cles_ilst`, so this bounds the whole
// descent, not each level.
constexpr int kAtomesMax = 4096;         // atoms one MP4 walk reads at most
constexpr std::uint64_t kIlstMax = 16u << 20;


// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact whatever the
// locale.
std::string minuscules(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string latin1_utf8(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      s.push_back(static_cast<char>(p[i]));
    } else {
      // Two-byte UTF-8 form: 0xA9 becomes C2 A9.
      s.push_back(static_cast<char>(0xC0 | p[i] >> 6));
      s.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
    }
  }
  return s;
}

// One MP4 atom's header at `position`: its type, where its body starts and ends (within
// `fin`). False when no whole header fits.
struct Atome {
  std::uint8_t type[4];
  std::uint64_t corps, fin;
};
bool lire_atome(FichierInspecte& f, std::uint64_t position, std::uint64_t fin, Atome& a) {
  std::uint8_t t[16];
  if (position + 8 > fin || f.lire_a(position, t, 8) != 8) return false;
  std::uint64_t taille = be32(t);
  std::uint64_t entete = 8;
  // A size of 1 puts the real size in the 8 bytes after the type; a size of 0 runs to the end of
  // the enclosing range.
  if (taille == 1) {
    if (position + 16 > fin || f.lire_a(position + 8, t + 8, 8) != 8) return false;
    taille = be64(t + 8);
    entete = 16;
  } else if (taille == 0) {
    taille = fin - position;
  }
  // An accepted atom spans at least its own header, so a walk that continues at `a.fin` always
  // advances, and it can't run past its parent.
  if (taille < entete || taille > fin - position) return false;
  std::memcpy(a.type, t + 4, 4);
  a.corps = position + entete;
  a.fin = position + taille;
  return true;
}

// The first child of type `type` in [debut, fin).
bool enfant(FichierInspecte& f, std::uint64_t debut, std::uint64_t fin, const char* type, Atome& a, int& lus) {
  for (std::uint64_t p = debut; lus < kAtomesMax && lire_atome(f, p, fin, a); p = a.fin) {
    ++lus;
    if (std::memcmp(a.type, type, 4) == 0) return true;
  }
  return false;
}

// The text of a free-form atom's "mean" or "name" child (a full box: 4 bytes of version
// and flags before it).
std::string texte_enfant(const Octets& corps, const char* type) {
  for (std::size_t p = 0; p + 8 <= corps.size();) {
    const std::uint64_t t = be32(corps.data() + p);
    // Sizes 0 and 1 have no special meaning here: anything under 8 ends the search.
    if (t < 8 || t > corps.size() - p) break;
    if (std::memcmp(corps.data() + p + 4, type, 4) == 0 && t >= 12) {
      // The text starts after 8 bytes of header and 4 of version and flags: a size of 16 leaves 4
      // characters.
      return std::string(reinterpret_cast<const char*>(corps.data() + p + 12), static_cast<std::size_t>(t - 12));
    }
    p += static_cast<std::size_t>(t);
  }
  return {};
}

}  // namespace

std::vector<std::string> cles_commentaire_vorbis(std::span<const std::uint8_t> b) {
  std::vector<std::string> cles;
  if (b.size() < 8) return cles;
  // Computed in 64 bits so that a huge vendor length can't wrap. With a length of 10, the count is
  // at offset 14 and the first entry at 18.
  std::uint64_t p = 4 + static_cast<std::uint64_t>(le32(b.data()));
  if (p + 4 > b.size()) return cles;
  const std::uint32_t compte = le32(b.data() + p);
  p += 4;
  for (std::uint32_t i = 0; i < compte && cles.size() < kClesMax && p + 4 <= b.size(); ++i) {
    const std::uint64_t n = le32(b.data() + p);
    p += 4;
    // An entry cut short ends the walk, but the keys before it are kept.
    if (n > b.size() - p) break;
    const char* e = reinterpret_cast<const char*>(b.data() + p);
    const void* egal = std::memchr(e, '=', static_cast<std::size_t>(n));
    // The key stops at the first '='; an entry without one adds no key.
    if (egal != nullptr) cles.emplace_back(e, static_cast<const char*>(egal) - e);
    p += n;
  }
  return cles;
}

// `debut` is where the "fLaC" marker must stand, which need not be the start of the file.
std::vector<std::string> cles_vorbis_flac(FichierInspecte& f, std::uint64_t debut) {
  std::uint8_t t[4];
  if (f.lire_a(debut, t, 4) != 4 || std::memcmp(t, "fLaC", 4) != 0) return {};
  std::uint64_t p = debut + 4;
  for (int i = 0; i < 256; ++i) {
    if (f.lire_a(p, t, 4) != 4) return {};
    const std::uint32_t taille = static_cast<std::uint32_t>(t[1]) << 16 | t[2] << 8 | t[3];
    // The type is tested before the last-block flag in the top bit, since the comment block may
    // itself be the last.
    if ((t[0] & 0x7F) == 4) {
      const Octets b = lire_bloc(f, p + 4, taille);
      return cles_commentaire_vorbis(b);
    }
    if ((t[0] & 0x80) != 0) return {};
    p += 4 + static_cast<std::uint64_t>(taille);
  }
  return {};
}

std::vector<std::string> cles_ape(FichierInspecte& f) {
  const std::uint64_t n = f.taille();
  std::uint8_t pied[32];
  std::uint64_t position = 0;
  bool trouve = false;
  // The footer is sought at the very end, then 128 bytes earlier, where it lies when an ID3v1 tag
  // follows.
  for (const std::uint64_t recul : {std::uint64_t{32}, std::uint64_t{32 + 128}}) {
    if (n < recul) continue;
    if (f.lire_a(n - recul, pied, 32) == 32 && std::memcmp(pied, "APETAGEX", 8) == 0) {
      position = n - recul;
      trouve = true;
      break;
    }
  }
  std::vector<std::string> cles;
  if (!trouve) return cles;
  const std::uint64_t taille = le32(pied + 12);
  const std::uint32_t compte = le32(pied + 16);
  // The size counts the items and this footer. With 132, the items take 100 bytes and start at
  // `position` - 100, so the check keeps that start from falling below zero.
  if (taille < 32 || taille - 32 > position) return cles;
  const Octets b = lire_bloc(f, position + 32 - taille, taille - 32);
  std::uint64_t p = 0;
  // The strict comparison leaves at least one byte after the 8-byte item header for the key
  // search.
  for (std::uint32_t i = 0; i < compte && cles.size() < kClesMax && p + 8 < b.size(); ++i) {
    const std::uint64_t v = le32(b.data() + p);
    p += 8;
    const auto* debut = b.data() + p;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(debut, 0, b.size() - p));
    if (nul == nullptr) break;
    cles.emplace_back(reinterpret_cast<const char*>(debut), static_cast<std::size_t>(nul - debut));
    p += static_cast<std::uint64_t>(nul - debut) + 1;
    if (v > b.size() - p) break;
    p += v;
  }
  return cles;
}

std::vector<std::string> cles_ilst(FichierInspecte& f) {
  std::vector<std::string> cles;
  int lus = 0;
  Atome moov, udta, meta, ilst;
  // Each search runs inside the atom found just before it, so the order is fixed. The 4 bytes
  // skipped in "meta" are its version and flags.
  if (!enfant(f, 0, f.taille(), "moov", moov, lus) || !enfant(f, moov.corps, moov.fin, "udta", udta, lus) ||
      !enfant(f, udta.corps, udta.fin, "meta", meta, lus) ||
      !enfant(f, meta.corps + 4, meta.fin, "ilst", ilst, lus) || ilst.fin - ilst.corps > kIlstMax) {
    return cles;
  }
  Atome a;
  for (std::uint64_t p = ilst.corps; lus < kAtomesMax && cles.size() < kClesMax && lire_atome(f, p, ilst.fin, a);
       p = a.fin) {
    ++lus;
    if (std::memcmp(a.type, "----", 4) == 0) {
      const Octets corps = lire_bloc(f, a.corps, a.fin - a.corps);
      // A child that is absent leaves its part empty, but both colons remain.
      cles.push_back("----:" + texte_enfant(corps, "mean") + ":" + texte_enfant(corps, "name"));
    } else {
      cles.push_back(latin1_utf8(a.type, 4));
    }
  }
  return cles;
}

void ordonner_champs(FamilleEtiquettes& famille, const std::vector<std::string>& ordre) {
  if (ordre.empty()) return;
  std::map<std::string, std::size_t> rang;
  // `emplace` keeps the first rank of a repeated key: TITLE, ARTIST, title gives title 0 and
  // artist 1.
  for (std::size_t i = 0; i < ordre.size(); ++i) rang.emplace(minuscules(ordre[i]), i);
  const auto rang_de = [&](const Champ& c) {
    const auto it = rang.find(minuscules(c.cle));
    // Keys absent from `ordre` rank after all the others.
    return it == rang.end() ? ordre.size() : it->second;
  };
  // Stability matters: fields of equal rank, such as several values of one key, keep their
  // relative order.
  std::stable_sort(famille.champs.begin(), famille.champs.end(),
                   [&](const Champ& a, const Champ& b) { return rang_de(a) < rang_de(b); });
}

}  // namespace ulma
