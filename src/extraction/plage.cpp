#include "extraction/plage.h"

#include <sched.h>
#include <soxr.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "extraction/wav.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// Where each of the 26 positions goes when folding to stereo.
enum class Cote : std::uint8_t { Gauche, Droite, Deux, Aucun };
constexpr std::array<Cote, 26> kCotes{
    Cote::Gauche, Cote::Droite, Cote::Deux,   Cote::Aucun,  Cote::Gauche, Cote::Droite, Cote::Gauche,
    Cote::Droite, Cote::Deux,   Cote::Gauche, Cote::Droite, Cote::Deux,   Cote::Deux,   Cote::Deux,
    Cote::Deux,   Cote::Deux,   Cote::Deux,   Cote::Deux,   Cote::Gauche, Cote::Droite, Cote::Gauche,
    Cote::Droite, Cote::Gauche, Cote::Deux,   Cote::Droite, Cote::Aucun,
};

bool est_lfe(std::optional<Position> p) { return p == Position::Lfe1 || p == Position::Lfe2; }

// The position of channel `c` of a block: the c-th set bit of its mask, in bit order.
std::optional<Position> position_du_canal(std::uint64_t masque, std::uint32_t c) {
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (!(masque >> bit & 1)) continue;
    if (c-- == 0) return position_du_bit(bit);
  }
  return std::nullopt;
}

