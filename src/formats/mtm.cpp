/*
 * Builds the XM image in one forward pass: header and order list, then patterns, then one
 * instrument holding one sample for each MTM sample. The section offsets come first from the
 * header counts and are checked against the file size, which is what lets the later table, track
 * and pattern reads index without checks. Output is only appended, never patched, so a size must
 * be known before its field is written. Sample data follows the comment, and `o_donnees` moves
 * through it sample by sample.
 */
#include "formats/mtm.h"

#include <algorithm>
#include <cstring>

namespace ulma {

namespace {

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint16_t>(b[o] | b[o + 1] << 8);
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint32_t>(b[o]) | static_cast<std::uint32_t>(b[o + 1]) << 8 |
         static_cast<std::uint32_t>(b[o + 2]) << 16 | static_cast<std::uint32_t>(b[o + 3]) << 24;
}

struct Ecrivain {
  std::vector<std::uint8_t> o;
  void octet(std::uint8_t v) { o.push_back(v); }
  void mot(std::uint16_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void long_(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void octets(const std::uint8_t* p, std::size_t n) { o.insert(o.end(), p, p + n); }
  void zeros(std::size_t n) { o.insert(o.end(), n, 0); }
};

constexpr std::size_t kEnteteMtm = 66;
constexpr std::size_t kFicheEchantillon = 37;
constexpr std::size_t kOctetsPiste = 192;  // 64 rows of 3 bytes
constexpr std::size_t kTailleInstrumentXm = 263;

}  // namespace

Resultat<std::vector<std::uint8_t>> mtm_vers_xm(std::span<const std::uint8_t> b) {
  if (b.size() < kEnteteMtm || std::memcmp(b.data(), "MTM", 3) != 0) return erreur("Pas un MTM");
  const std::size_t pistes = u16(b, 24);
  const std::size_t motifs = static_cast<std::size_t>(b[26]) + 1;
  const std::size_t dernier_ordre = b[27];
  const std::size_t commentaire = u16(b, 28);
  const std::size_t echantillons = b[30];
  // A track holds 64 rows, so the cap keeps `j * 3` inside its 192 bytes; a count of 0 becomes 1.
  const std::size_t lignes = std::min<std::size_t>(b[32] == 0 ? 1 : b[32], 64);
  const std::size_t canaux = std::min<std::size_t>(b[33] == 0 ? 1 : b[33], 32);

  // With 2 samples and 3 tracks: orders at 66 + 74 = 140, tracks at 268, patterns at 268 + 576 =
  // 844.
  const std::size_t o_ordres = kEnteteMtm + echantillons * kFicheEchantillon;
  const std::size_t o_pistes = o_ordres + 128;
  const std::size_t o_motifs = o_pistes + pistes * kOctetsPiste;
  const std::size_t o_commentaire = o_motifs + motifs * 32 * 2;
  std::size_t o_donnees = o_commentaire + commentaire;
  if (o_donnees > b.size()) return erreur("MTM tronqué");

  // The header gives the last order index, hence the + 1; the cap keeps the copy inside the
  // 128-byte order table.
  const std::size_t longueur = std::min<std::size_t>(dernier_ordre, 127) + 1;
  const std::size_t canaux_xm = (canaux + 1) & ~std::size_t{1};

  Ecrivain x;
  x.octets(reinterpret_cast<const std::uint8_t*>("Extended Module: "), 17);
  x.octets(b.data() + 4, 20);
  x.octet(0x1A);
  static const char kTraqueur[20] = "Ulma (MTM)";
  x.octets(reinterpret_cast<const std::uint8_t*>(kTraqueur), 20);
  x.mot(0x0104);
  // The header size counts from this field: 4 + 8 words of 2 + 256 order bytes = 276.
  x.long_(276);
  x.mot(static_cast<std::uint16_t>(longueur));
  x.mot(0);
  x.mot(static_cast<std::uint16_t>(canaux_xm));
  x.mot(static_cast<std::uint16_t>(motifs));
  x.mot(static_cast<std::uint16_t>(echantillons));
  x.mot(0);
  x.mot(6);
  x.mot(125);
  x.octets(b.data() + o_ordres, longueur);
  x.zeros(256 - longueur);

  const std::size_t premier_motif = b[o_ordres];
  std::vector<std::uint8_t> paquet;
  for (std::size_t p = 0; p < motifs; ++p) {
    paquet.clear();
    for (std::size_t j = 0; j < lignes; ++j) {
      for (std::size_t c = 0; c < canaux_xm; ++c) {
        std::uint8_t b0 = 0, b1 = 0, b2 = 0;
        if (c < canaux) {
          // A pattern has 32 track numbers whatever the channel count. They start at 1; 0 or a
          // number past the last track leaves the cell empty.
          const std::size_t t = u16(b, o_motifs + (p * 32 + c) * 2);
          if (t >= 1 && t <= pistes) {
            const std::size_t o = o_pistes + (t - 1) * kOctetsPiste + j * 3;
            b0 = b[o];
            b1 = b[o + 1];
            b2 = b[o + 2];
          }
        }
        // The 3 bytes pack 6 bits of pitch, 6 of instrument, 4 of effect and 8 of parameter: 61 23
        // 05 in hex gives pitch 24, instrument 18, effect 3, parameter 5.
        const std::uint8_t hauteur = b0 >> 2;
        const std::uint8_t instrument = static_cast<std::uint8_t>((b0 & 3) << 4 | b1 >> 4);
        std::uint8_t effet = b1 & 0x0F;
        std::uint8_t parametre = b2;
        // A volume slide with both nibbles set keeps only the upward one: 0x35 becomes 0x30.
        if (effet == 0x0A && (parametre >> 4) != 0) parametre = static_cast<std::uint8_t>((parametre >> 4) * 16);
        // Initial panning becomes a set-panning effect on the first row played, only in cells with
        // no effect of their own, since a cell has room for one. 4 bits widen to 8 by 17: 15 gives
        // 255.
        if (p == premier_motif && j == 0 && c < canaux && effet == 0 && parametre == 0) {
          effet = 8;
          parametre = static_cast<std::uint8_t>((b[34 + c] & 0x0F) * 17);
        }
        // XM packed cell: the low bits tell which fields follow, so an empty cell takes one byte.
        std::uint8_t drapeau = 0x80;
        if (hauteur != 0) drapeau |= 0x01;
        const bool avec_instrument = instrument >= 1 && instrument <= echantillons;
        if (avec_instrument) drapeau |= 0x02;
        const bool avec_effet = effet != 0 || parametre != 0;
        if (avec_effet) drapeau |= 0x18;
        paquet.push_back(drapeau);
        // Pitches 1 to 63 land on XM notes 27 to 89.
        if (hauteur != 0) paquet.push_back(static_cast<std::uint8_t>(hauteur + 26));
        if (avec_instrument) paquet.push_back(instrument);
        if (avec_effet) {
          paquet.push_back(effet);
          paquet.push_back(parametre);
        }
      }
    }
    x.long_(9);
    x.octet(0);
    x.mot(static_cast<std::uint16_t>(lignes));
    // At most 64 rows of 32 cells of 5 bytes, 10240, so the size fits 16 bits.
    x.mot(static_cast<std::uint16_t>(paquet.size()));
    x.octets(paquet.data(), paquet.size());
  }

  for (std::size_t s = 0; s < echantillons; ++s) {
    const std::size_t f = kEnteteMtm + s * kFicheEchantillon;
    const std::uint32_t declaree = u32(b, f + 22);
    const std::uint32_t boucle_debut = u32(b, f + 26);
    const std::uint32_t boucle_fin = u32(b, f + 30);
    const auto accord = static_cast<std::int8_t>(b[f + 34]);
    const std::uint8_t volume = std::min<std::uint8_t>(b[f + 35], 64);
    const bool seize = (b[f + 36] & 1) != 0;
    const std::size_t reste = b.size() > o_donnees ? b.size() - o_donnees : 0;
    // In a file cut short, the sample at the cut keeps what is left and later ones get length 0.
    const std::uint32_t longueur_ech = static_cast<std::uint32_t>(std::min<std::size_t>(declaree, reste));

    const std::size_t debut_instrument = x.o.size();
    x.long_(kTailleInstrumentXm);
    x.octets(b.data() + f, 22);
    x.octet(0);
    x.mot(1);
    x.long_(40);
    // 33 bytes are written so far, so 230 zeros complete the 263 the header declares.
    x.zeros(kTailleInstrumentXm - (x.o.size() - debut_instrument));

    // Loops of 2 bytes or less, or ending past the bytes kept, are dropped. The 64-bit sum cannot
    // wrap for a start near the 32-bit limit.
    const bool boucle = static_cast<std::uint64_t>(boucle_debut) + 2 < boucle_fin && boucle_fin <= longueur_ech;
    x.long_(longueur_ech);
    x.long_(boucle ? boucle_debut : 0);
    x.long_(boucle ? boucle_fin - boucle_debut : 0);
    x.octet(volume);
    // A signed nibble scaled to XM's signed byte: 7 gives 112, and 0x0F gives 240, which is -16 as
    // a byte.
    x.octet(static_cast<std::uint8_t>(static_cast<std::int8_t>(accord * 16)));
    x.octet(static_cast<std::uint8_t>((boucle ? 1 : 0) | (seize ? 0x10 : 0)));
    x.octet(128);
    x.octet(0);
    x.octet(0);
    x.octets(b.data() + f, 22);

    const std::uint8_t* d = b.data() + o_donnees;
    if (seize) {
      std::uint16_t avant = 0;
      std::size_t i = 0;
      for (; i + 1 < longueur_ech; i += 2) {
        // MTM samples are unsigned and XM wants signed deltas: flipping the top bit converts, and
        // the subtraction wraps modulo 65536 as the player's running sum does.
        const auto v = static_cast<std::uint16_t>((d[i] | d[i + 1] << 8) ^ 0x8000);
        x.mot(static_cast<std::uint16_t>(v - avant));
        avant = v;
      }
      // An odd last byte is replaced by a zero so that the data still matches the length written
      // in the sample header.
      if (i < longueur_ech) x.octet(0);
    } else {
      std::uint8_t avant = 0;
      for (std::size_t i = 0; i < longueur_ech; ++i) {
        const auto v = static_cast<std::uint8_t>(d[i] ^ 0x80);
        x.octet(static_cast<std::uint8_t>(v - avant));
        avant = v;
      }
    }
    o_donnees += longueur_ech;
  }
  // `x.o` is a member, so without the move the whole image would be copied.
  return std::move(x.o);
}

}  // namespace ulma
