// The walks of AIFF and AIFC files and of Core Audio Format files (big-endian).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "commun/utf8.h"
#include "metadonnees/chunks.h"
#include "metadonnees/fiche.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

// A marker read from MARK. Its id is not a field here but the key it is stored under in EtatAiff,
// and `nom` stays null when the chunk ends before the name.
struct MarqueAiff {
  std::uint64_t position = 0;  // frames
  std::optional<std::string> nom;
};

// A loop of INST, which gives its two ends as marker ids and not as frames. The frames are known
// once marqueurs_aiff has looked both ids up.
struct BoucleAiff {
  const char* nom;  // "sustain" or "release"
  std::uint16_t mode = 0;
  std::uint16_t debut = 0, fin = 0;  // marker ids
};

// What MARK and INST leave behind during the walk. INST may come before the MARK it refers to, so
// nothing is resolved until parcourir_aiff has finished walking and calls marqueurs_aiff.
struct EtatAiff {
  std::map<std::uint16_t, MarqueAiff> marques;
  std::vector<BoucleAiff> boucles;
};

// The 80-bit extended float at `p` as a sample rate in Hz, or none.
std::optional<std::uint32_t> frequence_etendue(const std::uint8_t* p) {
  const bool negatif = (p[0] & 0x80) != 0;
  const int exposant = ((p[0] & 0x7F) << 8) | p[1];
  const std::uint64_t mantisse = be64(p + 2);
  if (exposant == 0x7FFF || (exposant == 0 && mantisse == 0)) return std::nullopt;
  // The exponent is biased by 16383 and the mantissa is a 64-bit integer with 63 fraction bits,
  // hence 16383 + 63 = 16446. For 44100 Hz the exponent is 0x400E = 16398 and the mantissa 0xAC44
  // followed by 48 zero bits: the scale is 2^-48 and the result 0xAC44 = 44100.
  double v = std::ldexp(static_cast<double>(mantisse), exposant - 16446);
  if (negatif) v = -v;
  // Refuses negative and sub-hertz values too. The upper bound also keeps the cast below within 32
  // bits.
  if (!(v >= 1 && v < 10'000'000)) return std::nullopt;
  return static_cast<std::uint32_t>(std::round(v));
}

// A row with a null `codec` must have a `code_court`, because compression() compares that string
// to choose between the two prefixes. A null `code_court` leaves the short code empty, as for
// A-law.
struct CompressionAifc {
  const char* type;
  const char* codec;  // null: "PCM (" or "IEEE float (" with the type's name
  const char* code_court;
};
constexpr CompressionAifc kCompressions[] = {
    {"NONE", "PCM", "pcm"},    {"twos", "PCM (twos)", "pcm"}, {"sowt", "PCM (sowt)", "pcm"},
    {"in24", nullptr, "pcm"},  {"in32", nullptr, "pcm"},      {"raw ", nullptr, "pcm"},
    {"fl32", nullptr, "float"}, {"fl64", nullptr, "float"},   {"FL32", nullptr, "float"},
    {"FL64", nullptr, "float"}, {"alaw", "A-law", nullptr},   {"ALAW", "A-law", nullptr},
    {"ulaw", "µ-law", nullptr}, {"ULAW", "µ-law", nullptr},   {"ima4", "IMA ADPCM", nullptr},
};

void compression(const std::uint8_t type[4], const std::optional<std::string>& nom_compression, Technique& t) {
  const std::string nom = nom_de_bloc(type);
  std::string codec;
  std::optional<std::string> court;
  // The four bytes are compared exactly, case and trailing blank included, so "raw " needs its
  // blank here although `nom` has lost it: that row gives "PCM (raw)".
  const auto it = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                               [&](const CompressionAifc& c) { return std::memcmp(c.type, type, 4) == 0; });
  if (it != std::end(kCompressions)) {
    if (it->codec) {
      codec = it->codec;
    } else {
      codec = std::string(std::strcmp(it->code_court, "float") == 0 ? "IEEE float (" : "PCM (") + nom + ")";
    }
    if (it->code_court) court = it->code_court;
  } else if (nom_compression) {
    codec = *nom_compression + " (" + nom + ")";
  } else {
    codec = nom;
  }
  // A type made of blanks gives an empty name, and the codec already present is then kept. The
  // short code is replaced in every case, even by null.
  if (!codec.empty()) t.codec = std::move(codec);
  t.codec_code = std::move(court);
}

