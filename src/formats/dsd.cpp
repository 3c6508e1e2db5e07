/*
 * Reads DSF and DSDIFF files holding uncompressed DSD and turns their one-bit stream into float
 * PCM at 88,200 or 96,000 Hz. A header parser fills one description of the sound, from which the
 * output rate, a cached low-pass filter and the track's information are derived. The source object
 * then gathers bytes per channel, converts them through the filter's tables and hands the channels
 * over in speaker order. It keeps a filter's length of past bytes between reads, and a seek
 * rebuilds that history so that decoding resumes exactly as if it had run straight through.
 */
#include "formats/dsd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>

#include "formats/octets.h"

namespace ulma {

namespace {

// The DSD idle pattern: silence wherever bytes are missing.
constexpr std::uint8_t kRepos = 0x69;
// Cap on a PROP or DIIN payload held in memory; a longer one is cut here and its sub-chunks are
// clipped to what was kept.
constexpr std::size_t kChargeMax = 65536;

// The common result of both parsers. On success canaux is 1 to 8 and ordre has exactly that many
// entries, which SourceDsd relies on when it indexes its channel buffers.
struct EnteteDsd {
  std::optional<std::string> titre, artiste;  // DSDIFF only
  std::uint32_t frequence = 0;
  std::uint32_t canaux = 0;
  std::uint32_t masque = 0;
  std::vector<std::uint32_t> ordre;  // input channel of each output channel
  std::uint64_t debut = 0;           // file offset of the sound data
  std::uint64_t octets_canal = 0;
  std::uint64_t taille_bloc = 1;     // 1 for DSDIFF (byte-interleaved)
  bool lsb_premier = false;          // every byte is bit-reversed on reading
  bool dff = false;
};

OuvertureLecteur refus_dsd(std::string t) { return refus(std::move(t)); }

// Speaker mask for a bare channel count, used when the file gives no usable layout: 2 gives 0x3, 5
// gives 0x37. Above 8 the result is 0, though both parsers refuse such counts.
std::uint32_t masque_defaut(std::uint32_t canaux) {
  static constexpr std::uint32_t kMasques[9] = {0x4, 0x4, 0x3, 0x7, 0x33, 0x37, 0x60F, 0x70F, 0x63F};
  return canaux <= 8 ? kMasques[canaux] : 0;
}

std::vector<std::uint32_t> ordre_stocke(std::uint32_t n) {
  std::vector<std::uint32_t> o(n);
  for (std::uint32_t i = 0; i < n; ++i) o[i] = i;
  return o;
}

// Returns nothing on success and the failure otherwise, in which case e may be partly filled and
// must not be used.
std::optional<OuvertureLecteur> lire_dsf(LecteurOctets& l, EnteteDsd& e) {
  std::uint8_t t[52];
  auto r = l.lire_exact(0, t, 28);
  if (!r.ok()) return non_pris_en_charge(r.erreur().message);
  if (!*r) return non_pris_en_charge("fin du fichier");
  std::uint64_t taille_dsd = le64(t + 4);
  if (taille_dsd <= 28) taille_dsd = 28;
  r = l.lire_exact(taille_dsd, t, 52);
  if (!r.ok()) return non_pris_en_charge(r.erreur().message);
  if (!*r || std::memcmp(t, "fmt ", 4) != 0) return refus_dsd("DSF abîmé : bloc fmt introuvable");
  if (le32(t + 16) != 0) return refus_dsd("DSF compressé : non lisible");
  const std::uint32_t type = le32(t + 20), canaux = le32(t + 24), bits = le32(t + 32), bloc = le32(t + 44);
  e.frequence = le32(t + 28);
  const std::uint64_t echantillons = le64(t + 36);
  const std::uint64_t f = std::max<std::uint64_t>(le64(t + 4), 52);
  std::uint8_t d[12];
  r = l.lire_exact(f + 28, d, 12);
  if (!r.ok()) return non_pris_en_charge(r.erreur().message);
  if (!*r || std::memcmp(d, "data", 4) != 0 || canaux < 1 || canaux > 8 || bloc == 0 || (bits != 1 && bits != 8)) {
    return refus_dsd("DSF abîmé : en-tête incohérent");
  }
  // The data size is bounded by what the file holds, so that no block group larger than
  // the file is ever allocated.
  auto longueur = l.longueur();
  if (!longueur.ok()) return non_pris_en_charge(longueur.erreur().message);
  const std::uint64_t dispo = *longueur > f + 28 ? *longueur - (f + 28) : 0;
  const std::uint64_t taille = std::min(le64(d + 4), dispo);
  // Counts whole block groups, one block per channel. For stereo with 4,096-byte blocks, a size of
  // 20,000 leaves 19,988 bytes after the 12-byte chunk header, so 2 groups and 8,192 bytes per
  // channel.
  const std::uint64_t blocs = (taille > 12 ? taille - 12 : 0) / (static_cast<std::uint64_t>(canaux) * bloc);
  e.canaux = canaux;
  e.taille_bloc = bloc;
  // The sample count, rounded up to whole bytes, cuts off the padding of the last block: 60,001
  // samples need 7,501 bytes, fewer than the 8,192 stored.
  e.octets_canal = std::min(blocs * bloc, echantillons / 8 + (echantillons % 8 != 0));
  e.debut = f + 40;
  // The filter tables take the highest bit of a byte as the oldest sample, so files that store the
  // oldest sample lowest need their bytes reversed.
  e.lsb_premier = bits == 1;
  e.ordre = ordre_stocke(canaux);
  // These two channel types name a layout that differs from the default for their count: four
  // channels would otherwise get 0x33, and six 0x60F.
  if (type == 5 && canaux == 4) e.masque = 0x0F;
  else if (type == 7 && canaux == 6) e.masque = 0x3F;
  else e.masque = masque_defaut(canaux);
  return std::nullopt;
}

std::string texte_leger(const std::uint8_t* p, std::size_t n) {
  // Invalid UTF-8 is replaced, then blanks are trimmed.
  std::string t;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = p[i];
    // Sequence length from the lead byte, 0 when it cannot start one. A sequence cut by the end of
    // the text or lacking a continuation byte becomes U+FFFD, and the scan moves on by a single
    // byte so that valid text right after it survives.
    std::size_t l = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool bon = l > 0 && i + l <= n;
    for (std::size_t k = 1; bon && k < l; ++k) bon = (p[i + k] & 0xC0) == 0x80;
    if (bon) {
      t.append(reinterpret_cast<const char*>(p + i), l);
      i += l;
    } else {
      t += "\xEF\xBF\xBD";
      ++i;
    }
  }
  const auto debut = t.find_first_not_of(" \t\r\n");
  if (debut == std::string::npos) return {};
  return t.substr(debut, t.find_last_not_of(" \t\r\n") - debut + 1);
}

// Walks the top-level chunks once, collecting the sound's position, the properties and the tags,
// and checks for missing pieces after the loop, so PROP and the sound may come in either order.
// Returns nothing on success, like lire_dsf.
std::optional<OuvertureLecteur> lire_dff(LecteurOctets& l, EnteteDsd& e) {
  std::uint8_t t[16];
  auto r = l.lire_exact(0, t, 16);
  if (!r.ok()) return non_pris_en_charge(r.erreur().message);
  if (!*r) return non_pris_en_charge("fin du fichier");
  if (std::memcmp(t + 12, "DSD ", 4) != 0) return refus_dsd("DFF abîmé : pas de forme DSD");
  auto longueur = l.longueur();
  if (!longueur.ok()) return non_pris_en_charge(longueur.erreur().message);
  const std::uint64_t taille_frm = be64(t + 4);
  // The declared size excludes the 12-byte chunk header. Adding 12 saturates instead of wrapping
  // for sizes near 2^64, and the real file length then bounds the walk.
  const std::uint64_t fin = std::min<std::uint64_t>(*longueur, taille_frm > ~0ull - 12 ? ~0ull : taille_frm + 12);
  bool freq_vue = false, son_vu = false;
  std::vector<std::uint8_t> ids;  // 4 bytes per channel
  std::vector<std::uint8_t> charge;
  const std::string dst = "DFF compressé en DST : Ulma ne lit que le DSD non compressé";
  // Sub-chunks of an in-memory payload.
  auto sous_blocs = [](const std::vector<std::uint8_t>& c, std::size_t depuis, auto&& voir) {
    std::size_t p = depuis;
    while (p + 12 <= c.size()) {
      const std::uint64_t n = be64(c.data() + p + 4);
      const std::size_t dispo = c.size() - (p + 12);
      voir(c.data() + p, c.data() + p + 12, static_cast<std::size_t>(std::min<std::uint64_t>(n, dispo)));
      if (n > dispo) break;
      // Chunks are padded to an even length that the size field does not count: a 5-byte one takes
      // 12 + 5 + 1 = 18 bytes.
      p += 12 + static_cast<std::size_t>(n) + (n & 1);
    }
  };
  for (std::uint64_t p = 16; p + 12 <= fin;) {
    std::uint8_t h[12];
    auto k = l.lire_exact(p, h, 12);
    if (!k.ok()) return non_pris_en_charge(k.erreur().message);
    if (!*k) break;
    const std::uint64_t n = be64(h + 4);
    const std::uint64_t debut = p + 12;
    const auto lire_charge = [&]() -> bool {
      // fin - debut cannot go negative, since the loop condition keeps p + 12 within fin. The
      // second resize drops what a short read did not deliver.
      charge.resize(static_cast<std::size_t>(std::min<std::uint64_t>({n, kChargeMax, fin - debut})));
      auto c = l.lire_a(debut, charge.data(), charge.size());
      if (!c.ok()) return false;
      charge.resize(*c);
      return true;
    };
    if (std::memcmp(h, "DST ", 4) == 0) return refus_dsd(dst);
    if (std::memcmp(h, "DSD ", 4) == 0) {
      e.debut = debut;
      // This is still the total for all channels, because the channel count may not be known yet.
      e.octets_canal = std::min(n, fin - debut);  // divided by the channels below
      son_vu = true;
    } else if (std::memcmp(h, "PROP", 4) == 0) {
      if (!lire_charge()) return non_pris_en_charge("lecture");
      std::optional<std::string> refus_cmpr;
      // The payload opens with a 4-byte property type, so the sub-chunks start at 4.
      sous_blocs(charge, 4, [&](const std::uint8_t* id, const std::uint8_t* q, std::size_t m) {
        if (std::memcmp(id, "FS  ", 4) == 0 && m >= 4) {
          e.frequence = be32(q);
          freq_vue = true;
        } else if (std::memcmp(id, "CHNL", 4) == 0 && m >= 2) {
          e.canaux = be16(q);
          // Bounded by both the declared channels and the bytes present. A short list is caught
          // later by the size test, and the stored order is then kept.
          ids.assign(q + 2, q + 2 + std::min<std::size_t>(m - 2, std::size_t{4} * e.canaux));
        } else if (std::memcmp(id, "CMPR", 4) == 0 && m >= 4 && std::memcmp(q, "DSD ", 4) != 0) {
          refus_cmpr = dst;
        }
      });
      if (refus_cmpr) return refus_dsd(*refus_cmpr);
    } else if (std::memcmp(h, "DIIN", 4) == 0) {
      if (!lire_charge()) return non_pris_en_charge("lecture");
      sous_blocs(charge, 0, [&](const std::uint8_t* id, const std::uint8_t* q, std::size_t m) {
        const bool titre = std::memcmp(id, "DITI", 4) == 0, artiste = std::memcmp(id, "DIAR", 4) == 0;
        if ((!titre && !artiste) || m < 4) return;
        // The text follows a 32-bit length, which is limited to the bytes that remain in the
        // sub-chunk.
        const std::string v = texte_leger(q + 4, std::min<std::size_t>(be32(q), m - 4));
        if (v.empty()) return;
        (titre ? e.titre : e.artiste) = v;
      });
    }
    const std::uint64_t suivant = debut + n + (n & 1);
    // A huge n can wrap the sum; stopping when the position does not advance prevents an endless
    // loop.
    if (suivant <= p) break;
    p = suivant;
  }
  if (!freq_vue || e.canaux < 1 || e.canaux > 8 || !son_vu) {
    return refus_dsd("DFF abîmé : fréquence, canaux ou son introuvables");
  }
  e.octets_canal /= e.canaux;
  e.dff = true;
  // Speakers by channel identifier; any unknown or repeated one keeps the stored order.
  static constexpr struct {
    const char* id;
    std::uint32_t bit;
  } kHautParleurs[] = {{"SLFT", 0x1}, {"MLFT", 0x1}, {"SRGT", 0x2}, {"MRGT", 0x2}, {"C   ", 0x4},
                       {"LFE ", 0x8}, {"LS  ", 0x10}, {"RS  ", 0x20}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vus;  // (speaker bit, input channel)
  std::uint32_t masque = 0;
  bool tous = ids.size() == std::size_t{4} * e.canaux;
  for (std::uint32_t i = 0; tous && i < e.canaux; ++i) {
    std::uint32_t bit = 0;
    for (const auto& h : kHautParleurs) {
      if (std::memcmp(ids.data() + 4 * i, h.id, 4) == 0) bit = h.bit;
    }
    if (bit == 0 || (masque & bit)) tous = false;
    masque |= bit;
    vus.emplace_back(bit, i);
  }
  if (tous) {
    // Sorting by speaker bit puts the output channels in mask order. A file storing SRGT then SLFT
    // gives (2, 0) and (1, 1), sorted to (1, 1) and (2, 0), so ordre is {1, 0} and the mask 0x3.
    std::sort(vus.begin(), vus.end());
    e.masque = masque;
    for (const auto& v : vus) e.ordre.push_back(v.second);
  } else {
    e.masque = masque_defaut(e.canaux);
    e.ordre = ordre_stocke(e.canaux);
  }
  return std::nullopt;
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40, then 0x80.
std::uint8_t inverser(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Reverses the bits of every byte, eight bytes at a time (a loop the compiler vectorises;
// a table look-up per byte cost a tenth of a DSD512 decode).
void inverser_tous(std::uint8_t* o, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, o + i, 8);
    // The masks keep each shift inside its own byte, so the result does not depend on the
    // machine's byte order.
    v = (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
    v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
    v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
    std::memcpy(o + i, &v, 8);
  }
  for (; i < n; ++i) o[i] = inverser(o[i]);
}

// Between successful calls, each tampons_ buffer holds exactly G = filtre_->groupes history bytes,
// and p_ equals position_ * c_. lire and aller both restore this state; dsd_convertir depends on
// it to find the first new byte at index G.
class SourceDsd final : public SourcePcm {
 public:
  // The later initialisers read e_ and c_, so the members must stay declared in this order. At
  // 2,822,400 Hz rendered at 88,200, c_ is 32 / 8 = 4 bytes. Bytes too few for a last whole frame
  // are left out of total_.
  SourceDsd(EnteteDsd e, std::unique_ptr<SourceOctets> octets, std::shared_ptr<const FiltreDsd> filtre,
            std::uint32_t rendu)
      : e_(std::move(e)), octets_(std::move(octets)), filtre_(std::move(filtre)),
        c_(e_.frequence / rendu / 8), total_(e_.octets_canal / c_), tampons_(e_.canaux), plans_(e_.canaux),
        octets_canaux_(e_.canaux), sorties_canaux_(e_.canaux) {
    for (auto& t : tampons_) t.assign(filtre_->groupes, kRepos);
  }
  std::uint64_t total() const { return total_; }

  // Appends up to n frames to each output plane and returns their number, 0 at the end. New bytes
  // go behind the history, the conversion covers both, and the buffers are then trimmed back to G
  // bytes.
  Resultat<std::size_t> lire(std::vector<std::vector<float>>& plans, std::size_t n) override {
    const std::uint64_t reste = total_ - std::min(total_, position_);
    const std::size_t compte = static_cast<std::size_t>(std::min<std::uint64_t>(n, reste));
    if (compte == 0) return std::size_t{0};
    if (auto r = lire_octets(p_, c_ * compte); !r.ok()) return r.erreur();
    const std::size_t g = filtre_->groupes;
    for (std::uint32_t k = 0; k < e_.canaux; ++k) {
      plans_[k].resize(compte);
      octets_canaux_[k] = tampons_[k].data();
      sorties_canaux_[k] = plans_[k].data();
    }
    dsd_convertir(*filtre_, octets_canaux_.data(), e_.canaux, c_, compte, sorties_canaux_.data());
    // The last G bytes are the history of the next call.
    for (auto& t : tampons_) t.erase(t.begin(), t.end() - static_cast<std::ptrdiff_t>(g));
    for (std::uint32_t k = 0; k < e_.canaux; ++k) {
      // The conversion works in the file's channel order; the reordering into speaker order
      // happens here.
      const auto& plan = plans_[e_.ordre[k]];
      plans[k].insert(plans[k].end(), plan.begin(), plan.end());
    }
    p_ += c_ * compte;
    position_ += compte;
    return compte;
  }

  // Clamps the target to the end and reloads the G bytes before it, so the next frame sees the
  // same history as in a straight read. With G = 105 and c_ = 4, frame 10 starts at byte 40: 65
  // idle bytes come first, then bytes 0 to 39.
  Resultat<std::uint64_t> aller(std::uint64_t image) override {
    image = std::min(image, total_);
    const std::uint64_t d = image * c_;
    const std::size_t g = filtre_->groupes;
    const std::uint64_t depuis = d > g ? d - g : 0;
    for (auto& t : tampons_) t.assign(d < g ? static_cast<std::size_t>(g - d) : 0, kRepos);
    if (auto r = lire_octets(depuis, static_cast<std::size_t>(d - depuis)); !r.ok()) return r.erreur();
    p_ = d;
    position_ = image;
    return image;
  }

 private:
  // Appends bytes [p, p + k) of every channel to its buffer; what the file lacks is idle.
  Resultat<void> lire_octets(std::uint64_t p, std::size_t k) {
    if (k == 0) return {};
    const std::uint32_t n = e_.canaux;
    if (e_.dff) {
      // Bytes of this request that lie within the sound, 0 once p is past its end; the inner min
      // keeps the subtraction from wrapping.
      const std::size_t utiles = static_cast<std::size_t>(std::min<std::uint64_t>(k, e_.octets_canal - std::min(p, e_.octets_canal)));
      brut_.resize(utiles * n);
      auto r = lire_directement(*octets_, e_.debut + p * n, brut_.data(), brut_.size());
      if (!r.ok()) return r.erreur();
      std::fill(brut_.begin() + static_cast<std::ptrdiff_t>(*r), brut_.end(), kRepos);
      for (std::uint32_t u = 0; u < n; ++u) {
        auto& t = tampons_[u];
        const std::size_t base = t.size();
        t.resize(base + k, kRepos);
        for (std::size_t i = 0; i < utiles; ++i) t[base + i] = brut_[i * n + u];
      }
      return {};
    }
    const std::uint64_t b = e_.taille_bloc;
    for (auto& t : tampons_) t.reserve(t.size() + k);
    while (k > 0) {
      // With 4,096-byte blocks, p = 10,000 is group 2, offset 1,808. Within the group the
      // channels' blocks follow one another, so channel 1's byte sits at 4,096 + 1,808 = 5,904 in
      // brut_.
      const std::uint64_t groupe = p / b, o = p % b;
      const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(k, b - o));
      if (p >= e_.octets_canal) {
        for (auto& t : tampons_) t.insert(t.end(), k, kRepos);
        return {};
      }
      // Reads are often smaller than a block, so the group stays in brut_ and is fetched again
      // only when p leaves it.
      if (groupe_ != groupe) {
        brut_.resize(static_cast<std::size_t>(b * n));
        auto r = lire_directement(*octets_, e_.debut + groupe * b * n, brut_.data(), brut_.size());
        if (!r.ok()) {
          // brut_ no longer holds the former group after a failed read, so its number is cleared
          // to force a new read.
          groupe_ = ~0ull;
          return r.erreur();
        }
        lus_ = *r;
        groupe_ = groupe;
        // Done once per fetched group, on the bytes really read; the idle bytes inserted below are
        // already in the order the tables expect.
        if (e_.lsb_premier) inverser_tous(brut_.data(), lus_);
      }
      const std::size_t utiles = static_cast<std::size_t>(std::min<std::uint64_t>(m, e_.octets_canal - p));
      for (std::uint32_t u = 0; u < n; ++u) {
        auto& t = tampons_[u];
        const std::size_t a = static_cast<std::size_t>(u * b + o);
        // Limited both by the channel's length and by what a short read delivered; the rest of the
        // m bytes is idle, so the channels stay equally long.
        const std::size_t la = std::min(utiles, a < lus_ ? lus_ - a : 0);
        t.insert(t.end(), brut_.begin() + static_cast<std::ptrdiff_t>(a), brut_.begin() + static_cast<std::ptrdiff_t>(a + la));
        t.insert(t.end(), m - la, kRepos);
      }
      p += m;
      k -= m;
    }
    return {};
  }

  EnteteDsd e_;
  std::unique_ptr<SourceOctets> octets_;
  std::shared_ptr<const FiltreDsd> filtre_;
  std::size_t c_;        // bytes per output frame per channel
  std::uint64_t total_;  // output frames
  std::vector<std::vector<std::uint8_t>> tampons_;  // per channel: G history bytes, then new ones
  std::vector<std::vector<float>> plans_;           // per input channel
  std::vector<const std::uint8_t*> octets_canaux_;  // tampons_[k].data() for one conversion
  std::vector<float*> sorties_canaux_;              // plans_[k].data() for one conversion
  std::vector<std::uint8_t> brut_;
  std::uint64_t groupe_ = ~0ull;  // the DSF block group kept in `brut_`
  std::size_t lus_ = 0;           // bytes of it really read
  std::uint64_t p_ = 0;           // byte position per channel
  std::uint64_t position_ = 0;    // output frames
};

// Modified Bessel function of order zero by its power series, where term k is the previous one
// times (x²/4) / k². It stops once a term no longer matters to the sum.
double bessel_i0(double x) {
  double somme = 1, terme = 1;
  const double q = x * x / 4;
  for (int k = 1; k < 1000; ++k) {
    terme *= q / (static_cast<double>(k) * k);
    somme += terme;
    if (terme < 1e-17 * somme) break;
  }
  return somme;
}

// Builds a Kaiser-windowed low-pass whose transition runs from 20 kHz to b, then folds its taps
// into one 256-entry table per input byte. b must be above 20,000, as the length divides by their
// difference.
std::shared_ptr<FiltreDsd> construire(std::uint32_t r, std::uint32_t b) {
  auto f = std::make_shared<FiltreDsd>();
  f->frequence = r;
  f->bord = b;
  const double pi = std::numbers::pi;
  // For r = 2,822,400 and b = 44,100 this gives 833 taps, rounded up to 840 so that they fill 105
  // whole bytes.
  std::size_t n = static_cast<std::size_t>(std::ceil(102.05 / ((b - 20000.0) * 2 * pi / r * 2.285)));
  n = (n + 7) / 8 * 8;
  f->taps = n;
  const double fc = (b + 20000.0) / 2 / r;
  const double m = (static_cast<double>(n) - 1) / 2;
  const double beta = 11.16326;
  const double i0b = bessel_i0(beta);
  std::vector<double> taps(n);
  double somme = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(i) - m;
    const double ideal = d == 0 ? 2 * fc : std::sin(2 * pi * fc * d) / (pi * d);
    const double u = 2.0 * static_cast<double>(i) / (static_cast<double>(n) - 1) - 1;
    // Rounding could push 1 - u² slightly below zero at the ends of the window; the max keeps the
    // square root defined.
    const double fenetre = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - u * u))) / i0b;
    taps[i] = ideal * fenetre;
    somme += taps[i];
  }
  // With the taps summing to 1, a stream of constant ones comes out at 1.0 and constant zeros at
  // -1.0, apart from rounding.
  for (auto& t : taps) t /= somme;
  f->groupes = n / 8;
  f->tables.resize(f->groupes * 256);
  for (std::size_t g = 0; g < f->groupes; ++g) {
    for (int v = 0; v < 256; ++v) {
      double s = 0;
      // A set bit counts as +1 and a clear one as -1. Bit 0 is the newest sample of its byte and
      // meets the lowest tap, so a single look-up replaces eight multiplications.
      for (int k = 0; k < 8; ++k) s += (v >> k & 1) ? taps[8 * g + k] : -taps[8 * g + k];
      f->tables[256 * g + static_cast<std::size_t>(v)] = static_cast<float>(s);
    }
  }
  return f;
}

