// The broadcast-wave, tempo, sampler and instrument chunks of WAVE files (little-endian).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "metadonnees/chunks.h"
#include "metadonnees/fiche.h"
#include "metadonnees/octets.h"

namespace ulma {

namespace {

// A fixed-width text field, over the bytes of it that are present; null when it starts
// beyond them.
std::optional<std::string> champ_texte(const Octets& b, std::size_t debut, std::size_t largeur) {
  if (debut >= b.size()) return std::nullopt;
  // A field cut by the end of the chunk gives its present part: with 325 bytes, the date at 320 is
  // read over 5 bytes and the time at 330 is null.
  return texte_nettoye(b.data() + debut, std::min(largeur, b.size() - debut));
}

}  // namespace

void lire_bext(const Octets& b, FicheDetaillee& r) {
  const std::size_t n = b.size();
  // The description alone fills 256 bytes. A shorter chunk is taken as no record at all and also
  // clears one read earlier.
  if (n < 256) {
    r.bext.reset();
    return;
  }
  const std::uint8_t* p = b.data();
  Bext x;
  x.description = champ_texte(b, 0, 256);
  x.auteur = champ_texte(b, 256, 32);
  x.reference = champ_texte(b, 288, 32);
  x.date = champ_texte(b, 320, 10);
  x.heure = champ_texte(b, 330, 8);
  // Two 32-bit halves, low one first, which read as a single little-endian 64-bit sample count.
  x.reference_temporelle = n >= 346 ? le64(p + 338) : 0;
  x.version = n >= 348 ? le16(p + 346) : 0;
  if (n >= 412) {
    const bool nul_tout = std::all_of(p + 348, p + 412, [](std::uint8_t c) { return c == 0; });
    if (!nul_tout) {
      // A basic UMID fills the first 32 of the 64 bytes and leaves the rest at zero. It is shown
      // as 64 hexadecimal digits, an extended one as 128.
      const bool moitie = std::all_of(p + 380, p + 412, [](std::uint8_t c) { return c == 0; });
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string u;
      for (const std::uint8_t* q = p + 348; q < p + (moitie ? 380 : 412); ++q) {
        u += kHex[*q >> 4];
        u += kHex[*q & 15];
      }
      x.umid = std::move(u);
    }
  }
  if (x.version >= 2) {
    // In the order of the chunk, 2 bytes each from offset 412. The pointers aim into `x`, so they
    // must be used before `x` is moved into the report.
    std::optional<double>* valeurs[] = {&x.sonie, &x.plage_sonie, &x.crete_vraie, &x.sonie_max_momentanee,
                                        &x.sonie_max_court_terme};
    bool dit_quelque_chose = false;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::size_t o = 412 + 2 * i;
      if (o + 2 > n) break;
      // Signed hundredths: -2300 is read as -23.00. The value 32767 leaves its field null.
      const auto v = static_cast<std::int16_t>(le16(p + o));
      if (v == 32767) continue;
      *valeurs[i] = v / 100.0;
      if (v != 0) dit_quelque_chose = true;
    }
    // When the values present are all zero or unset, none is kept. As soon as one is not zero, the
    // zeros beside it stay as measured values.
    if (!dit_quelque_chose) {
      for (auto* v : valeurs) v->reset();
    }
  }
  // The fixed part ends at 602, and the coding history takes the remaining bytes.
  if (n >= 602) x.historique = normaliser_fins_de_ligne(std::string_view(reinterpret_cast<const char*>(p + 602), n - 602));
  r.bext = std::move(x);
}