void lire_comm(const Octets& b, bool aifc, Technique& t) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  // Each field is set from the bytes that are there, or to null, so a second COMM overrides the
  // first completely for these four. Zero channels or zero bits count as unknown.
  t.canaux = n >= 2 && be16(p) != 0 ? std::optional<std::uint16_t>(be16(p)) : std::nullopt;
  t.images = n >= 6 ? std::optional<std::uint64_t>(be32(p + 2)) : std::nullopt;
  t.bits = n >= 8 && be16(p + 6) != 0 ? std::optional<std::uint16_t>(be16(p + 6)) : std::nullopt;
  t.frequence = n >= 18 ? frequence_etendue(p + 8) : std::nullopt;
  if (!aifc) {
    // Plain AIFF has no compression field, so it is treated as the AIFC type "NONE".
    compression(reinterpret_cast<const std::uint8_t*>("NONE"), std::nullopt, t);
  } else if (n >= 22) {
    std::optional<std::string> nom;
    // The name is a Pascal string: its length byte at 22, its text from 23. The length is cut to
    // the bytes read, since the file may announce more.
    if (n >= 23) nom = texte_nettoye(p + 23, std::min<std::size_t>(p[22], n - 23));
    compression(p + 18, nom, t);
  }
  t.bloc_octets.reset();
  if (t.canaux && t.bits && t.codec_code) {
    // Bits are rounded up to whole bytes per sample: 24 bits in stereo give 3 * 2 = 6, and 12 bits
    // in mono give 2. Without a short code (A-law, IMA ADPCM) no size is derived. The 64-bit
    // product is capped to fit the 16-bit field.
    const std::uint64_t v = ((static_cast<std::uint64_t>(*t.bits) + 7) / 8) * *t.canaux;
    t.bloc_octets = static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65535));
  }
}

void lire_mark(const Octets& b, EtatAiff& e) {
  const std::size_t n = b.size();
  if (n < 2) return;
  // The count comes from the file, so the loop is bounded by the cap and by the bytes present as
  // well.
  const std::size_t compte = std::min<std::size_t>(be16(b.data()), kMarqueursMax);
  std::size_t o = 2;
  for (std::size_t i = 0; i < compte && o + 6 <= n; ++i) {
    const std::uint8_t* p = b.data() + o;
    MarqueAiff m;
    m.position = be32(p + 2);
    const std::uint16_t id = be16(p);
    // The id and position are complete but the name's length byte is missing: the marker is kept
    // without a name, and nothing can follow it.
    if (o + 6 >= n) {
      e.marques[id] = std::move(m);
      break;
    }
    const std::size_t longueur = p[6];
    m.nom = texte_nettoye(p + 7, std::min(longueur, n - o - 7));
    e.marques[id] = std::move(m);
    // The length byte and its text together take an even number of bytes. A name of 5 letters
    // advances by 7 + 5 = 12, and one of 4 letters by 7 + 4 + 1 = 12 as well. The announced length
    // is used, not the cut one, so a cut name ends the loop.
    o += 7 + longueur + ((longueur & 1) == 0 ? 1 : 0);
  }
}

void lire_inst_aiff(const Octets& b, FicheDetaillee& r, EtatAiff& e) {
  const std::size_t n = b.size();
  if (n < 8) return;
  const std::uint8_t* p = b.data();
  Instrument i;
  // The order differs from the WAVE "inst" chunk read by lire_inst: here the gain comes last and
  // takes 16 bits.
  i.note_midi = static_cast<std::int8_t>(p[0]);
  i.desaccord = static_cast<std::int8_t>(p[1]);
  i.note_basse = static_cast<std::int8_t>(p[2]);
  i.note_haute = static_cast<std::int8_t>(p[3]);
  i.velocite_basse = static_cast<std::int8_t>(p[4]);
  i.velocite_haute = static_cast<std::int8_t>(p[5]);
  i.gain = static_cast<std::int16_t>(be16(p + 6));
  r.instrument = i;
  // A later INST replaces the loops of an earlier one, as it replaces the instrument.
  e.boucles.clear();
  const auto boucle = [&](std::size_t o, const char* nom) {
    const std::uint16_t mode = be16(p + o);
    if (mode != 0) e.boucles.push_back({nom, mode, be16(p + o + 2), be16(p + o + 4)});
  };
  // Each loop takes 6 bytes (mode, begin, end), at 8 and at 14, so a chunk cut between them still
  // gives its sustain loop. Mode 0 means no loop.
  if (n >= 14) boucle(8, "sustain");
  if (n >= 20) boucle(14, "release");
}

