// Bounded reads and the walk of RIFF, RF64 and BW64 WAVE files.
#include <algorithm>
#include <cstring>
#include <map>

#include "metadonnees/chunks.h"
#include "metadonnees/fiche.h"
#include "metadonnees/octets.h"

namespace ulma {

// Copies what lies between the position and the end, so a read can come back short: with 10 bytes
// held, asking for 8 at position 6 gives 4. The test for the end comes first because n_ - position
// would wrap around past it.
std::size_t FichierMemoire::lire_a(std::uint64_t position, std::uint8_t* tampon, std::size_t n) {
  if (position >= n_) return 0;
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, n_ - position));
  std::memcpy(tampon, octets_ + position, k);
  return k;
}

// The size of the result is the number of bytes really read, which may be less than `declare`: it
// is bounded by the end of the file and by kLectureMax. Callers must therefore test size() before
// reading a field. An offset at or past the end gives an empty block.
Octets lire_bloc(FichierInspecte& f, std::uint64_t offset, std::uint64_t declare) {
  const std::uint64_t taille = f.taille();
  if (offset >= taille) return {};
  const std::uint64_t n = std::min({declare, taille - offset, static_cast<std::uint64_t>(kLectureMax)});
  Octets b(static_cast<std::size_t>(n));
  // A read that comes back short shrinks the buffer, so no zero filler passes for file content.
  b.resize(n == 0 ? 0 : f.lire_a(offset, b.data(), b.size()));
  return b;
}

