/*
 * Describes channel layouts as bit masks, builds and applies the matrices that mix one layout into
 * another, and keeps a timed history of channel levels for meters. A mask is checked against the
 * channel count, spread into one bit per channel, turned into weights and scaled so that
 * full-scale input cannot clip. The meters work apart from that: decoded blocks are cut into short
 * windows stamped with ring positions, usually before they are heard, and a snapshot later picks
 * those that playback has reached. Both sides share one history under its mutex.
 */
#include "moteur/multicanal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>

#include "commun/json_sortie.h"

namespace ulma {

namespace {

// The gain that keeps power when a signal is split over two outputs: 0.7071² × 2 = 1.
constexpr float kRacineDemi = 0.70710677f;
constexpr int kBitsMax = 26;
// About 12 seconds of windows at 10 ms each; `kTramesCretes` covers about 120 ms.
constexpr std::size_t kTramesMax = 1200;
constexpr std::size_t kTramesCretes = 12;

constexpr std::uint64_t bit(int b) { return std::uint64_t{1} << b; }

// Bits found in none of the three groups (2, 8, 11, 13, 16, 23) lie on the middle line and feed
// both sides.
constexpr std::uint64_t kGauches = bit(0) | bit(4) | bit(6) | bit(9) | bit(12) | bit(15) | bit(18) | bit(20) | bit(22);
constexpr std::uint64_t kDroites = bit(1) | bit(5) | bit(7) | bit(10) | bit(14) | bit(17) | bit(19) | bit(21) | bit(24);
constexpr std::uint64_t kBasses = bit(3) | bit(25);

// Indexed by bit number, so the order is fixed. "Ls" and "Rs" each appear twice (bits 4 and 9, 5
// and 10); `noms_canaux` tells them apart.
const char* const kNoms[kBitsMax] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs", "Lc", "Rc", "Cs",
                                     "Ls",  "Rs",  "Tc",  "Tfl", "Tfc", "Tfr", "Tbl", "Tbc", "Tbr",
                                     "Lbc", "Rbc", "Lw",  "Rw",  "Lh",  "Ch",  "Rh",  "LFE2"};

// The count is capped at 26, so 30 channels get 26 bits and `bits_des_canaux` pads the last four.
std::uint64_t bits_bas(std::uint32_t n) {
  const int k = static_cast<int>(std::min<std::uint32_t>(n, kBitsMax));
  return k == 64 ? ~std::uint64_t{0} : bit(k) - 1;
}

// A mask is rejected when its number of bits differs from the channel count. With 7 or 8 channels
// the plain run of lowest bits is rejected too: 0xFF has the right 8 bits, yet it is replaced by
// the default layout, which uses bits 9 and 10 instead of 6 and 7.
bool masque_douteux(std::uint32_t n, std::uint64_t masque) {
  if (static_cast<std::uint32_t>(std::popcount(masque)) != n) return true;
  return (n == 7 || n == 8) && masque == bits_bas(n);
}

std::uint64_t masque_verifie(std::uint32_t n, std::uint64_t masque) {
  return masque_douteux(n, masque) ? masque_par_defaut(n) : masque;
}

// The bit of each channel in ascending order; -1 for a padding channel.
std::vector<int> bits_des_canaux(std::uint32_t n, std::uint64_t masque) {
  // The i-th channel of a frame belongs to the i-th set bit. The result has exactly n elements, so
  // callers index it by channel without a check.
  std::vector<int> r;
  r.reserve(n);
  for (int b = 0; b < 64 && r.size() < n; ++b) {
    if (masque & bit(b)) r.push_back(b);
  }
  while (r.size() < n) r.push_back(-1);
  return r;
}

// The range test comes first because shifting by -1, the padding value, is undefined.
bool dans(std::uint64_t groupe, int b) { return b >= 0 && b < 64 && (groupe & bit(b)) != 0; }

// One divisor, the largest row sum, serves the whole matrix: scaling each row alone would shift
// the balance between outputs. Matrices already within 1 are left as they are, never amplified.
void normaliser_lignes(std::vector<float>& m, std::uint32_t lignes, std::uint32_t colonnes) {
  float max_somme = 0;
  for (std::uint32_t o = 0; o < lignes; ++o) {
    float s = 0;
    for (std::uint32_t i = 0; i < colonnes; ++i) s += std::fabs(m[static_cast<std::size_t>(o) * colonnes + i]);
    max_somme = std::max(max_somme, s);
  }
  if (max_somme > 1.0f) {
    for (float& v : m) v /= max_somme;
  }
}

// Levels of one window for each channel. `carre` holds the mean square, whose root is taken only
// on reading; `noms` is shared between windows so that labels are not copied for each.
struct TrameVumetre {
  std::vector<float> crete;
  std::vector<float> carre;
  std::shared_ptr<const std::vector<std::string>> noms;
  std::uint64_t position = 0;  // ring position of the window's first sample
  std::uint64_t fin = 0;       // ring position just after its last sample
};

// Windows heard longer ago than this many window lengths describe no sound heard now (a
// stereo track followed, or a file decoded ahead was dropped): the answer is empty.
constexpr std::uint64_t kFenetresPerimees = 50;

struct Historique {
  std::mutex verrou;  // guards every field
  std::deque<TrameVumetre> trames;
  std::uint64_t entendue = 0;            // heard position of the last `moteur_canaux`
  std::uint64_t entendue_precedente = 0;  // the one before it
};

// Process-wide, never destroyed (the engine thread may push while the process exits).
Historique& historique() {
  static Historique* h = new Historique();
  return *h;
}

// The negated comparison also sends NaN to -120, and infinity gives 0, so the result is always
// finite. An amplitude of 0.5 gives about -6.02.
double en_db(double x) {
  if (!(x > 1e-6) || !std::isfinite(x)) return x > 1e-6 ? 0.0 : -120.0;
  return std::max(-120.0, 20.0 * std::log10(x));
}

}  // namespace

