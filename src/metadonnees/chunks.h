// The passes of the inspection report over a file's bytes: bounded reads, the chunk walks
// of RIFF-family, AIFF/AIFC and CAF files, the decoders of their descriptive chunks, the
// display texts of chunk contents, and the tag pass. Private to the metadata service (and
// its tests and fuzz targets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/parcours_blocs.h"
#include "metadonnees/fiche_detaillee.h"

namespace ulma {

inline constexpr std::size_t kLectureMax = 4u << 20;  // bytes of one chunk body read
inline constexpr int kBlocsMax = kBlocsParcourusMax;   // chunks of one walk
inline constexpr std::size_t kMarqueursMax = 10000;    // cue points, loops, AIFF markers

// An open file and its size, read at absolute positions. Not shared between threads.
class FichierInspecte {
 public:
  virtual ~FichierInspecte() = default;
  virtual std::uint64_t taille() const = 0;
  // Up to `n` bytes at `position`; fewer at the end of the file or on a read error.
  virtual std::size_t lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) = 0;
};

// A file in memory (tests, fuzz targets). The bytes must outlive it.
class FichierMemoire final : public FichierInspecte {
 public:
  FichierMemoire(const std::uint8_t* octets, std::size_t n) : octets_(octets), n_(n) {}
  std::uint64_t taille() const override { return n_; }
  std::size_t lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) override;

 private:
  const std::uint8_t* octets_;
  std::size_t n_;
};

using Octets = std::vector<std::uint8_t>;

// The chunks of `f` from `debut` to its end; `f` outlives the walk.
inline ParcoursBlocs blocs_de(FichierInspecte& f, FamilleBlocs famille, std::uint64_t debut) {
  return ParcoursBlocs(famille, debut, f.taille(),
                       [&f](std::uint64_t position, std::uint8_t* tampon, std::size_t n) { return f.lire_a(position, tampon, n); });
}

// min(declared, size − offset, 4 MiB) bytes from `offset`, fewer when a read falls short;
// empty at or past the end.
Octets lire_bloc(FichierInspecte& f, std::uint64_t offset, std::uint64_t declare);

// Bytes 32..126 as they stand, others as "\xHH"; trailing blanks removed.
std::string nom_de_bloc(const std::uint8_t id[4]);

void marquer_tronque(FicheDetaillee& r, std::string bloc, std::uint64_t attendu, std::uint64_t present);

// The RIFF INFO fields a RIFF-family walk collected: (key, value).
using ChampsInfo = std::vector<std::pair<std::string, std::string>>;

// `tete`: the file's first four bytes ("RIFF", "RF64" or "BW64").
ChampsInfo parcourir_riff(FichierInspecte& f, const std::uint8_t tete[4], FicheDetaillee& r);

struct CartesCue {
  std::map<std::uint32_t, std::string> etiquettes;
  std::map<std::uint32_t, std::string> notes;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::optional<std::string>>> textes;  // (length, text)
};
// The sub-chunks of an "adtl" list, after its type.
void parcourir_sous_blocs(const std::uint8_t* octets, std::size_t n, CartesCue& cartes);

void parcourir_aiff(FichierInspecte& f, FicheDetaillee& r);
void parcourir_caf(FichierInspecte& f, FicheDetaillee& r);

// The descriptive WAVE chunks, given the bytes read from one body. Never fail.
void lire_bext(const Octets& b, FicheDetaillee& r);
void lire_acid(const Octets& b, FicheDetaillee& r);
void lire_smpl(const Octets& b, FicheDetaillee& r);
void lire_inst(const Octets& b, FicheDetaillee& r);

// Display texts.
// UTF-8 with invalid sequences replaced, trailing U+0000 removed, CR LF and CR as LF,
// trimmed; null when empty.
std::optional<std::string> normaliser_fins_de_ligne(std::string_view octets);
// One entry of `xml`, re-indented two blanks a level; "texte_coupe" past 4 MiB.
void nettoyer_xml(FicheDetaillee& r, const std::string& nom, const Octets& lu, std::uint64_t declare);
// Printable UTF-8 as it stands; else hexadecimal up to 64 bytes, "<n o>" beyond.
std::string texte_trame_id3(std::string_view octets);

// The tag pass: families appended to `etiquettes`, codec name, channel mode and stream
// properties merged where still null. Answers whether the tags were read.
// `f` is the same file, for the text chunks the tag reader leaves out.
// `refus`: the tag reader's reading of the file, once its type is detected, is taken as
// refused. For the tests: the tag library's WAV reader refuses no damaged file.
bool passe_etiquettes(const std::string& chemin, FichierInspecte& f, FicheDetaillee& r, bool refus = false);

// The generic name of a tag reader's property key (TITLE, ARTIST...), or none.
std::optional<std::string> nom_generique(std::string_view propriete);
// The standard name of a raw key of the decoding library's tags, in any ASCII case, or none.
std::optional<std::string> nom_standard(std::string_view cle);

}  // namespace ulma
