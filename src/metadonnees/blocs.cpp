// Chunk walks of the formats whose headers carry data the tag library leaves out.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/source.h"
#include "metadonnees/etiquettes.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

constexpr int kBlocsParcourus = 256;
constexpr std::size_t kInfoCafMax = 1u << 20;
constexpr std::size_t kTexteAiffMax = 1u << 16;

// The file through the shared byte source, so that the walks see the sizes every other
// reader sees.
using Fichier = std::unique_ptr<SourceOctets>;

Fichier ouvrir(const std::string& chemin) {
  auto s = ouvrir_fichier(chemin);
  return s.ok() ? std::move(*s) : nullptr;
}

// True when exactly `n` bytes were read at `position`.
bool lire_a(SourceOctets* f, std::uint64_t position, void* tampon, std::size_t n) {
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  auto p = f->aller(static_cast<std::int64_t>(position), Origine::Debut);
  if (!p.ok() || *p != position) return false;
  std::size_t lu = 0;
  while (lu < n) {
    auto r = f->lire(static_cast<std::uint8_t*>(tampon) + lu, n - lu);
    if (!r.ok() || *r == 0) return false;
    lu += *r;
  }
  return true;
}

void bloc_acid(SourceOctets* f, std::uint64_t donnees, Fiche& fiche) {
  std::uint8_t a[24];
  if (!lire_a(f, donnees, a, sizeof a)) return;
  const std::uint32_t drapeaux = le32(a);
  const std::uint16_t racine = le16(a + 4);
  float tempo;
  std::memcpy(&tempo, a + 20, 4);
  if ((drapeaux & 1u) == 0 && std::isfinite(tempo) && !fiche.bpm) {
    char t[64];
    std::snprintf(t, sizeof t, "%.6f", static_cast<double>(tempo));
    fiche.bpm = bpm_dans_texte(t);
  }
  if ((drapeaux & 2u) != 0 && racine < 128 && !fiche.tonalite) fiche.tonalite = std::string(NOMS_NOTES[racine % 12]);
}

void bloc_bext(SourceOctets* f, std::uint64_t donnees, Fiche& fiche) {
  std::uint8_t b[330];
  if (!lire_a(f, donnees, b, sizeof b)) return;
  if (auto d = texte_nettoye(b, 256)) {
    if (!fiche.commentaire) fiche.commentaire = d;
    fiche.description = d;
  }
  if (!fiche.annee) {
    if (auto date = texte_nettoye(b + 320, 10)) fiche.annee = annee_dans_texte(*date);
  }
}

void riff(SourceOctets* f, Fiche& fiche) {
  std::uint64_t position = 12;
  for (int n = 0; n < kBlocsParcourus; ++n) {
    std::uint8_t e[8];
    if (!lire_a(f, position, e, sizeof e)) return;
    const std::uint32_t taille = le32(e + 4);
    if (std::memcmp(e, "acid", 4) == 0 && taille >= 24) bloc_acid(f, position + 8, fiche);
    if (std::memcmp(e, "bext", 4) == 0 && taille >= 330) bloc_bext(f, position + 8, fiche);
    position += 8 + static_cast<std::uint64_t>(taille) + (taille & 1u);
  }
}

void info_caf(const std::string& donnees, Fiche& f) {
  std::vector<std::string> textes;
  std::size_t i = 4;
  while (i < donnees.size()) {
    const auto fin = donnees.find('\0', i);
    const std::size_t j = fin == std::string::npos ? donnees.size() : fin;
    textes.push_back(utf8_remplace(std::string_view(donnees).substr(i, j - i)));
    i = j + 1;
  }
  for (std::size_t k = 0; k + 1 < textes.size(); k += 2) {
    std::string cle = textes[k];
    for (char& c : cle) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string& v = textes[k + 1];
    if (cle == "title" && !f.titre) f.titre = texte_non_vide(v);
    else if (cle == "artist" && !f.artiste) f.artiste = texte_non_vide(v);
    else if (cle == "album" && !f.album) f.album = texte_non_vide(v);
    else if ((cle == "year" || cle == "date" || cle == "recorded date") && !f.annee) f.annee = annee_dans_texte(v);
    else if (cle == "genre" && !f.genre) f.genre = genre_id3_option(texte_non_vide(v));
    else if (cle == "tempo" && !f.bpm) f.bpm = bpm_dans_texte(v);
    else if ((cle == "comment" || cle == "comments") && !f.commentaire) f.commentaire = texte_non_vide(v);
    else if (cle == "key signature" && !f.tonalite) f.tonalite = texte_non_vide(v);
  }
}

void caf(SourceOctets* f, Fiche& fiche) {
  std::uint64_t position = 8;
  for (int n = 0; n < kBlocsParcourus; ++n) {
    std::uint8_t e[12];
    if (!lire_a(f, position, e, sizeof e)) return;
    const auto taille = static_cast<std::int64_t>(be64(e + 4));
    if (taille < 0) return;
    if (std::memcmp(e, "info", 4) == 0 && taille >= 4 && static_cast<std::uint64_t>(taille) <= kInfoCafMax) {
      std::string d(static_cast<std::size_t>(taille), '\0');
      if (lire_a(f, position + 12, d.data(), d.size())) info_caf(d, fiche);
      return;
    }
    position += 12 + static_cast<std::uint64_t>(taille);
  }
}

}  // namespace

void parcourir_blocs(const std::string& chemin, Fiche& fiche) {
  Fichier f = ouvrir(chemin);
  if (!f) return;
  std::uint8_t t[12];
  if (!lire_a(f.get(), 0, t, sizeof t)) return;
  if (std::memcmp(t, "RIFF", 4) == 0 && std::memcmp(t + 8, "WAVE", 4) == 0) {
    riff(f.get(), fiche);
  } else if (std::memcmp(t, "caff", 4) == 0) {
    caf(f.get(), fiche);
  }
}

Etiquette etiquette_textes_aiff(const std::string& chemin) {
  Etiquette e;
  Fichier f = ouvrir(chemin);
  if (!f) return e;
  std::uint8_t t[12];
  if (!lire_a(f.get(), 0, t, sizeof t)) return e;
  if (std::memcmp(t, "FORM", 4) != 0 || (std::memcmp(t + 8, "AIFF", 4) != 0 && std::memcmp(t + 8, "AIFC", 4) != 0)) {
    return e;
  }
  std::uint64_t position = 12;
  for (int n = 0; n < kBlocsParcourus; ++n) {
    std::uint8_t h[8];
    if (!lire_a(f.get(), position, h, sizeof h)) break;
    const std::uint32_t taille = be32(h + 4);
    const char* cle = nullptr;
    if (std::memcmp(h, "NAME", 4) == 0) cle = "TITLE";
    else if (std::memcmp(h, "AUTH", 4) == 0) cle = "ARTIST";
    else if (std::memcmp(h, "ANNO", 4) == 0) cle = "COMMENT";
    else if (std::memcmp(h, "(c) ", 4) == 0) cle = "COPYRIGHT";
    if (cle != nullptr && taille > 0 && taille <= kTexteAiffMax) {
      std::string d(taille, '\0');
      if (lire_a(f.get(), position + 8, d.data(), d.size())) {
        const auto zero = d.find('\0');
        if (zero != std::string::npos) d.resize(zero);
        e.push_back({cle, {}, utf8_remplace(d)});
      }
    }
    position += 8 + static_cast<std::uint64_t>(taille) + (taille & 1u);
  }
  return e;
}

}  // namespace ulma