void marqueurs_aiff(const EtatAiff& e, FicheDetaillee& r) {
  for (const auto& [id, m] : e.marques) {
    Marqueur x;
    x.id = id;
    x.genre = "marqueur";
    x.debut = m.position;
    x.nom = m.nom;
    x.origine = "MARK";
    r.marqueurs.push_back(std::move(x));
  }
  for (const BoucleAiff& b : e.boucles) {
    const auto debut = e.marques.find(b.debut);
    const auto fin = e.marques.find(b.fin);
    // A loop with an end that names an unknown marker has no position and is left out.
    if (debut == e.marques.end() || fin == e.marques.end()) continue;
    Marqueur x;
    x.id = b.debut;
    x.genre = "boucle";
    // The markers may be given in reverse order: ends at frames 1000 and 500 make a loop from 500
    // to 1000.
    x.debut = std::min(debut->second.position, fin->second.position);
    x.fin = std::max(debut->second.position, fin->second.position);
    x.nom = b.nom;
    x.origine = "INST";
    x.sens = b.mode == 2 ? "aller-retour" : "avant";
    r.marqueurs.push_back(std::move(x));
  }
}

}  // namespace

void parcourir_aiff(FichierInspecte& f, FicheDetaillee& r) {
  const std::uint64_t taille = f.taille();
  const Octets entete = lire_bloc(f, 4, 8);
  // The size field leaves out its own 8 leading bytes, so 1992 announces an end at 2000. With an
  // unreadable header the value 8 is used.
  const std::uint64_t fin_declaree = entete.size() >= 4 ? static_cast<std::uint64_t>(be32(entete.data())) + 8 : 8;
  const bool aifc = entete.size() == 8 && meme_id(entete.data() + 4, "AIFC");
  EtatAiff e;
  bool fin_verifiee = true;
  ParcoursBlocs w = blocs_de(f, FamilleBlocs::Iff, 12);
  while (auto bloc = w.suivant()) {
    const std::string id(reinterpret_cast<const char*>(bloc->id), 4);
    const std::uint64_t d = bloc->declare;
    const std::uint64_t reste = bloc->reste;
    const std::uint64_t m = bloc->present();
    const std::uint64_t corps = bloc->corps;
    std::string nom = nom_de_bloc(bloc->id);
    bool lu = true;
    if (id == "COMM") {
      lire_comm(lire_bloc(f, corps, std::min<std::uint64_t>(d, 256)), aifc, r.technique);
    } else if (id == "SSND") {
      const Octets b = lire_bloc(f, corps, std::min<std::uint64_t>(d, 4));
      const std::uint64_t decalage = b.size() == 4 ? be32(b.data()) : 0;
      // The sound data follow two 4-byte fields, offset and block size, then `decalage` bytes of
      // padding. With 1008 bytes present and an offset of 0, 1000 are audio. A chunk shorter than
      // that gives 0, not a wrapped subtraction.
      r.technique.octets_audio = m >= decalage + 8 ? m - (decalage + 8) : 0;
    } else if (id == "MARK") {
      lire_mark(lire_bloc(f, corps, d), e);
    } else if (id == "INST") {
      lire_inst_aiff(lire_bloc(f, corps, std::min<std::uint64_t>(d, 32)), r, e);
    } else if (id == "iXML" || id == "XMP " || id == "_PMX") {
      nettoyer_xml(r, nom, lire_bloc(f, corps, d), d);
    } else if (id == "APPL") {
      const Octets b = lire_bloc(f, corps, std::min<std::uint64_t>(d, 4));
      // An application chunk is listed with its signature, so that several of them can be told
      // apart, but its content is not read.
      if (b.size() == 4) nom = "APPL/" + nom_de_bloc(b.data());
      // These ids stay marked as read although nothing is decoded here: the text chunks among them
      // are read by etiquettes_aiff in the tag pass.
      lu = false;
    } else if (!(id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO" || id == "COMT" || id == "FVER" ||
                 id == "ID3 " || id == "id3 ")) {
      lu = false;
    }
    r.blocs.push_back({nom, d, lu, reste < d});
    // A cut chunk is the last one that can be located. Its own warning already tells that the file
    // is short, so the check of the announced end is dropped.
    if (reste < d) {
      marquer_tronque(r, std::move(nom), d, reste);
      fin_verifiee = false;
      break;
    }
  }
  if (w.limite()) {
    r.avertissements.push_back({"trop_de_blocs", std::nullopt, std::nullopt, static_cast<std::uint64_t>(kBlocsMax), std::nullopt});
    fin_verifiee = false;
  }
  // Compared only after a complete walk, which catches a file cut exactly between two chunks.
  if (fin_verifiee && taille < fin_declaree) {
    r.avertissements.push_back({"fin_annoncee", std::nullopt, fin_declaree, taille, std::nullopt});
  }
  marqueurs_aiff(e, r);
}

