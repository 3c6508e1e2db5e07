// Chunk walks of the formats whose headers carry data the tag library leaves out.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/parcours_blocs.h"
#include "formats/source.h"
#include "metadonnees/etiquettes.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

// Ceilings on sizes declared by the file, tested before a string of that size is allocated; a
// larger chunk is passed over.
constexpr std::size_t kInfoCafMax = 1u << 20;
constexpr std::size_t kTexteAiffMax = 1u << 16;

// The file through the shared byte source, so that the walks see the sizes every other
// reader sees.
using Fichier = std::unique_ptr<SourceOctets>;

Fichier ouvrir(const std::string& chemin) {
  auto s = ouvrir_fichier(chemin);
  // Any failure to open becomes null, which both entry points treat as a file with nothing to add.
  return s.ok() ? std::move(*s) : nullptr;
}

// True when exactly `n` bytes were read at `position`.
bool lire_a(SourceOctets* f, std::uint64_t position, void* tampon, std::size_t n) {
  // `aller` takes a signed offset, so a larger position would turn negative in the cast.
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  auto p = f->aller(static_cast<std::int64_t>(position), Origine::Debut);
  if (!p.ok() || *p != position) return false;
  std::size_t lu = 0;
  // `lire` may answer fewer bytes than asked, so it is called until `n` are in. Reaching the end
  // first is a failure, and the buffer may then be partly filled.
  while (lu < n) {
    auto r = f->lire(static_cast<std::uint8_t*>(tampon) + lu, n - lu);
    if (!r.ok() || *r == 0) return false;
    lu += *r;
  }
  return true;
}

// The chunks of `f` from `debut` to its end.
ParcoursBlocs blocs_de(SourceOctets* f, FamilleBlocs famille, std::uint64_t debut) {
  auto l = f->longueur();
  // An unknown length counts as 0, which leaves the walk no range to cover. The callback keeps the
  // bare pointer `f`, so the source must outlive the walk.
  return ParcoursBlocs(famille, debut, l.ok() ? *l : 0, [f](std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
    return lire_a(f, position, tampon, n) ? n : std::size_t{0};
  }, kBlocsFicheMax);
}

// Reads flags at offset 0, root note at 4 and tempo at 20. The tempo counts only when bit 0 is
// clear, the note only when bit 1 is set, and neither replaces a value the record already has.
void bloc_acid(SourceOctets* f, std::uint64_t donnees, Fiche& fiche) {
  std::uint8_t a[24];
  if (!lire_a(f, donnees, a, sizeof a)) return;
  const std::uint32_t drapeaux = le32(a);
  const std::uint16_t racine = le16(a + 4);
  float tempo;
  std::memcpy(&tempo, a + 20, 4);
  if ((drapeaux & 1u) == 0 && std::isfinite(tempo) && !fiche.bpm) {
    char t[64];
    // A tempo of 120 becomes "120.000000" and goes through `bpm_dans_texte`, as the CAF tempo
    // does. The largest float needs 46 characters, so 64 are enough.
    std::snprintf(t, sizeof t, "%.6f", static_cast<double>(tempo));
    fiche.bpm = bpm_dans_texte(t);
  }
  // The octave is dropped: notes 60 and 72 both give index 0.
  if ((drapeaux & 2u) != 0 && racine < 128 && !fiche.tonalite) fiche.tonalite = std::string(NOMS_NOTES[racine % 12]);
}

void bloc_bext(SourceOctets* f, std::uint64_t donnees, Fiche& fiche) {
  std::uint8_t b[330];
  if (!lire_a(f, donnees, b, sizeof b)) return;
  // The description fills 256 bytes from the start. It only fills an empty comment, but always
  // replaces `fiche.description`.
  if (auto d = texte_nettoye(b, 256)) {
    if (!fiche.commentaire) fiche.commentaire = d;
    fiche.description = d;
  }
  if (!fiche.annee) {
    // The date is 10 bytes at offset 320, which is why 330 bytes are read.
    if (auto date = texte_nettoye(b + 320, 10)) fiche.annee = annee_dans_texte(*date);
  }
}