// Every filter built so far, never emptied.
std::mutex verrou_filtres;
std::vector<std::shared_ptr<const FiltreDsd>>* filtres = new std::vector<std::shared_ptr<const FiltreDsd>>;  // under verrou_filtres

// Here images counts one-bit samples, not rendered frames. The rate must already have been
// accepted, since the duration divides by it.
InfoFormat infos_dsd(const EnteteDsd& e, std::uint32_t rendu) {
  InfoFormat i;
  i.images = e.octets_canal * 8;
  i.octets_audio = e.octets_canal * e.canaux;
  i.conteneur = e.dff ? "DSDIFF" : "DSF";
  // Integer division gives the usual multiple: 2,822,400 / 689 = 4,096, and 4,096 / 64 = 64, hence
  // "DSD64".
  i.codec = "DSD" + std::to_string(rendu == 88200 ? e.frequence / 689 / 64 : e.frequence / 750 / 64);
  if (e.canaux >= 3) i.disposition = noms_canaux(e.masque);
  i.codec_code = "dsd";
  i.duree = static_cast<double>(*i.images) / e.frequence;
  i.bits = 1;
  i.frequence = e.frequence;
  i.frequence_rendu = rendu;
  i.canaux = static_cast<std::uint16_t>(e.canaux);
  if (e.titre) i.etiquettes.emplace_back("title", *e.titre);
  if (e.artiste) i.etiquettes.emplace_back("artist", *e.artiste);
  if (i.duree > 0) i.debit = static_cast<std::uint32_t>(std::llround(static_cast<double>(e.frequence) * e.canaux / 1000.0));
  return i;
}

}  // namespace