std::uint64_t masque_par_defaut(std::uint32_t n) {
  switch (n) {
    case 0:
    case 1:
      return bit(2);
    case 2:
      return bit(0) | bit(1);
    case 3:
      return bit(0) | bit(1) | bit(2);
    case 4:
      return bit(0) | bit(1) | bit(4) | bit(5);
    case 5:
      return bit(0) | bit(1) | bit(2) | bit(4) | bit(5);
    case 6:
      // From six channels up the surround pair sits on bits 9 and 10, where four and five channels
      // use 4 and 5; eight channels have both pairs.
      return bit(0) | bit(1) | bit(2) | bit(3) | bit(9) | bit(10);
    case 7:
      return bit(0) | bit(1) | bit(2) | bit(3) | bit(8) | bit(9) | bit(10);
    case 8:
      return bit(0) | bit(1) | bit(2) | bit(3) | bit(4) | bit(5) | bit(9) | bit(10);
    default:
      return bits_bas(n);
  }
}

std::vector<std::string> noms_canaux(std::uint32_t n, std::uint64_t masque) {
  // For a single channel this differs from `masque_verifie`: a bad mask gives bit 0, labelled "L",
  // not the centre.
  if (masque_douteux(n, masque)) masque = n >= 3 && n <= 8 ? masque_par_defaut(n) : bits_bas(n);
  // With a pair on bits 9 or 10 present, bits 4 and 5 are renamed "Lb" and "Rb" to avoid duplicate
  // labels. The default eight channels read L, R, C, LFE, Lb, Rb, Ls, Rs.
  const bool cotes = (masque & (bit(9) | bit(10))) != 0;
  std::vector<std::string> r;
  r.reserve(n);
  for (int b : bits_des_canaux(n, masque)) {
    if (b == 4 && cotes) {
      r.emplace_back("Lb");
    } else if (b == 5 && cotes) {
      r.emplace_back("Rb");
    } else {
      r.emplace_back(b >= 0 && b < kBitsMax ? kNoms[b] : "?");
    }
  }
  return r;
}

