/*
 * Feeds the recording ring from the playing thread without making that thread wait. Each buffer
 * claims `occupe`, checks that the tap is still on, copies what fits and only then publishes the
 * new `ecriture`, so the reader does not see a position before its samples. A buffer whose rate or
 * channel count differs from the first one turns the tap off instead of mixing two formats in one
 * ring.
 */
#include "moteur/prise_enregistrement.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace ulma {

AnneauEnregistrement& anneau_enregistrement() {
  static AnneauEnregistrement* a = new AnneauEnregistrement;
  return *a;
}

void prise_enregistrement(const float* sortie, std::size_t images, std::uint32_t freq, std::uint32_t canaux) noexcept {
  static AnneauEnregistrement& a = anneau_enregistrement();
  if (!a.en_service.load(std::memory_order_acquire) || freq == 0 || canaux == 0) return;
  bool libre = false;
  if (!a.occupe.compare_exchange_strong(libre, true, std::memory_order_acq_rel)) {
    a.perdus.fetch_add(images, std::memory_order_relaxed);
    return;
  }
  if (a.en_service.load(std::memory_order_acquire)) {
    const std::uint32_t k = std::min<std::uint32_t>(canaux, 2);
    // Packs both parts of the format into one value compared at once: 48000 Hz stereo gives 48000
    // * 256 + 2 = 12288002.
    const std::uint64_t cle = static_cast<std::uint64_t>(freq) * 256 + k;
    const std::uint64_t vue = a.cle_format.load(std::memory_order_relaxed);
    if (vue == 0) a.cle_format.store(cle, std::memory_order_relaxed);
    if (vue != 0 && vue != cle) {
      a.format_change.store(true, std::memory_order_release);
      a.en_service.store(false, std::memory_order_release);
    } else {
      const std::uint64_t e = a.ecriture.load(std::memory_order_relaxed);
      const std::uint64_t l = a.lecture.load(std::memory_order_acquire);
      // Positions count samples, so the room left is divided by `k` to store whole frames only:
      // with 2,097,150 unread samples, 2 are free, which is one stereo frame.
      const std::uint64_t libres = (AnneauEnregistrement::kCapacite - (e - l)) / k;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(libres, images));
      float* ring = a.echantillons.get();
      const auto propre = [](float x) { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; };
      for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t c = 0; c < k; ++c)
          ring[(e + i * k + c) % AnneauEnregistrement::kCapacite] = propre(sortie[i * canaux + c]);
      a.ecriture.store(e + n * k, std::memory_order_release);
      if (images > n) a.perdus.fetch_add(images - n, std::memory_order_relaxed);
    }
  }
  a.occupe.store(false, std::memory_order_release);
}

void couper_prise(AnneauEnregistrement& a) noexcept {
  a.en_service.store(false, std::memory_order_release);
  while (a.occupe.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace ulma