void riff(SourceOctets* f, Fiche& fiche) {
  ParcoursBlocs w = blocs_de(f, FamilleBlocs::Riff, 12);
  while (auto b = w.suivant()) {
    // The minimum sizes match the fixed reads of the two functions, so neither reads past its
    // chunk into the next.
    if (b->est("acid") && b->declare >= 24) bloc_acid(f, b->corps, fiche);
    if (b->est("bext") && b->declare >= 330) bloc_bext(f, b->corps, fiche);
  }
}

void info_caf(const std::string& donnees, Fiche& f) {
  std::vector<std::string> textes;
  // Skips the 4-byte entry count, which is not used: the texts are split on zero bytes up to the
  // end of the chunk.
  std::size_t i = 4;
  while (i < donnees.size()) {
    const auto fin = donnees.find('\0', i);
    // A last text without its zero byte runs to the end of the data.
    const std::size_t j = fin == std::string::npos ? donnees.size() : fin;
    textes.push_back(utf8_remplace(std::string_view(donnees).substr(i, j - i)));
    i = j + 1;
  }
  // Texts go in pairs, key then value: "title", "Sun", "genre" sets the title and ignores the lone
  // "genre".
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
  ParcoursBlocs w = blocs_de(f, FamilleBlocs::Caf, 8);
  while (auto b = w.suivant()) {
    // A chunk that runs to the end of the file has nothing after it.
    if (b->jusqu_a_la_fin) return;
    if (b->est("info") && b->declare >= 4 && b->declare <= kInfoCafMax) {
      std::string d(static_cast<std::size_t>(b->declare), '\0');
      if (lire_a(f, b->corps, d.data(), d.size())) info_caf(d, fiche);
      // Only the first "info" chunk of acceptable size is used, whether or not its read succeeded.
      return;
    }
  }
}

}  // namespace

void parcourir_blocs(const std::string& chemin, Fiche& fiche) {
  Fichier f = ouvrir(chemin);
  if (!f) return;
  std::uint8_t t[12];
  // 12 bytes are asked for whatever the format, so a shorter file adds nothing, even one starting
  // with "caff".
  if (!lire_a(f.get(), 0, t, sizeof t)) return;
  if (std::memcmp(t, "RIFF", 4) == 0 && std::memcmp(t + 8, "WAVE", 4) == 0) {
    riff(f.get(), fiche);
  } else if (std::memcmp(t, "caff", 4) == 0) {
    caf(f.get(), fiche);
  }
}

// Answers one entry per text chunk, in file order, without merging: two "ANNO" chunks give two
// COMMENT entries. A file that is not AIFF or AIFC gives an empty tag.
Etiquette etiquette_textes_aiff(const std::string& chemin) {
  Etiquette e;
  Fichier f = ouvrir(chemin);
  if (!f) return e;
  std::uint8_t t[12];
  if (!lire_a(f.get(), 0, t, sizeof t)) return e;
  if (std::memcmp(t, "FORM", 4) != 0 || (std::memcmp(t + 8, "AIFF", 4) != 0 && std::memcmp(t + 8, "AIFC", 4) != 0)) {
    return e;
  }
  ParcoursBlocs w = blocs_de(f.get(), FamilleBlocs::Iff, 12);
  while (auto b = w.suivant()) {
    const std::uint64_t taille = b->declare;
    const char* cle = nullptr;
    if (b->est("NAME")) cle = "TITLE";
    else if (b->est("AUTH")) cle = "ARTIST";
    else if (b->est("ANNO")) cle = "COMMENT";
    else if (b->est("(c) ")) cle = "COPYRIGHT";
    if (cle != nullptr && taille > 0 && taille <= kTexteAiffMax) {
      std::string d(static_cast<std::size_t>(taille), '\0');
      if (lire_a(f.get(), b->corps, d.data(), d.size())) {
        // Cuts the text at its first zero byte, so padding does not end up in the tag.
        const auto zero = d.find('\0');
        if (zero != std::string::npos) d.resize(zero);
        e.push_back({cle, {}, utf8_remplace(d)});
      }
    }
  }
  return e;
}

}  // namespace ulma