std::uint64_t images_saturees(double secondes, std::uint32_t freq) {
  const double x = std::isnan(secondes) ? 0.0 : std::round(std::max(secondes, 0.0) * freq);
  if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// AAC draws the noise of its noise-substituted bands from one pseudo-random sequence that
// runs through the whole track: after a seek those bands sound other noise than a decode
// from the start gives. Its frames are exactly those of a linear decode only when decoded
// from the start.
bool decoder_depuis_le_debut(const std::string& codec) { return codec.starts_with("aac"); }

// Walks the blocks of [S, E) at `freq` and hands every cut (one span per channel, all of
// one length) to `f`, which answers Resultat<void>. Positions come from the exact seek,
// then from counting frames; `chercher` false decodes from the start and drops what comes
// before S.
template <class F>
Resultat<void> parcourir(PisteAudio& piste, std::uint32_t freq, std::uint64_t S, std::uint64_t E, F&& f,
                         bool chercher = true) {
  BlocAudio bloc;
  std::uint64_t t = 0;
  bool en_main = false;
  if (S >= E) return {};
  if (S > 0 && chercher) {
    auto arrivee = piste.aller_exact(static_cast<double>(S) / freq, bloc);
    if (!arrivee.ok()) return std::move(arrivee).prendre_erreur();
    if (arrivee->hors_limites) return {};
    t = arrivee->atteinte ? S : images_saturees(arrivee->position, freq);
    en_main = true;
  }
  std::vector<std::span<const float>> tranches;
  while (true) {
    if (!en_main) {
      auto lu = piste.decoder(bloc);
      if (!lu.ok())
        return erreur("Décodage de « " + nom_fichier(piste.chemin()) + " » interrompu à " +
                      temps_nomme(static_cast<double>(t) / freq) + " : " + lu.erreur().message);
      if (*lu == PisteAudio::Lu::Fin) return {};
    }
    en_main = false;
    const std::size_t n = bloc.images();
    if (n == 0) continue;
    if (t + n <= S) {
      t += n;
      continue;
    }
    if (t >= E) return {};
    const std::size_t de = S > t ? static_cast<std::size_t>(S - t) : 0;
    const std::size_t a = static_cast<std::size_t>(std::min<std::uint64_t>(n, E - t));
    tranches.clear();
    for (const auto& plan : bloc.plans) tranches.emplace_back(plan.data() + de, a - de);
    if (auto r = f(std::span<const std::span<const float>>(tranches), bloc.masque); !r.ok()) return r;
    t += n;
    if (t >= E) return {};
  }
}

struct FinSoxr {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

constexpr std::size_t kMorceau = 1024;  // frames per converter input chunk

// The conversion state of one extraction: mixing, the converter fed in fixed chunks, the
// writer. Owns the output descriptor until the writer takes it.
class Conversion {
 public:
  Conversion(int fd, std::string sortie, std::uint32_t entete, std::uint32_t cible, std::uint32_t source,
             std::optional<std::uint16_t> canaux, FormatEchantillon format)
      : fd_(fd), sortie_(std::move(sortie)), entete_(entete), cible_(cible), source_(source), demandes_(canaux),
        format_(format) {}
  ~Conversion() {
    if (fd_ >= 0) ::close(fd_);
  }

  Resultat<void> tranche(std::span<const std::span<const float>> x, std::uint64_t masque) {
    if (!ecrivain_) {
      m_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(x.size()));
      k_ = demandes_.value_or(static_cast<std::uint16_t>(std::min<std::uint32_t>(m_, 65535)));
      if (k_ == 0) k_ = 1;
      matrice_ = matrice_mixage(m_, k_, masque);
      identite_ = m_ == k_;
      if (cible_ != source_) {
        soxr_error_t e = nullptr;
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        soxr_.reset(soxr_create(source_, cible_, k_, &e, nullptr, &q, nullptr));
        if (e != nullptr || !soxr_) return erreur(std::string("Rééchantillonnage impossible : ") + (e ? e : "?"));
      }
      if (auto r = ouvrir(k_); !r.ok()) return r;
    }
    if (x.size() != m_ || x.empty()) return {};
    const std::size_t n = x[0].size();
    fournies_ += n;
    const std::size_t debut = attente_.size();
    attente_.resize(debut + n * k_);
    float* y = attente_.data() + debut;
    if (identite_) {
      for (std::uint32_t c = 0; c < k_; ++c)
        for (std::size_t i = 0; i < n; ++i) y[i * k_ + c] = x[c][i];
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < k_; ++j) {
          float s = -0.0f;
          const float* ligne = matrice_.data() + static_cast<std::size_t>(j) * m_;
          for (std::uint32_t c = 0; c < m_; ++c) s += ligne[c] * x[c][i];
          y[i * k_ + j] = s;
        }
      }
    }
    return pousser();
  }

  // Source frames fed so far.
  std::uint64_t fournies() const { return fournies_; }

  // Flushes the converter to exactly round(target / source × frames fed), then finishes.
  Resultat<FichierExtrait> finir(std::optional<std::uint32_t> canaux_source) {
    if (!ecrivain_) {
      const std::uint16_t k = demandes_.value_or(
          static_cast<std::uint16_t>(std::clamp<std::uint32_t>(canaux_source.value_or(2), 1, 65535)));
      if (auto r = ouvrir(k); !r.ok()) return std::move(r).prendre_erreur();
    }
    if (soxr_) {
      const auto attendues = static_cast<std::uint64_t>(
          std::llround(static_cast<double>(cible_) / source_ * static_cast<double>(fournies_)));
      // The last partial chunk, then the converter's tail.
      if (auto r = convertir(attente_.data(), attente_.size() / k_, attendues); !r.ok()) return std::move(r).prendre_erreur();
      attente_.clear();
      for (int i = 0; i < 64 && ecrites_ < attendues; ++i) {
        std::size_t sorties = 0;
        const std::size_t place = std::min<std::uint64_t>(attendues - ecrites_, 8192);
        converti_.resize(place * k_);
        if (soxr_process(soxr_.get(), nullptr, 0, nullptr, converti_.data(), place, &sorties) != nullptr ||
            sorties == 0)
          break;
        if (auto r = ecrire(converti_.data(), sorties); !r.ok()) return std::move(r).prendre_erreur();
      }
      // The frame count is a contract: a converter that ends short is completed with silence.
      if (ecrites_ < attendues) {
        converti_.assign((attendues - ecrites_) * k_, 0.0f);
        if (auto r = ecrire(converti_.data(), attendues - ecrites_); !r.ok()) return std::move(r).prendre_erreur();
      }
    }
    const std::uint16_t canaux = ecrivain_->canaux();
    auto fin = ecrivain_->terminer();
    ecrivain_.reset();
    if (!fin.ok()) return std::move(fin).prendre_erreur();
    FichierExtrait f;
    const std::filesystem::path p(sortie_);
    f.chemin = sortie_;
    f.nom = p.filename().string();
    f.dossier = p.parent_path().string();
    f.duree = static_cast<double>(fin->trames) / entete_;
    f.octets = fin->octets;
    f.freq = entete_;
    f.bits = static_cast<std::uint16_t>(8 * octets_par_echantillon(format_));
    f.flottant = format_ == FormatEchantillon::Flottant32;
    f.canaux = canaux;
    f.converti = true;
    return f;
  }

 private:
  Resultat<void> ouvrir(std::uint16_t k) {
    k_ = k;
    auto e = wav_ouvrir_fd(fd_, sortie_, entete_, k, format_);
    fd_ = -1;
    if (!e.ok()) return std::move(e).prendre_erreur();
    ecrivain_ = std::move(*e);
    return {};
  }

  Resultat<void> ecrire(const float* x, std::size_t images) {
    if (auto r = ecrivain_->ecrire(std::span<const float>(x, images * k_)); !r.ok()) return r;
    ecrites_ += images;
    return {};
  }

  Resultat<void> pousser() {
    if (!soxr_) {
      auto r = ecrire(attente_.data(), attente_.size() / k_);
      attente_.clear();
      return r;
    }
    const std::size_t pleins = attente_.size() / k_ / kMorceau * kMorceau;
    if (pleins == 0) return {};
    if (auto r = convertir(attente_.data(), pleins, std::numeric_limits<std::uint64_t>::max()); !r.ok()) return r;
    attente_.erase(attente_.begin(), attente_.begin() + static_cast<std::ptrdiff_t>(pleins * k_));
    return {};
  }

  // Feeds `images` frames in chunks of kMorceau and writes what comes out, at most up to
  // `plafond` frames written in all.
  Resultat<void> convertir(const float* x, std::size_t images, std::uint64_t plafond) {
    const double rapport = static_cast<double>(cible_) / source_;
    std::size_t lues = 0;
    while (lues < images) {
      const std::size_t morceau = std::min(kMorceau, images - lues);
      const std::size_t place = static_cast<std::size_t>(std::ceil(morceau * rapport)) + 64;
      converti_.resize(place * k_);
      std::size_t prises = 0, sorties = 0;
      if (soxr_error_t e = soxr_process(soxr_.get(), x + lues * k_, morceau, &prises, converti_.data(), place, &sorties))
        return erreur(std::string("Rééchantillonnage : ") + e);
      lues += prises;
      sorties = static_cast<std::size_t>(std::min<std::uint64_t>(sorties, plafond - std::min(plafond, ecrites_)));
      if (auto r = ecrire(converti_.data(), sorties); !r.ok()) return r;
      if (prises == 0 && sorties == 0) break;
    }
    return {};
  }

  int fd_;
  std::string sortie_;
  std::uint32_t entete_, cible_, source_;
  std::optional<std::uint16_t> demandes_;
  FormatEchantillon format_;
  std::uint32_t m_ = 0;
  std::uint16_t k_ = 0;
  bool identite_ = false;
  std::vector<float> matrice_;
  std::unique_ptr<soxr, FinSoxr> soxr_;
  std::unique_ptr<EcrivainWav> ecrivain_;
  std::vector<float> attente_;   // mixed interleaved frames not yet converted
  std::vector<float> converti_;  // the converter's output, reused
  std::uint64_t fournies_ = 0, ecrites_ = 0;
};