// Elements 0 to n-1 are the left row and n to 2n-1 the right row. Front left and right enter at 1,
// the others at 0.7071.
std::vector<float> matrice_stereo(std::uint32_t n, std::uint64_t masque) {
  masque = masque_verifie(n, masque);
  std::vector<float> m(2 * static_cast<std::size_t>(n), 0.0f);
  const auto bits = bits_des_canaux(n, masque);
  for (std::uint32_t i = 0; i < n; ++i) {
    const int b = bits[i];
    // The column stays zero: bass channels are left out of the down-mix.
    if (dans(kBasses, b)) continue;
    if (dans(kGauches, b)) {
      m[i] = b == 0 ? 1.0f : kRacineDemi;
    } else if (dans(kDroites, b)) {
      m[n + i] = b == 1 ? 1.0f : kRacineDemi;
    } else {
      m[i] = m[n + i] = kRacineDemi;
    }
  }
  // For the default six channels each row sums to 1 + 0.7071 + 0.7071 = 2.414, so the front weight
  // becomes 0.414 and the centre and surround weights 0.293.
  normaliser_lignes(m, 2, n);
  return m;
}

std::vector<float> matrice_remappage(std::uint32_t entree, std::uint32_t sortie, std::uint64_t masque) {
  if (sortie == 2) return matrice_stereo(entree, masque);
  // Mono is the mean of the two stereo rows, so stereo input gets 0.5 and 0.5. Those rows sum to
  // at most 1 and so does their mean; the division below only trims a rounding excess. An output
  // count of 0 also gets this single row.
  if (sortie <= 1) {
    const std::vector<float> s = matrice_stereo(entree, masque);
    std::vector<float> m(entree);
    float somme = 0;
    for (std::uint32_t i = 0; i < entree; ++i) {
      m[i] = (s[i] + s[entree + i]) / 2.0f;
      somme += std::fabs(m[i]);
    }
    if (somme > 1.0f) {
      for (float& v : m) v /= somme;
    }
    return m;
  }
  masque = masque_verifie(entree, masque);
  const auto bits_entree = bits_des_canaux(entree, masque);
  const std::uint64_t masque_sortie = sortie <= 8 ? masque_par_defaut(sortie) : bits_bas(sortie);
  const auto bits_sortie = bits_des_canaux(sortie, masque_sortie);
  // The test on `b` keeps a padding input (-1) from matching a padding output.
  auto index_sortie = [&](int b) -> std::optional<std::uint32_t> {
    for (std::uint32_t o = 0; o < sortie; ++o) {
      if (bits_sortie[o] == b && b >= 0) return o;
    }
    return std::nullopt;
  };
  std::vector<float> m(static_cast<std::size_t>(sortie) * entree, 0.0f);
  auto ajouter = [&](std::uint32_t o, std::uint32_t i, float w) { m[static_cast<std::size_t>(o) * entree + i] += w; };
  // The nearest replacements for a channel the output lacks, in order of preference; the first one
  // present in the output wins.
  auto substituts = [](int b) -> std::vector<int> {
    switch (b) {
      case 4: return {9};
      case 5: return {10};
      case 9: return {4};
      case 10: return {5};
      case 6: return {0};
      case 7: return {1};
      case 11: return {2};
      case 12: return {0};
      case 13: return {2};
      case 14: return {1};
      case 15: return {4, 9};
      case 17: return {5, 10};
      case 18: return {4, 9};
      case 19: return {5, 10};
      case 20: case 22: return {0};
      case 21: case 24: return {1};
      case 23: return {2};
      default: return {};
    }
  };
  // The output has at least three channels here, and those layouts all contain bits 0 and 1, so
  // both indexes are valid.
  const std::uint32_t avant_gauche = index_sortie(0).value_or(0);
  const std::uint32_t avant_droite = index_sortie(1).value_or(1);
  for (std::uint32_t i = 0; i < entree; ++i) {
    const int b = bits_entree[i];
    if (auto o = index_sortie(b)) {
      ajouter(*o, i, 1.0f);
      continue;
    }
    bool fait = false;
    for (int s : substituts(b)) {
      if (auto o = index_sortie(s)) {
        // When the input also has the replacement channel, the two share one output and the moved
        // one enters at 0.7071; otherwise it takes the free place at full gain. Going from eight
        // channels to six, bit 4 joins bit 9, that row sums to 1.707, and the final scaling brings
        // the weights to 0.414 and 0.586.
        ajouter(*o, i, dans(masque, s) ? kRacineDemi : 1.0f);
        fait = true;
        break;
      }
    }
    if (fait || dans(kBasses, b)) continue;
    if (dans(kGauches, b)) {
      ajouter(avant_gauche, i, kRacineDemi);
    } else if (dans(kDroites, b)) {
      ajouter(avant_droite, i, kRacineDemi);
    } else if (b == 8 || b == 16) {
      // A rear centre is split over a complete pair, bits 4 and 5 first, then 9 and 10, and over
      // the fronts as a last resort.
      auto bl = index_sortie(4), br = index_sortie(5), sl = index_sortie(9), sr = index_sortie(10);
      if (bl && br) {
        ajouter(*bl, i, kRacineDemi);
        ajouter(*br, i, kRacineDemi);
      } else if (sl && sr) {
        ajouter(*sl, i, kRacineDemi);
        ajouter(*sr, i, kRacineDemi);
      } else {
        ajouter(avant_gauche, i, kRacineDemi);
        ajouter(avant_droite, i, kRacineDemi);
      }
    } else {
      ajouter(avant_gauche, i, kRacineDemi);
      ajouter(avant_droite, i, kRacineDemi);
    }
  }
  normaliser_lignes(m, sortie, entree);
  return m;
}

