// A fake output device for the engine tests that need no sound server: "Faux" at
// 44.1 kHz stereo, whose clock runs about five times faster than real time (or at real
// time), keeping everything it renders. It can stand still or stop after a number of
// frames, vanish, come back, throw on opening, and offer a second device "Casque". Also
// the writer of the small WAV fixtures these tests read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "moteur/moteur.h"

namespace ulma::essais {

class SortieFausse : public PiloteSortie {
 public:
  static constexpr std::uint32_t kFreq = 44100;
  static constexpr std::size_t kBloc = 1024;

  std::atomic<bool> present{true};
  std::atomic<int> exceptions{0};  // how many next openings throw
  std::atomic<bool> casque{false};  // a second device "Casque" is plugged in
  std::atomic<bool> immobile{false};  // the device's clock stands still: nothing is rendered
  // Between two blocks of kBloc frames: 5 ms runs the clock about 4.6 times faster than
  // real time; 23,220 µs is real time, for a test that a starved engine thread would
  // fail (the ring's second then lasts a second, not a fifth of one).
  std::atomic<std::int64_t> periode_us{5000};
  // Frames the device renders before its clock stops, in whole blocks (negative: no end).
  // Set while the clock stands still.
  std::atomic<std::int64_t> reserve{-1};

  ListeAppareils lister() override {
    ListeAppareils l;
    if (present) l = {{"Faux"}, std::string("Faux")};
    if (casque) l.noms.push_back("Casque");
    return l;
  }

  std::optional<FluxOuvert> ouvrir(const std::optional<std::string>& appareil, const FabriqueRappels& fabrique,
                                   EchecSortie& echec) override {
    if (exceptions > 0) {
      --exceptions;
      throw std::runtime_error("panne");
    }
    const bool vers_casque = appareil && *appareil == "Casque" && casque;
    if (!vers_casque && (!present || (appareil && *appareil != "Faux"))) {
      echec = {GenreEchecSortie::Indisponible, ""};
      return std::nullopt;
    }
    FluxOuvert o;
    o.nom = vers_casque ? "Casque" : "Faux";
    o.freq = kFreq;
    o.canaux = 2;
    o.flux = std::make_unique<Flux>(*this, fabrique(kFreq, 2));
    return o;
  }

  std::vector<float> capture() {
    std::lock_guard v(verrou_);
    return capture_;
  }
  std::size_t images_rendues() {
    std::lock_guard v(verrou_);
    return capture_.size() / 2;
  }
  void vider() {
    std::lock_guard v(verrou_);
    capture_.clear();
  }
  // Tells the open stream's owner that the device went away.
  void debrancher() {
    present = false;
    std::shared_ptr<RappelsFlux> r;
    {
      std::lock_guard v(verrou_);
      r = actuel_.lock();
    }
    if (r) r->perdu(true, "");
  }

 private:
  class Flux : public FluxSortie {
   public:
    Flux(SortieFausse& p, std::shared_ptr<RappelsFlux> r) : p_(p), r_(std::move(r)) {
      {
        std::lock_guard v(p_.verrou_);
        p_.actuel_ = r_;
      }
      fil_ = std::thread([this] {
        std::vector<float> t(kBloc * 2);
        std::unique_lock v(m_);
        while (!c_.wait_for(v, std::chrono::microseconds(p_.periode_us.load()), [&] { return fin_; })) {
          // Rendered and kept under one lock: once the engine's read position shows a
          // block as played, `capture()` holds it.
          if (p_.immobile) continue;
          const std::int64_t reste = p_.reserve.load();
          if (reste >= 0 && reste < static_cast<std::int64_t>(kBloc)) continue;
          std::lock_guard w(p_.verrou_);
          r_->rendre(t.data(), kBloc);
          p_.capture_.insert(p_.capture_.end(), t.begin(), t.end());
          if (reste >= 0) p_.reserve -= static_cast<std::int64_t>(kBloc);
        }
      });
    }
    ~Flux() override {
      {
        std::lock_guard v(m_);
        fin_ = true;
      }
      c_.notify_all();
      fil_.join();
    }

   private:
    SortieFausse& p_;
    std::shared_ptr<RappelsFlux> r_;
    std::mutex m_;  // guards fin_
    std::condition_variable c_;
    bool fin_ = false;
    std::thread fil_;
  };

  std::mutex verrou_;  // guards capture_, actuel_
  std::vector<float> capture_;
  std::weak_ptr<RappelsFlux> actuel_;
};

// Writes a mono WAV at `freq` of `n` frames: format 1 (16-bit integers) or 3 (32-bit
// floats), `echantillon(i)` giving frame i's sample as its little-endian bytes.
template <class F>
void ecrire_wav_mono(const std::filesystem::path& p, std::uint16_t format, std::uint32_t freq, std::uint32_t n,
                     F&& echantillon) {
  const std::uint16_t octets = format == 3 ? 4 : 2;
  std::string o = "RIFF";
  const auto u16 = [&](std::uint16_t v) { o.push_back(char(v & 0xFF)), o.push_back(char(v >> 8)); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(36 + octets * n);
  o += "WAVEfmt ";
  u32(16), u16(format), u16(1), u32(freq), u32(freq * octets), u16(octets), u16(octets * 8);
  o += "data";
  u32(octets * n);
  for (std::uint32_t i = 0; i < n; ++i) echantillon(i, o);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << o;
}

// Appends a 16-bit little-endian sample.
inline void echantillon16(std::string& o, std::uint16_t v) { o.push_back(char(v & 0xFF)), o.push_back(char(v >> 8)); }

}  // namespace ulma::essais