// Folds frames [i, fin) of `a` and `b` into the bounds four at a time and answers where
// it stopped (the last few frames are left to the plain loop). `_mm_min_ps(x, m)` is x < m ? x : m
// and keeps m for a NaN x, as the plain loop does; min and max join in any order.
std::size_t replier(const float* a, const float* b, std::size_t i, std::size_t fin, float& m1, float& M1, float& m2,
                    float& M2) {
#if defined(__SSE2__)
  if (fin - i < 8) return i;
  __m128 vm1 = _mm_set1_ps(m1), vM1 = _mm_set1_ps(M1), vm2 = _mm_set1_ps(m2), vM2 = _mm_set1_ps(M2);
  for (; i + 4 <= fin; i += 4) {
    const __m128 u = _mm_loadu_ps(a + i), w = _mm_loadu_ps(b + i);
    vm1 = _mm_min_ps(u, vm1);
    vM1 = _mm_max_ps(u, vM1);
    vm2 = _mm_min_ps(w, vm2);
    vM2 = _mm_max_ps(w, vM2);
  }
  alignas(16) float t[4][4];
  _mm_store_ps(t[0], vm1), _mm_store_ps(t[1], vM1), _mm_store_ps(t[2], vm2), _mm_store_ps(t[3], vM2);
  for (int j = 0; j < 4; ++j) {
    m1 = std::min(m1, t[0][j]), M1 = std::max(M1, t[1][j]);
    m2 = std::min(m2, t[2][j]), M2 = std::max(M2, t[3][j]);
  }
#else
  (void)a, (void)b, (void)fin, (void)m1, (void)M1, (void)m2, (void)M2;
#endif
  return i;
}

