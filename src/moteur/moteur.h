// The engine object held by the window shell for the whole run, and the block of state
// that every party of the playback shares.
#pragma once

#include <atomic>
#include <memory>

namespace ulma {

// Shared by the engine commands, the engine thread and the audio callback. Each field
// says who may touch it.
struct MoteurCommun {
  // Volume target the output follows, in [0, 1]. Atomic: written by `moteur_volume`,
  // read by the render callback without a lock.
  std::atomic<float> volume{1.0f};
};

class Moteur {
 public:
  Moteur() : commun_(std::make_shared<MoteurCommun>()) {}
  MoteurCommun& commun() { return *commun_; }
  const std::shared_ptr<MoteurCommun>& commun_partage() const { return commun_; }

 private:
  std::shared_ptr<MoteurCommun> commun_;  // immutable pointer; the block outlives engine threads
};

// Built once at start-up; the engine thread starts with the first engine request.
std::unique_ptr<Moteur> moteur_nouveau();

}  // namespace ulma