void parcourir_caf(FichierInspecte& f, FicheDetaillee& r) {
  ParcoursBlocs w = blocs_de(f, FamilleBlocs::Caf, 8);
  while (auto bloc = w.suivant()) {
    const std::uint8_t* h = bloc->id;
    const std::string type(reinterpret_cast<const char*>(h), 4);
    const std::uint64_t p = bloc->position;
    const std::uint64_t reste = bloc->reste;
    const std::uint64_t d = bloc->declare;
    const std::uint64_t m = bloc->present();
    // Marks the known types. Of these, only "data" and "info" are used below.
    const bool lu = type == "desc" || type == "data" || type == "info" || type == "chan" || type == "free" ||
                    type == "pakt" || type == "kuki";
    if (type == "data") {
      // The first 4 bytes of the chunk are an edit count, not audio.
      r.technique.octets_audio = m >= 4 ? m - 4 : 0;
    } else if (type == "info") {
      // A chunk header takes 12 bytes here, 4 of type and 8 of size.
      const Octets b = lire_bloc(f, p + 12, m);
      FamilleEtiquettes fam{"CAF info", {}};
      // Skips the 4-byte entry count, which is not used: the pairs are followed by their
      // terminating zeros up to the end of the bytes read.
      std::size_t o = 4;
      while (o < b.size()) {
        const auto* debut = reinterpret_cast<const char*>(b.data());
        const auto fin_cle = std::find(debut + o, debut + b.size(), '\0');
        if (fin_cle == debut + b.size()) break;  // a key without its terminating zero
        std::string cle = utf8_remplace(std::string_view(debut + o, static_cast<std::size_t>(fin_cle - (debut + o))));
        o = static_cast<std::size_t>(fin_cle - debut) + 1;
        // A last value without its zero is kept up to the end of the bytes. `o` then passes the
        // end and the loop stops.
        const auto fin_valeur = std::find(debut + o, debut + b.size(), '\0');
        std::string valeur = utf8_remplace(std::string_view(debut + o, static_cast<std::size_t>(fin_valeur - (debut + o))));
        o = static_cast<std::size_t>(fin_valeur - debut) + 1;
        if (!cle.empty()) fam.champs.push_back({std::move(cle), std::nullopt, std::move(valeur)});
      }
      if (!fam.champs.empty()) r.etiquettes.push_back(std::move(fam));
    }
    std::string nom = nom_de_bloc(h);
    r.blocs.push_back({nom, d, lu, reste < d});
    if (reste < d) {
      marquer_tronque(r, std::move(nom), d, reste);
      break;
    }
    // Such a chunk takes up the rest of the file, so there is no next header to look for.
    if (bloc->jusqu_a_la_fin) break;
  }
}

}  // namespace ulma