// `matrice` must hold `sortie` × `entree` weights. `r` must not own the samples behind `e`: it is
// resized before they are read.
void appliquer_matrice(std::span<const float> matrice, std::uint32_t entree, std::uint32_t sortie,
                       std::span<const float> e, std::vector<float>& r) {
  const std::size_t n = entree == 0 ? 0 : e.size() / entree;
  r.resize(n * sortie);
  for (std::size_t k = 0; k < n; ++k) {
    const float* trame = e.data() + k * entree;
    for (std::uint32_t o = 0; o < sortie; ++o) {
      const float* ligne = matrice.data() + static_cast<std::size_t>(o) * entree;
      float v = 0;
      for (std::uint32_t i = 0; i < entree; ++i) v += ligne[i] * trame[i];
      r[k * sortie + o] = v;
    }
  }
}

void ecrire_json(SortieJson& s, const VumetresCanaux& v) {
  s.debut_objet();
  champ(s, "noms", v.noms);
  champ(s, "cretes", v.cretes);
  champ(s, "rms", v.rms);
  s.fin_objet();
}

std::string vumetres_json(const VumetresCanaux& v) { return en_json(v); }

void vumetres_pousser(std::uint64_t debut, std::uint64_t premiere, double rapport, std::uint32_t canaux_sortie,
                      std::uint32_t freq, std::span<const std::vector<float>> plans, std::uint32_t canaux,
                      std::uint64_t masque) {
  const std::uint32_t c = std::min<std::uint32_t>(canaux, static_cast<std::uint32_t>(plans.size()));
  if (c == 0) return;
  std::size_t longueur = plans[0].size();
  // The shortest plane sets the length, so no plane is read past its end.
  for (std::uint32_t k = 0; k < c; ++k) longueur = std::min(longueur, plans[k].size());
  // About 10 ms, but at least 64 frames: 480 at 48000 Hz.
  const std::size_t fenetre = std::max<std::size_t>(64, freq / 100);
  Historique& h = historique();
  std::shared_ptr<const std::vector<std::string>> noms;
  {
    std::lock_guard v(h.verrou);
    if (!h.trames.empty() && h.trames.back().noms && h.trames.back().noms->size() == c) noms = h.trames.back().noms;
  }
  if (!noms) noms = std::make_shared<const std::vector<std::string>>(noms_canaux(c, masque));
  for (std::size_t debut_fenetre = 0; debut_fenetre < longueur; debut_fenetre += fenetre) {
    const std::size_t l = std::min(fenetre, longueur - debut_fenetre);
    TrameVumetre t;
    t.crete.assign(c, 0.0f);
    t.carre.assign(c, 0.0f);
    t.noms = noms;
    for (std::uint32_t k = 0; k < c; ++k) {
      float pic = 0;
      double somme = 0;
      for (std::size_t i = debut_fenetre; i < debut_fenetre + l; ++i) {
        const float x = plans[k][i];
        // Skipped samples still count in the divisor, so they act as silence; one NaN would
        // otherwise spoil the whole mean.
        if (!std::isfinite(x)) continue;
        pic = std::max(pic, std::fabs(x));
        somme += static_cast<double>(x) * x;
      }
      t.crete[k] = pic;
      t.carre[k] = static_cast<float>(somme / static_cast<double>(l));
    }
    // Converts a file frame to a ring position. With `debut` 1000, frame 480, `rapport` 0.91875
    // and two outputs: 480 × 0.91875 = 441, and 1000 + 441 × 2 = 1882. Starting from the absolute
    // frame keeps rounding from adding up and makes each window end where the next begins.
    const auto en_anneau = [&](std::size_t i) {
      const double images = static_cast<double>(premiere + i) * rapport;
      return debut + static_cast<std::uint64_t>(std::llround(std::max(0.0, images))) * std::max<std::uint32_t>(canaux_sortie, 1);
    };
    t.position = en_anneau(debut_fenetre);
    t.fin = en_anneau(debut_fenetre + l);
    // Windows at or after the new position are replaced first, as after a jump back, which keeps
    // positions strictly ascending; the snapshot's search relies on it.
    std::lock_guard v(h.verrou);
    while (!h.trames.empty() && h.trames.back().position >= t.position) h.trames.pop_back();
    // The front window goes when the history is too long or when its successor has been heard too.
    // With starts 0, 960, 1920 and 1000 heard, 0 goes and 960 stays as the current window.
    while (!h.trames.empty() &&
           (h.trames.size() > kTramesMax ||
            (h.trames.size() >= 2 && h.trames[1].position <= h.entendue && h.entendue < t.position))) {
      h.trames.pop_front();
    }
    h.trames.push_back(std::move(t));
  }
}