// Peaks: [S, E) folded into n buckets, from frames counted from S.
struct Plis {
  std::uint32_t n;
  std::uint64_t total;       // E - S, at least 1
  std::vector<float> plans;  // min 1, max 1, min 2, max 2: n values each
  std::uint32_t canaux = 1;
  std::uint64_t vus = 0;  // frames folded
  bool echec = false;     // the walk stopped on an error
  Plis(std::uint32_t n_, std::uint64_t total_) : n(n_), total(total_), plans(4 * static_cast<std::size_t>(n_)) {
    for (std::size_t i = 0; i < 4; ++i)
      std::fill_n(plans.data() + i * n, n, i % 2 == 0 ? INFINITY : -INFINITY);
  }

  std::uint32_t seau(std::uint64_t g) const {
    return static_cast<std::uint32_t>(
        std::min<unsigned __int128>(static_cast<unsigned __int128>(g) * n / total, n - 1));
  }

  // One cut whose first frame is frame `base` + `vus` of the range. A NaN sample changes
  // nothing (the comparisons below are false for it). The bucket changes only at its
  // bounds, found exactly in 128 bits.
  void plier(std::uint64_t base, std::span<const std::span<const float>> x) {
    if (x.empty()) return;
    canaux = std::max(canaux, static_cast<std::uint32_t>(x.size()));
    const float* a = x[0].data();
    const float* b = (x.size() > 1 ? x[1] : x[0]).data();
    const std::size_t longueur = x[0].size();
    const std::uint64_t g0 = base + vus;
    float* min1 = plans.data();
    float* max1 = min1 + n;
    float* min2 = max1 + n;
    float* max2 = min2 + n;
    for (std::size_t i = 0; i < longueur;) {
      const std::uint32_t k = seau(g0 + i);
      std::size_t fin = longueur;
      if (k + 1 < n) {
        const unsigned __int128 borne = static_cast<unsigned __int128>(k + 1) * total;
        const auto suivant = static_cast<std::uint64_t>((borne + n - 1) / n);  // first frame of bucket k + 1
        fin = static_cast<std::size_t>(std::min<std::uint64_t>(longueur, suivant - g0));
      }
      float m1 = min1[k], M1 = max1[k], m2 = min2[k], M2 = max2[k];
      i = replier(a, b, i, fin, m1, M1, m2, M2);
      for (; i < fin; ++i) {
        const float u = a[i], w = b[i];
        m1 = u < m1 ? u : m1;
        M1 = M1 < u ? u : M1;
        m2 = w < m2 ? w : m2;
        M2 = M2 < w ? w : M2;
      }
      min1[k] = m1, max1[k] = M1, min2[k] = m2, max2[k] = M2;
    }
    vus += longueur;
  }

  // Appends the folding of the frames that follow this one's.
  void joindre(const Plis& suite) {
    for (std::size_t i = 0; i < plans.size(); ++i)
      plans[i] = (i / n) % 2 == 0 ? std::min(plans[i], suite.plans[i]) : std::max(plans[i], suite.plans[i]);
    canaux = std::max(canaux, suite.canaux);
    vus += suite.vus;
  }
};

constexpr std::uint64_t kImagesParPart = 1u << 21;  // about 45 s at 44.1 kHz
constexpr std::uint32_t kPartsMax = 8;

