// The recording tap: what the output plays, copied by the render callback into one
// process-wide ring that the recorder's writer thread drains. One producer (the render
// callback), one consumer (the writer thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ulma {

struct AnneauEnregistrement {
  static constexpr std::uint64_t kCapacite = 2'097'152;  // samples (8 MiB)
  std::unique_ptr<float[]> echantillons{new float[kCapacite]()};
  // Samples ever written (producer) and ever read (consumer); positions modulo kCapacite.
  std::atomic<std::uint64_t> ecriture{0};
  std::atomic<std::uint64_t> lecture{0};
  // rate × 256 + channels (1 or 2); 0 until the first buffer. Written by the producer
  // while `occupe` is held, reset by the consumer while the tap is off.
  std::atomic<std::uint64_t> cle_format{0};
  std::atomic<std::uint64_t> perdus{0};  // frames the producer could not store
  std::atomic<bool> en_service{false};   // the tap is on
  std::atomic<bool> occupe{false};       // the producer is writing right now
  std::atomic<bool> format_change{false};
};

// Made on first use, never freed.
AnneauEnregistrement& anneau_enregistrement();

// The producer's side, from the render callback: wait-free, no allocation. Stores the
// first two channels of `images` frames, clamped to [-1, 1], or counts them as lost.
void prise_enregistrement(const float* sortie, std::size_t images, std::uint32_t freq, std::uint32_t canaux) noexcept;

// The consumer's side: turns the tap off and waits until no write is in progress.
void couper_prise(AnneauEnregistrement& a) noexcept;

}  // namespace ulma