// Output rate for a DSD rate, or 0 if unsupported. 2,822,400 is 32 times 88,200 and passes;
// 4,233,600 is 48 times it, not a power of two, and is refused. The ratio divided by 8 is the
// source's whole number of bytes per frame.
std::uint32_t dsd_frequence_rendu(std::uint32_t r) {
  std::uint32_t base = 0;
  if (r >= 2822400 && r % 88200 == 0) base = 88200;
  else if (r >= 2822400 && r % 96000 == 0) base = 96000;
  if (base == 0) return 0;
  const std::uint32_t q = r / base;
  return (q & (q - 1)) == 0 && q % 8 == 0 ? base : 0;
}

// The lock is held while a filter is built, so simultaneous openings at the same rate build it
// once and then share it.
std::shared_ptr<const FiltreDsd> dsd_filtre(std::uint32_t frequence, std::uint32_t bord) {
  std::lock_guard v(verrou_filtres);
  for (const auto& f : *filtres) {
    if (f->frequence == frequence && f->bord == bord) return f;
  }
  std::shared_ptr<const FiltreDsd> f = construire(frequence, bord);
  filtres->push_back(f);
  return f;
}

void dsd_convertir(const FiltreDsd& f, const std::uint8_t* const* octets, std::size_t canaux, std::size_t c,
                   std::size_t images, float* const* sorties) {
  // Frames are taken in runs and the tables sixteen at a time over the run of every
  // channel, so that each group of sixteen tables (16 KiB) is brought into the first-level
  // cache once per 2,048 frames whatever the filter's length, the rate and the channel
  // count; the bytes go by in order, which the processor fetches ahead. The sums are kept
  // in the output itself. Each frame's sum runs over the tables in the same order and in
  // the same groups of eight whatever the runs, so a frame decodes the same after a seek as
  // in a linear decode, and the same whatever the channel count.
  constexpr std::size_t kImagesPasse = 2048;
  // Stereo gets runs of 1,024 frames, six channels 341; mono is capped at 1,024.
  const std::size_t run = std::clamp<std::size_t>(kImagesPasse / std::max<std::size_t>(canaux, 1), 64, 1024);
  const std::size_t g = f.groupes;
  const float* tables = f.tables.data();
  // h points at the newest byte of the eight; older bytes lie at lower addresses and use the later
  // tables.
  auto huit = [](const float* q, const std::uint8_t* h) {
    return ((q[h[0]] + q[256 + h[-1]]) + (q[512 + h[-2]] + q[768 + h[-3]])) +
           ((q[1024 + h[-4]] + q[1280 + h[-5]]) + (q[1536 + h[-6]] + q[1792 + h[-7]]));
  };
  for (std::size_t j0 = 0; j0 < images; j0 += run) {
    const std::size_t k = std::min(run, images - j0);
    for (std::size_t u = 0; u < canaux; ++u) std::fill(sorties[u] + j0, sorties[u] + j0 + k, 0.0f);
    // The newest byte of frame j0 meets table 0; older bytes the following tables.
    const std::size_t neuf = g - 1 + c * (j0 + 1);
    std::size_t t = 0;
    for (; t + 16 <= g; t += 16) {
      const float* q = tables + 256 * t;
      for (std::size_t u = 0; u < canaux; ++u) {
        float* somme = sorties[u] + j0;
        const std::uint8_t* h = octets[u] + (neuf - t);
        for (std::size_t j = 0; j < k; ++j, h += c) {
          const float s = somme[j] + huit(q, h);
          somme[j] = s + huit(q + 2048, h - 8);
        }
      }
    }
    // Handles what the sixteens leave: 105 tables make six runs of sixteen, one of eight and a
    // single one in the last loop.
    if (t + 8 <= g) {
      const float* q = tables + 256 * t;
      for (std::size_t u = 0; u < canaux; ++u) {
        float* somme = sorties[u] + j0;
        const std::uint8_t* h = octets[u] + (neuf - t);
        for (std::size_t j = 0; j < k; ++j, h += c) somme[j] += huit(q, h);
      }
      t += 8;
    }
    for (; t < g; ++t) {
      const float* q = tables + 256 * t;
      for (std::size_t u = 0; u < canaux; ++u) {
        float* somme = sorties[u] + j0;
        const std::uint8_t* h = octets[u] + (neuf - t);
        for (std::size_t j = 0; j < k; ++j, h += c) somme[j] += q[h[0]];
      }
    }
  }
}