// Makes an id printable: bytes outside 32 to 126 become "\x" and two hex digits, then trailing
// blanks go. "fmt " is shown as "fmt", and an id of four blanks as an empty string.
std::string nom_de_bloc(const std::uint8_t id[4]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = id[i];
    if (c >= 32 && c <= 126) {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

void marquer_tronque(FicheDetaillee& r, std::string bloc, std::uint64_t attendu, std::uint64_t present) {
  r.avertissements.push_back({"tronque", std::move(bloc), attendu, present, std::nullopt});
}

namespace {

struct CodecWave {
  std::uint16_t code;
  const char* codec;
  // Null for the codecs without a short code. parcourir_riff derives the frame count from the data
  // size only when this is set, that is for PCM and float, where one block is one frame.
  const char* code_court;
};
constexpr CodecWave kCodecsWave[] = {
    {1, "PCM", "pcm"},          {2, "MS ADPCM", nullptr}, {3, "IEEE float", "float"}, {6, "A-law", nullptr},
    {7, "µ-law", nullptr},      {17, "IMA ADPCM", nullptr}, {49, "GSM 6.10", nullptr}, {80, "MPEG", nullptr},
    {85, "MPEG-1 Layer III", nullptr}, {255, "AAC", nullptr}, {353, "WMA", nullptr}, {354, "WMA", nullptr},
    {355, "WMA", nullptr},      {5648, "AAC", nullptr},   {61868, "FLAC", nullptr},
};

// The index is the bit number in the channel mask, so the order must not change.
constexpr const char* kNomsHautParleurs[18] = {"FL",  "FR",  "FC",  "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                               "SL",  "SR",  "TC",  "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

// Bit 0 comes first: the mask 0x3F gives "FL FR FC LFE BL BR". Bits from 18 up have no name and
// are passed over, so the result can be empty even for a non-zero mask.
std::string positions_haut_parleurs(std::uint32_t masque) {
  std::string s;
  for (int i = 0; i < 18; ++i) {
    if ((masque >> i) & 1u) {
      if (!s.empty()) s += ' ';
      s += kNomsHautParleurs[i];
    }
  }
  return s;
}

void codec_wave(std::uint16_t code, bool extensible, Technique& t) {
  std::string nom;
  std::optional<std::string> court;
  const auto it = std::find_if(std::begin(kCodecsWave), std::end(kCodecsWave), [&](const CodecWave& c) { return c.code == code; });
  if (it != std::end(kCodecsWave)) {
    nom = it->codec;
    if (it->code_court) court = it->code_court;
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    nom = "0x";
    // Takes the four hex digits from the highest down, leading zeros kept: 0x0123 is shown as
    // "0x0123".
    for (int k = 12; k >= 0; k -= 4) nom += kHex[(code >> k) & 15];
  }
  if (extensible) nom += " (extensible)";
  t.codec = std::move(nom);
  t.codec_code = std::move(court);
}

template <class T>
std::optional<T> non_nul(std::uint64_t v) {
  if (v == 0) return std::nullopt;
  return static_cast<T>(v);
}

// Each field is read only when the block reaches its last byte, so a short chunk still gives its
// first fields. A zero counts as absent, which also keeps a zero block size out of the later
// division.
void lire_fmt(const Octets& b, Technique& t) {
  const std::size_t n = b.size();
  if (n < 2) return;
  const std::uint8_t* p = b.data();
  std::uint16_t code = le16(p);
  t.canaux = n >= 4 ? non_nul<std::uint16_t>(le16(p + 2)) : std::nullopt;
  t.frequence = n >= 8 ? non_nul<std::uint32_t>(le32(p + 4)) : std::nullopt;
  if (n >= 12) {
    const std::uint64_t octets_seconde = le32(p + 8);
    // Bytes per second to kilobits per second, rounded to nearest: 176400 * 8 + 500 = 1411700,
    // which gives 1411. The 64-bit type keeps the product from overflowing.
    if (octets_seconde != 0) t.debit = static_cast<std::uint32_t>((octets_seconde * 8 + 500) / 1000);
  }
  t.bloc_octets = n >= 14 ? non_nul<std::uint16_t>(le16(p + 12)) : std::nullopt;
  t.bits = n >= 16 ? non_nul<std::uint16_t>(le16(p + 14)) : std::nullopt;
  t.bits_valides.reset();
  // 0xFFFE only announces the extensible layout; the real format code is the first two bytes of
  // the subformat at offset 24. When the chunk ends before them the code stays 0 and the codec
  // reads "0x0000 (extensible)".
  const bool extensible = code == 0xFFFE;
  if (extensible) {
    code = 0;
    if (n >= 20) {
      const std::uint16_t valides = le16(p + 18);
      // Kept only when it adds something: 24 valid bits in a 32-bit container are recorded, 24 in
      // 24 are not.
      if (valides != 0 && (!t.bits || *t.bits != valides)) t.bits_valides = valides;
    }
    t.disposition.reset();
    if (n >= 24) {
      std::string noms = positions_haut_parleurs(le32(p + 20));
      if (!noms.empty()) t.disposition = std::move(noms);
    }
    if (n >= 26) code = le16(p + 24);
  }
  codec_wave(code, extensible, t);
}

// The state of one walk.
struct EtatRiff {
  // The 64-bit sizes from ds64, for the RIFF chunk and the data chunk. They are used only when the
  // file head is not "RIFF".
  std::optional<std::uint64_t> riff64, donnees64;
  std::map<std::string, std::uint64_t> tailles64;  // by four-byte id
  std::optional<std::uint64_t> compte_echantillons;
  bool compte_pris = false;  // the first ds64 with a non-zero count, or the first fact, gave it
  ChampsInfo champs_info;
  CartesCue cartes;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> points_cue;  // (id, frames)
};

// Counts the fields of all INFO lists of the file together, since they gather in one list.
constexpr std::size_t kChampsInfoMax = 1001;
constexpr std::size_t kTailles64Max = 256;
constexpr int kSousBlocsMax = 30000;

// The first call wins and later ones change nothing. lire_ds64 does not call it for a zero count,
// which leaves the place to a later fact chunk.
void prendre_compte(EtatRiff& e, std::uint64_t compte) {
  if (e.compte_pris) return;
  e.compte_echantillons = compte;
  e.compte_pris = true;
}

// Layout: RIFF size at 0, data size at 8, sample count at 16, table length at 24, then entries of
// 12 bytes, each a four-byte id and a 64-bit size.
void lire_ds64(const Octets& b, EtatRiff& e) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  if (n >= 8) e.riff64 = le64(p);
  if (n >= 16) e.donnees64 = le64(p + 8);
  if (n >= 24) {
    const std::uint64_t compte = le64(p + 16);
    if (compte != 0) prendre_compte(e, compte);
  }
  if (n >= 28) {
    const std::size_t longueur = std::min<std::size_t>(le32(p + 24), kTailles64Max);
    // 40 + 12 * i is the end of entry i, so an entry cut by the end of the block is not read,
    // whatever length the table declares.
    for (std::size_t i = 0; i < longueur && 40 + 12 * i <= n; ++i) {
      e.tailles64[std::string(reinterpret_cast<const char*>(p + 28 + 12 * i), 4)] = le64(p + 32 + 12 * i);
    }
  }
}

void lire_info(const Octets& b, EtatRiff& e) {
  // Starts after the four-byte list type "INFO".
  std::uint64_t o = 4;
  while (o + 8 <= b.size() && e.champs_info.size() < kChampsInfoMax) {
    const std::uint8_t* p = b.data() + o;
    const std::uint64_t taille = le32(p + 4);
    const std::uint64_t reste = b.size() - o - 8;
    // A last field that declares more than the block holds is read up to the end of the block; the
    // step below then ends the loop.
    if (auto v = texte_nettoye(p + 8, static_cast<std::size_t>(std::min(taille, reste)))) {
      e.champs_info.emplace_back(nom_de_bloc(p), std::move(*v));
    }
    // Fields start on even offsets: a size of 5 moves on by 8 + 5 + 1 = 14.
    o += 8 + taille + (taille & 1);
  }
}

void lire_cue(const Octets& b, EtatRiff& e) {
  const std::size_t n = b.size();
  if (n < 4) return;
  const std::size_t compte = std::min<std::size_t>(le32(b.data()), kMarqueursMax);
  // Points of 24 bytes follow the four-byte count. In a block of 52 bytes a declared count of 3
  // gives two points, as the second ends at 28 + 24 = 52.
  for (std::size_t i = 0; i < compte && 28 + 24 * i <= n; ++i) {
    const std::uint8_t* p = b.data() + 4 + 24 * i;
    const std::uint32_t decalage = le32(p + 20);
    // The sample offset at 20 is preferred; when it is zero the position field at 4 stands in.
    e.points_cue.emplace_back(le32(p), decalage != 0 ? decalage : le32(p + 4));
  }
}

// A chunk id a writer could have put there: letters, digits, blank, "(", ")", "_".
bool id_plausible(const std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = p[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '(' || c == ')' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Joins cue points with their labels, notes and lengths by id. It runs after the whole walk
// because the cue chunk and the adtl list may come in either order.
void marqueurs_riff(EtatRiff& e, FicheDetaillee& r) {
  // Counts the markers already in the report before cue points are added, so that the last loop
  // visits those alone.
  const std::size_t boucles = r.marqueurs.size();
  for (const auto& [id, position] : e.points_cue) {
    Marqueur m;
    m.id = id;
    m.origine = "cue";
    m.debut = position;
    const auto texte = e.cartes.textes.find(id);
    // A non-zero length makes a region: position 1000 and length 500 give an end at 1500. A zero
    // length leaves a plain marker, though its text can still serve as the name below.
    if (texte != e.cartes.textes.end() && texte->second.first != 0) {
      m.genre = "region";
      m.fin = position + texte->second.first;
    } else {
      m.genre = "marqueur";
    }
    if (auto l = e.cartes.etiquettes.find(id); l != e.cartes.etiquettes.end()) {
      m.nom = l->second;
    } else if (texte != e.cartes.textes.end()) {
      m.nom = texte->second.second;
    }
    if (auto n = e.cartes.notes.find(id); n != e.cartes.notes.end()) m.note = n->second;
    r.marqueurs.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < boucles; ++i) {
    Marqueur& m = r.marqueurs[i];
    if (m.origine != "smpl" || m.nom) continue;
    if (auto l = e.cartes.etiquettes.find(m.id); l != e.cartes.etiquettes.end()) m.nom = l->second;
  }
}

}  // namespace

// Reads the entries of an adtl list, `octets` pointing just after the list type. Each useful entry
// begins with the cue id it belongs to, so bodies under four bytes are skipped. When an id comes
// twice, the later entry replaces the earlier one.
void parcourir_sous_blocs(const std::uint8_t* octets, std::size_t n, CartesCue& cartes) {
  std::uint64_t o = 0;
  for (int k = 0; k < kSousBlocsMax && o + 8 <= n; ++k) {
    const std::uint8_t* p = octets + o;
    const std::uint64_t taille = le32(p + 4);
    const std::size_t l = static_cast<std::size_t>(std::min<std::uint64_t>(taille, n - o - 8));
    const std::uint8_t* corps = p + 8;
    if (l >= 4) {
      const std::uint32_t id = le32(corps);
      if (meme_id(p, "labl") || meme_id(p, "note")) {
        if (auto t = texte_nettoye(corps + 4, l - 4)) (meme_id(p, "labl") ? cartes.etiquettes : cartes.notes)[id] = std::move(*t);
      } else if (meme_id(p, "ltxt")) {
        // The length sits at 4 and the text at 20, after the id. A shorter entry is still stored,
        // with length 0 or without text.
        const std::uint32_t longueur = l >= 8 ? le32(corps + 4) : 0;
        std::optional<std::string> t;
        if (l >= 20) t = texte_nettoye(corps + 20, l - 20);
        cartes.textes[id] = {longueur, std::move(t)};
      }
    }
    o += 8 + taille + (taille & 1);
  }
}

// Walks the top-level chunks, fills the report as it goes, then settles what needs the whole file:
// the announced end, the frame count and the markers. The INFO fields go back to the caller
// instead of into the report.
ChampsInfo parcourir_riff(FichierInspecte& f, const std::uint8_t tete[4], FicheDetaillee& r) {
  EtatRiff e;
  Technique& t = r.technique;
  const std::uint64_t taille = f.taille();
  const bool riff = std::memcmp(tete, "RIFF", 4) == 0;
  const Octets entete = lire_bloc(f, 4, 4);
  const std::uint32_t taille_riff = entete.size() == 4 ? le32(entete.data()) : 0;

  bool fin_verifiee = true;  // false when a truncation or the chunk limit ended the walk
  ParcoursBlocs w = blocs_de(f, FamilleBlocs::Riff, 12);
  while (auto bloc = w.suivant()) {
    const std::uint8_t* h = bloc->id;
    const std::uint64_t p = bloc->position;
    const std::string id(reinterpret_cast<const char*>(h), 4);
    const std::uint32_t s = static_cast<std::uint32_t>(bloc->declare);
    const std::uint64_t reste = bloc->reste;
    std::uint64_t d = s;
    // In the 64-bit forms 0xFFFFFFFF means that the real size is in ds64, which must have been met
    // earlier in the walk. Without an entry there, the chunk is taken to run to the end of the
    // file.
    if (!riff && s == 0xFFFFFFFFu) {
      if (id == "data") {
        d = e.donnees64.value_or(reste);
      } else {
        const auto it = e.tailles64.find(id);
        d = it != e.tailles64.end() ? it->second : reste;
      }
    }
    const std::uint64_t m = std::min(d, reste);
    const std::uint64_t corps = p + 8;
    std::string nom = nom_de_bloc(h);
    bool lu = false;

    if (id == "fmt ") {
      const Octets b = lire_bloc(f, corps, std::min<std::uint64_t>(d, 64));
      lire_fmt(b, t);
      lu = b.size() >= 2;
    } else if (id == "fact") {
      const Octets b = lire_bloc(f, corps, std::min<std::uint64_t>(d, 4));
      if (b.size() == 4) prendre_compte(e, le32(b.data()));
      lu = true;
    } else if (id == "data") {
      t.octets_audio = m;
      lu = true;
    } else if (id == "ds64") {
      lire_ds64(lire_bloc(f, corps, std::min<std::uint64_t>(d, 65536)), e);
      lu = true;
    } else if (id == "LIST") {
      const Octets b = lire_bloc(f, corps, d);
      if (b.size() >= 4) {
        nom = "LIST/" + nom_de_bloc(b.data());
        if (meme_id(b.data(), "INFO")) {
          lire_info(b, e);
          lu = true;
        } else if (meme_id(b.data(), "adtl")) {
          parcourir_sous_blocs(b.data() + 4, b.size() - 4, e.cartes);
          lu = true;
        }
      } else {
        nom = "LIST/";
      }
    } else if (id == "bext") {
      const Octets b = lire_bloc(f, corps, d);
      lire_bext(b, r);
      lu = b.size() >= 256;
    } else if (id == "acid") {
      const Octets b = lire_bloc(f, corps, std::min<std::uint64_t>(d, 64));
      lire_acid(b, r);
      lu = b.size() >= 4;
    } else if (id == "smpl") {
      lire_smpl(lire_bloc(f, corps, std::min<std::uint64_t>(d, 240036)), r);
      lu = true;
    } else if (id == "inst") {
      lire_inst(lire_bloc(f, corps, std::min<std::uint64_t>(d, 16)), r);
      lu = true;
    } else if (id == "cue ") {
      lire_cue(lire_bloc(f, corps, d), e);
      lu = true;
    } else if (id == "iXML" || id == "axml" || id == "XMP " || id == "_PMX") {
      nettoyer_xml(r, nom, lire_bloc(f, corps, d), d);
      lu = true;
    } else if (id == "ID3 " || id == "id3 " || id == "JUNK" || id == "junk" || id == "FLLR" || id == "filr" ||
               id == "PAD " || id == "pad ") {
      // These are marked as handled though their content is not read here.
      lu = true;
    }

    // The name is copied here because the truncation case below moves it.
    r.blocs.push_back({nom, d, lu, reste < d});
    if (reste < d) {
      marquer_tronque(r, std::move(nom), d, reste);
      // The truncation has been reported, so the check of the announced end is skipped and the
      // same loss is not told twice.
      fin_verifiee = false;
      break;
    }
    std::uint64_t suivant = p + 8 + d;
    // An odd chunk should be followed by a pad byte, but some writers leave it out. A chunk at 100
    // with 5 bytes ends at 113: if a plausible id stands there the walk goes on from 113,
    // otherwise from 114.
    if (d & 1) {
      const Octets id_suivant = lire_bloc(f, suivant, 4);
      if (!(id_suivant.size() == 4 && id_plausible(id_suivant.data()))) ++suivant;
    }
    w.reprendre_a(suivant);
  }
  if (w.limite()) {
    r.avertissements.push_back({"trop_de_blocs", std::nullopt, std::nullopt, static_cast<std::uint64_t>(kBlocsMax), std::nullopt});
    fin_verifiee = false;
  }

  if (fin_verifiee) {
    const std::uint64_t declare = (e.riff64 && !riff) ? *e.riff64 : taille_riff;
    // The declared size leaves out the first 8 bytes: 1000 announces a file of 1008. Only a
    // shorter file is reported, not one with extra bytes. The test against UINT64_MAX - 8 keeps
    // the sum from wrapping.
    if (declare != 0xFFFFFFFFu && (declare > UINT64_MAX - 8 || taille < declare + 8)) {
      const std::uint64_t attendu = declare > UINT64_MAX - 8 ? UINT64_MAX : declare + 8;
      r.avertissements.push_back({"fin_annoncee", std::nullopt, attendu, taille, std::nullopt});
    }
  }

  // The bytes present count, not those declared: 176400 bytes in blocks of 4 give 44100 frames.
  // For other codecs the count from ds64 or fact is used, unless the report already has one.
  if (t.octets_audio && t.bloc_octets && *t.bloc_octets != 0 && t.codec_code) {
    t.images = *t.octets_audio / *t.bloc_octets;
  } else if (!t.images) {
    t.images = e.compte_echantillons;
  }
  marqueurs_riff(e, r);
  // A member of a local object is not moved on return by itself, hence the explicit move.
  return std::move(e.champs_info);
}

}  // namespace ulma