std::uint32_t coeurs() {
  cpu_set_t s;
  if (sched_getaffinity(0, sizeof s, &s) == 0) return static_cast<std::uint32_t>(std::max(1, CPU_COUNT(&s)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// One part: [debut, fin) of the range [S, …), walked on its own decoder. A walk that ends
// early keeps what it folded.
void plier_part(PisteAudio& piste, std::uint32_t rate, std::uint64_t S, std::uint64_t debut, std::uint64_t fin,
                Plis& p) {
  auto r = parcourir(piste, rate, debut, fin, [&](std::span<const std::span<const float>> x, std::uint64_t) {
    p.plier(debut - S, x);
    return Resultat<void>{};
  });
  p.echec = !r.ok();
}

// The parts' foldings joined in order, as one walk of [S, E) gives them: a part that
// folded less than its length ends the walk there. A later part that failed before any
// frame (its seek, its decoder) is walked again in one go from S.
Plis plier_en_parts(PisteOuverte& ouverte, const std::string& chemin, std::uint64_t S, std::uint64_t E,
                    std::uint32_t n, std::uint32_t parts) {
  const std::uint32_t rate = ouverte.freq;
  const std::uint64_t total = E - S;
  parts = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(parts, 1, total));
  std::vector<std::uint64_t> bornes(parts + 1);
  for (std::uint32_t k = 0; k <= parts; ++k)
    bornes[k] = S + static_cast<std::uint64_t>(static_cast<unsigned __int128>(total) * k / parts);
  std::vector<Plis> plis(parts, Plis(n, total));
  std::vector<std::thread> fils;
  const auto travailler = [&](std::uint32_t k) {
    if (k == 0) return plier_part(*ouverte.piste, rate, S, bornes[0], bornes[1], plis[0]);
    nommer_fil_courant("ulma-cretes");
    auto autre = ouvrir_decodeur(chemin);
    if (!autre.ok() || autre->freq != rate) {
      plis[k].echec = true;
      return;
    }
    plier_part(*autre->piste, rate, S, bornes[k], bornes[k + 1], plis[k]);
  };
  for (std::uint32_t k = 1; k < parts; ++k) {
    try {
      fils.emplace_back(travailler, k);
    } catch (const std::system_error&) {
      plis[k].echec = true;  // walked again below
    }
  }
  travailler(0);
  for (auto& f : fils) f.join();
  Plis& tout = plis[0];
  for (std::uint32_t k = 1; k < parts && tout.vus == bornes[k] - S; ++k) {
    if (plis[k].echec && plis[k].vus == 0) {
      Plis seul(n, total);
      auto piste = ouvrir_decodeur(chemin);
      if (piste.ok()) plier_part(*piste->piste, rate, S, S, E, seul);
      return seul;
    }
    tout.joindre(plis[k]);
  }
  return std::move(tout);
}

// The reply of a folding: gaps between filled buckets inside the decoded part take the
// last filled values; every other empty bucket is min 1.0, max -1.0.
Octets reponse_cretes(Plis p, std::uint64_t S, std::uint64_t E, std::uint32_t rate) {
  const std::uint32_t n = p.n;
  float* min1 = p.plans.data();
  float* max1 = min1 + n;
  float* min2 = max1 + n;
  float* max2 = min2 + n;
  std::optional<std::size_t> dernier;
  for (std::size_t i = 0; i < n; ++i) {
    if (max1[i] >= min1[i]) {
      dernier = i;
    } else if (dernier && static_cast<unsigned __int128>(i) * p.total < static_cast<unsigned __int128>(n) * p.vus) {
      min1[i] = min1[*dernier], max1[i] = max1[*dernier], min2[i] = min2[*dernier], max2[i] = max2[*dernier];
    } else {
      min1[i] = min2[i] = 1.0f;
      max1[i] = max2[i] = -1.0f;
    }
  }
  Octets o(24 + 16 * static_cast<std::size_t>(n));
  const double t0 = static_cast<double>(S) / rate, t1 = static_cast<double>(E) / rate;
  std::memcpy(o.data(), &t0, 8);
  std::memcpy(o.data() + 8, &t1, 8);
  std::memcpy(o.data() + 16, &p.canaux, 4);
  std::memcpy(o.data() + 20, &n, 4);
  std::memcpy(o.data() + 24, p.plans.data(), 16 * static_cast<std::size_t>(n));
  return o;
}

}  // namespace

void ecrire_json(SortieJson& s, const FichierExtrait& f) {
  s.debut_objet();
  s.cle("chemin"), s.texte(f.chemin);
  s.cle("nom"), s.texte(f.nom);
  s.cle("dossier"), s.texte(f.dossier);
  s.cle("duree"), s.nombre(f.duree);
  s.cle("octets"), s.entier(f.octets);
  s.cle("freq"), s.entier(f.freq);
  s.cle("bits"), s.entier(f.bits);
  s.cle("flottant"), s.drapeau(f.flottant);
  s.cle("canaux"), s.entier(f.canaux);
  s.cle("converti"), s.drapeau(f.converti);
  s.cle("repli"), s.drapeau(f.repli);
  s.cle("hors_choix"), s.drapeau(f.hors_choix);
  s.fin_objet();
}

std::string temps_nomme(double secondes) {
  const double ms = std::round(std::max(0.0, std::isfinite(secondes) ? secondes : 0.0) * 1000.0);
  const auto t = static_cast<std::uint64_t>(std::min(ms, 1.8e19));
  char b[64];
  std::snprintf(b, sizeof b, "%llum%02llus%03llu", static_cast<unsigned long long>(t / 60000),
                static_cast<unsigned long long>(t / 1000 % 60), static_cast<unsigned long long>(t % 1000));
  return b;
}

std::optional<Position> position_du_bit(unsigned bit) {
  if (bit < 18) return static_cast<Position>(bit);
  switch (bit) {
    case 31: return Position::AvantGaucheLarge;
    case 32: return Position::AvantDroiteLarge;
    case 35: return Position::Lfe2;
    default: return std::nullopt;
  }
}

std::vector<float> matrice_mixage(std::uint32_t entree, std::uint32_t sortie, std::uint64_t masque) {
  std::vector<float> m(static_cast<std::size_t>(entree) * sortie, 0.0f);
  const auto M = [&](std::uint32_t j, std::uint32_t c) -> float& { return m[static_cast<std::size_t>(j) * entree + c]; };
  if (entree == 0 || sortie == 0) return m;
  if (entree == sortie) {
    for (std::uint32_t c = 0; c < entree; ++c) M(c, c) = 1.0f;
  } else if (sortie == 1) {
    std::uint32_t pleins = 0;
    for (std::uint32_t c = 0; c < entree; ++c) pleins += !est_lfe(position_du_canal(masque, c));
    for (std::uint32_t c = 0; c < entree; ++c)
      if (!est_lfe(position_du_canal(masque, c))) M(0, c) = 1.0f / static_cast<float>(pleins);
  } else if (entree == 1) {
    M(0, 0) = M(1, 0) = 1.0f;
  } else {
    M(0, 0) = M(1, 1) = 1.0f;
    for (std::uint32_t c = 2; c < entree; ++c) {
      const auto p = position_du_canal(masque, c);
      const Cote cote = p ? kCotes[static_cast<std::size_t>(*p)] : Cote::Deux;
      if (cote == Cote::Gauche) M(0, c) = 1.0f;
      if (cote == Cote::Droite) M(1, c) = 1.0f;
      if (cote == Cote::Deux) M(0, c) = M(1, c) = 0.7071f;
    }
    for (std::uint32_t j = 0; j < 2; ++j) {
      float somme = 0;
      for (std::uint32_t c = 0; c < entree; ++c) somme += M(j, c);
      if (somme > 1.0f)
        for (std::uint32_t c = 0; c < entree; ++c) M(j, c) /= somme;
    }
  }
  return m;
}

Resultat<PisteOuverte> ouvrir_decodeur(const std::string& chemin) {
  auto p = ouvrir_piste(chemin);
  if (!p.ok()) return std::move(p).prendre_erreur();
  PisteOuverte o;
  o.piste = std::move(*p);
  o.freq = o.piste->freq() > 1 ? o.piste->freq() : 0;
  const InfoFormat infos = o.piste->infos();
  if (infos.bits && *infos.bits > 0) o.bits = *infos.bits;
  if (o.piste->canaux() > 0) o.canaux = o.piste->canaux();
  std::string codec = o.piste->codec();
  std::transform(codec.begin(), codec.end(), codec.begin(), [](unsigned char c) { return std::tolower(c); });
  // A-law and µ-law are companded, not linear: their 8 bits say nothing of the depth to keep.
  const bool compande = codec == "pcm_alaw" || codec == "pcm_mulaw";
  o.non_pcm = compande || !(codec.starts_with("pcm_") || codec == "pcm" || codec == "flac" || codec == "alac");
  return o;
}

DemandeWav demande_de(const FormatSortie& f) { return DemandeWav{f.freq, f.vitesse, f.canaux, f.format}; }

Resultat<FichierExtrait> decoder_vers_wav(const std::string& source, double debut, double fin,
                                          const DemandeWav& demande, int fd, const std::string& sortie) {
  auto ouverte = ouvrir_decodeur(source);
  if (!ouverte.ok()) {
    ::close(fd);
    return std::move(ouverte).prendre_erreur();
  }
  if (ouverte->freq == 0) {
    ::close(fd);
    return erreur("Fréquence du fichier inconnue.");
  }
  const std::uint32_t rate = ouverte->freq;
  const std::uint32_t F = demande.freq.value_or(rate);
  const double v = std::isfinite(demande.vitesse) && demande.vitesse > 0 ? demande.vitesse : 1.0;
  std::uint32_t T = F;
  if (std::abs(v - 1.0) >= 1e-9) {
    const double t = std::clamp(std::round(F / v), 0.0, 4294967295.0);
    T = t < 2 ? 1 : static_cast<std::uint32_t>(t);
  }
  FormatEchantillon format = FormatEchantillon::Flottant32;
  if (demande.format) {
    format = *demande.format;
  } else if (!ouverte->non_pcm && ouverte->bits) {
    format = *ouverte->bits <= 16 ? FormatEchantillon::Entier16
             : *ouverte->bits <= 24 ? FormatEchantillon::Entier24 : FormatEchantillon::Flottant32;
  }
  const std::uint64_t S = images_saturees(debut, rate), E = images_saturees(fin, rate);
  Conversion conversion(fd, sortie, F, T, rate, demande.canaux, format);
  auto r = parcourir(
      *ouverte->piste, rate, S, E,
      [&](std::span<const std::span<const float>> x, std::uint64_t masque) { return conversion.tranche(x, masque); },
      !decoder_depuis_le_debut(ouverte->piste->codec()));
  if (!r.ok()) return std::move(r).prendre_erreur();
  // A range that holds no frame of the file gives no file: an empty WAV is no extract.
  if (conversion.fournies() == 0) return erreur(kRienAExtraire);
  return conversion.finir(ouverte->canaux);
}

Resultat<Octets> cretes_plage(const std::string& chemin, double debut, double fin, std::uint32_t n,
                              std::uint32_t parts_voulues) {
  auto ouverte = ouvrir_decodeur(chemin);
  if (!ouverte.ok()) return std::move(ouverte).prendre_erreur();
  const std::uint32_t rate = ouverte->freq;
  if (!std::isfinite(debut) || !std::isfinite(fin) || rate == 0 || debut >= fin) return erreur("Plage vide.");
  n = std::clamp<std::uint32_t>(n, 1, 65536);
  const auto vers_image = [](double x) -> std::uint64_t {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
  };
  const std::uint64_t S = vers_image(std::floor(std::max(debut, 0.0) * rate));
  std::uint64_t E = vers_image(std::ceil(fin * rate));
  if (E <= S) E = S + 1;
  // A long range is decoded in a few sub-ranges at once where a seek gives exactly the
  // frames a linear decode gives (lossless codecs, MP3; not AAC, whose first frames after
  // a seek differ): each part folds the very frames a single walk would, and min/max join
  // in any order.
  std::uint32_t parts = 1;
  std::string codec = ouverte->piste->codec();
  if (!ouverte->non_pcm || codec == "mp3" || codec == "mp3float") {
    const std::uint64_t declarees = ouverte->piste->images_declarees();
    const std::uint64_t utiles = declarees > S ? std::min(E, declarees) - S : E - S;
    parts = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(utiles / kImagesParPart, 1, std::min<std::uint32_t>(kPartsMax, coeurs())));
  }
  if (parts_voulues > 0) parts = std::min(parts_voulues, kPartsMax);
  return reponse_cretes(plier_en_parts(*ouverte, chemin, S, E, n, parts), S, E, rate);
}

}  // namespace ulma