OuvertureLecteur dsd_ouvrir(ContexteOuverture& c) {
  LecteurOctets l(*c.source);
  std::uint8_t t[4];
  auto r = l.lire_exact(0, t, 4);
  if (!r.ok()) return non_pris_en_charge(r.erreur().message);
  EnteteDsd e;
  std::optional<OuvertureLecteur> echec;
  if (*r && std::memcmp(t, "DSD ", 4) == 0) echec = lire_dsf(l, e);
  else if (*r && std::memcmp(t, "FRM8", 4) == 0) echec = lire_dff(l, e);
  else return refus_dsd("Pas un fichier DSD");
  if (echec) return std::move(*echec);
  const std::uint32_t rendu = dsd_frequence_rendu(e.frequence);
  if (rendu == 0) return refus_dsd("Fréquence DSD non prévue : " + std::to_string(e.frequence) + " Hz");
  // The filter's upper edge is half the output rate, 44,100 for 88,200 and 48,000 for 96,000, as
  // content above it would fold back into the audible range.
  auto filtre = dsd_filtre(e.frequence, e.frequence % 44100 == 0 ? 44100 : 48000);
  DescriptionRendu d;
  d.freq = rendu;
  d.canaux = e.canaux;
  d.masque = e.masque;
  d.codec = "dsd";
  d.infos = infos_dsd(e, rendu);
  // e is moved away here, so the description above has to be filled first.
  auto source = std::make_unique<SourceDsd>(std::move(e), std::move(c.source), std::move(filtre), rendu);
  d.total = source->total();
  if (auto a = source->aller(0); !a.ok()) return non_pris_en_charge(a.erreur().message);
  return piste_rendu(std::string(c.chemin), std::move(d), std::move(source));
}

}  // namespace ulma