void lire_acid(const Octets& b, FicheDetaillee& r) {
  const std::size_t n = b.size();
  if (n < 4) {
    r.acid.reset();
    return;
  }
  const std::uint8_t* p = b.data();
  const std::uint32_t drapeaux = le32(p);
  const std::uint16_t racine = n >= 6 ? le16(p + 4) : 0;
  const std::uint32_t temps = n >= 16 ? le32(p + 12) : 0;
  const std::uint16_t denominateur = n >= 18 ? le16(p + 16) : 0;
  const std::uint16_t numerateur = n >= 20 ? le16(p + 18) : 0;
  float tempo = 0;
  if (n >= 24) std::memcpy(&tempo, p + 20, 4);
  // isnormal refuses zero, infinities, NaN and denormals, any of which arbitrary bytes can form.
  const bool tempo_valide = n >= 24 && std::isnormal(tempo) && tempo > 0 && tempo < 2000;

  Acid a;
  a.boucle = (drapeaux & 1u) == 0;
  // The root note counts only when its flag is set and it is a MIDI note, 0 to 127. Otherwise the
  // field stays null.
  if ((drapeaux & 2u) && racine < 128) a.note_midi = racine;
  a.temps = temps;
  // The chunk stores the denominator before the numerator.
  if (numerateur != 0 && denominateur != 0) a.mesure = std::to_string(numerateur) + "/" + std::to_string(denominateur);
  // Three decimals drop the noise of the 32-bit float: 119.99999 becomes 120.
  if (tempo_valide) a.tempo = std::round(static_cast<double>(tempo) * 1000) / 1000;
  a.etirement = (drapeaux & 4u) != 0;
  r.acid = std::move(a);
}

void lire_smpl(const Octets& b, FicheDetaillee& r) {
  const std::size_t n = b.size();
  if (n < 20) return;
  const std::uint8_t* p = b.data();
  Echantillonneur e;
  e.fabricant = le32(p);
  e.produit = le32(p + 4);
  e.periode_ns = le32(p + 8);
  e.note_midi = le32(p + 12);
  // The fraction is in units of 1/2^32 semitone: 0x80000000 gives 50 cents. The result is rounded
  // to two decimals.
  e.cents = std::round(static_cast<double>(le32(p + 16)) / 4294967296.0 * 100 * 100) / 100;
  e.smpte_format = n >= 24 ? le32(p + 20) : 0;
  e.smpte_decalage = n >= 28 ? le32(p + 24) : 0;
  r.echantillonneur = e;
  if (n < 32) return;
  const std::size_t boucles = std::min<std::size_t>(le32(p + 28), kMarqueursMax);
  // The header takes 36 bytes and a loop 24, so loop i ends at 60 + 24 * i. A loop that is not
  // whole is dropped, whatever the count says.
  for (std::size_t i = 0; i < boucles && 60 + 24 * i <= n; ++i) {
    const std::uint8_t* q = p + 36 + 24 * i;
    Marqueur m;
    m.id = le32(q);
    m.genre = "boucle";
    const std::uint32_t type = le32(q + 4);
    const std::uint64_t debut = le32(q + 8);
    const std::uint64_t fin = le32(q + 12);
    m.debut = debut;
    // The stored end is the last frame played, while `fin` is one past it: 100 to 199 gives 200.
    // An end before the start yields a loop of one frame. The 64-bit type keeps the addition from
    // wrapping.
    m.fin = std::max(debut, fin) + 1;
    m.origine = "smpl";
    m.sens = type == 2 ? "arriere" : type == 1 ? "aller-retour" : "avant";
    m.repetitions = le32(q + 20);
    r.marqueurs.push_back(std::move(m));
  }
}

void lire_inst(const Octets& b, FicheDetaillee& r) {
  if (b.size() < 7) return;
  const std::uint8_t* p = b.data();
  Instrument i;
  // Notes and velocities are unsigned; the detune and the gain are signed bytes.
  i.note_midi = p[0];
  i.desaccord = static_cast<std::int8_t>(p[1]);
  i.gain = static_cast<std::int8_t>(p[2]);
  i.note_basse = p[3];
  i.note_haute = p[4];
  i.velocite_basse = p[5];
  i.velocite_haute = p[6];
  r.instrument = i;
}

}  // namespace ulma