VumetresCanaux vumetres_instantane(std::uint64_t entendue) {
  Historique& h = historique();
  VumetresCanaux r;
  std::lock_guard v(h.verrou);
  // Both marks move even when the answer is empty. Peaks cover the time since the previous call,
  // so a second reader would shorten that span for the first.
  h.entendue_precedente = h.entendue;
  h.entendue = entendue;
  std::size_t entendues = 0;
  while (entendues < h.trames.size() && h.trames[entendues].position <= entendue) ++entendues;
  if (entendues == 0) return r;
  const TrameVumetre& der = h.trames[entendues - 1];
  const std::uint64_t longueur = der.fin > der.position ? der.fin - der.position : 1;
  // The first comparison prevents unsigned wrap-around. A window of 960 positions expires 48000
  // positions after its end.
  if (entendue > der.fin && entendue - der.fin > kFenetresPerimees * longueur) return r;
  const std::size_t c = der.crete.size();
  if (der.noms) r.noms = *der.noms;
  r.noms.resize(c, "?");
  std::vector<float> pics = der.crete;
  // A position that moved back makes the previous mark meaningless, so only the window count then
  // limits the search.
  const std::uint64_t limite = entendue < h.entendue_precedente ? 0 : h.entendue_precedente;
  // Peaks take the maximum over up to 12 windows, back to the one playing at the previous call, so
  // short peaks between two calls still show. With starts 0, 960, 1920, 2880, previous 1000 and
  // now 3000, the windows from 960 on count. A change of channel count stops the walk.
  for (std::size_t j = entendues - 1, vues = 1; j > 0 && vues < kTramesCretes; --j, ++vues) {
    const TrameVumetre& t = h.trames[j - 1];
    if (t.crete.size() != c || !(h.trames[j].position > limite)) break;
    for (std::size_t k = 0; k < c; ++k) pics[k] = std::max(pics[k], t.crete[k]);
  }
  for (std::size_t k = 0; k < c; ++k) {
    r.cretes.push_back(en_db(pics[k]));
    // The RMS comes from the newest heard window alone, unlike the peaks.
    r.rms.push_back(en_db(std::sqrt(static_cast<double>(der.carre[k]))));
  }
  return r;
}

void vumetres_oublier() {
  Historique& h = historique();
  std::lock_guard v(h.verrou);
  h.trames.clear();
  // The marks belong to the forgotten positions, so they are reset with the windows.
  h.entendue = h.entendue_precedente = 0;
}

}  // namespace ulma
