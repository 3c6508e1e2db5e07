/*
 * Packs two float planes into one blob of 16-bit samples and hands it out in slices. The common
 * peak comes first, since the header's scale and the gain on both planes derive from it. The cache
 * builds a blob on a miss and keeps one at a time, so a front-to-back read costs one build unless
 * another key takes the entry meanwhile.
 */
#include "analyse/bloc_pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ulma {

namespace {

void ecrire_u32(std::uint8_t* o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

float pic(std::span<const float> p) {
  // Stays 0 for a plane with no finite sample; an infinity let through would bring the gain to 0.
  float m = 0;
  for (float x : p)
    if (std::isfinite(x)) m = std::max(m, std::abs(x));
  return m;
}

void ecrire_plan(std::uint8_t* o, std::span<const float> p, double gain) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const float x = p[i];
    // In double: 0.5 at full scale is 16383.5 exactly, rounded half away from zero.
    const double y = std::isfinite(x) ? std::clamp(static_cast<double>(x) * gain, -32767.0, 32767.0) : 0.0;
    // The cast truncates toward zero, so the remainder has the sign of y: -2.5 gives -2, remainder
    // -0.5, then -3.
    int e = static_cast<int>(y);
    const double reste = y - e;
    e += (reste >= 0.5) - (reste <= -0.5);
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(e));
    const std::uint8_t le[2] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s >> 8)};
    std::memcpy(o + 2 * i, le, 2);
  }
}

}  // namespace

Octets ecrire_bloc_pcm(std::uint32_t freq, std::uint32_t canaux, std::span<const float> plan0,
                       std::span<const float> plan1) {
  const std::size_t n = std::min(plan0.size(), plan1.size());
  plan0 = plan0.first(n);
  plan1 = plan1.first(n);
  // The floor of 1 leaves quiet sound unamplified and avoids a division by zero on silence. A peak
  // of 2 gives a gain of 16383.5, so 2.0 is stored as 32767.
  const double crete = std::max(1.0, static_cast<double>(std::max(pic(plan0), pic(plan1))));
  const float echelle = static_cast<float>(crete / 32767.0);
  Octets o(16 + 4 * n);
  ecrire_u32(o.data(), freq);
  ecrire_u32(o.data() + 4, canaux);
  ecrire_u32(o.data() + 8, static_cast<std::uint32_t>(n));
  std::uint32_t bits;
  std::memcpy(&bits, &echelle, 4);
  ecrire_u32(o.data() + 12, bits);
  const double gain = 32767.0 / crete;
  ecrire_plan(o.data() + 16, plan0, gain);
  ecrire_plan(o.data() + 16 + 2 * n, plan1, gain);
  return o;
}

Octets tranche_bloc(const Octets& bloc, std::uint64_t debut, std::uint64_t taille) {
  const std::uint64_t L = bloc.size();
  const std::uint64_t de = std::min(debut, L);
  const std::uint64_t t = std::max<std::uint64_t>(taille, 1);
  // Subtracting avoids a wrap in debut + t. With L = 100, debut 80 and taille 40 end at 100; debut
  // 120 gives an empty slice.
  const std::uint64_t a = debut > L || t > L - debut ? L : debut + t;
  return Octets(bloc.begin() + static_cast<std::ptrdiff_t>(de), bloc.begin() + static_cast<std::ptrdiff_t>(std::max(de, a)));
}

Resultat<Octets> CacheBloc::tranche(const std::string& cle, std::uint64_t debut, std::uint64_t taille,
                                    const Fabrique& fabriquer) {
  // Shared ownership keeps the blob alive for this call even if another thread replaces the entry.
  std::shared_ptr<const Octets> bloc;
  {
    std::lock_guard<std::mutex> l(verrou_);
    if (bloc_ && cle_ == cle) bloc = bloc_;
  }
  if (!bloc) {
    // Threads that miss together each build, and the last to store wins; a failure leaves the
    // entry untouched.
    auto r = fabriquer();
    if (!r.ok()) return std::move(r).prendre_erreur();
    bloc = std::make_shared<const Octets>(std::move(*r));
    std::lock_guard<std::mutex> l(verrou_);
    cle_ = cle;
    bloc_ = bloc;
  }
  const std::uint64_t t = std::max<std::uint64_t>(taille, 1);
  // Saturating: a slice whose end would pass 2^64 reaches the end too.
  const bool derniere = t >= bloc->size() || debut >= bloc->size() - t;
  if (derniere) {
    std::lock_guard<std::mutex> l(verrou_);
    // The pointer is compared too, as the same key may by now hold another thread's newer blob.
    if (bloc_ == bloc && cle_ == cle) bloc_.reset(), cle_.clear();
  }
  return tranche_bloc(*bloc, debut, taille);
}

bool CacheBloc::tient(const std::string& cle) const {
  std::lock_guard<std::mutex> l(verrou_);
  return bloc_ && cle_ == cle;
}

}  // namespace ulma
