// The listening chain, the last step before samples reach the device: the monitoring
// mode (stereo, mono, left, right, mid, side), the -20 dB cut, the headphone crossfeed,
// the listening gain and the loudness-normalisation gain ramp. The settings live in the
// shared block; each output stream owns one `ChaineEcoute`, run by its callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ulma {

// Written by `moteur_ecoute` (user-interface thread), read by the render callback and the
// engine thread. Every field is an atomic of its own, written before `generation` is
// incremented (release) and read after it was seen to change (acquire); a change landing
// while the callback reads is picked up whole at the next generation.
struct ReglagesEcoute {
  std::atomic<std::uint32_t> mode{0};  // 0 stereo, 1 mono, 2 gauche, 3 droite, 4 mid, 5 side
  std::atomic<bool> attenuation{false};  // -20 dB
  std::atomic<bool> crossfeed{false};
  std::atomic<double> gain{0.0};       // dB, in [-24, +12], a multiple of 0.5
  std::atomic<std::uint32_t> pause{0};  // ms of silence between two files, 0..10,000
  std::atomic<std::uint64_t> generation{0};
};

// "mono" 1, "gauche" 2, "droite" 3, "mid" 4, "side" 5, anything else 0 (exact, case-sensitive).
std::uint32_t mode_ecoute_depuis_texte(std::string_view texte);
// Non-finite → 0; clamped to [-24, +12]; to the nearest 0.5 dB (halves away from zero).
double gain_ecoute_borne(double db);
// Absent or non-finite → 0; seconds to whole ms (halves away from zero), in [0, 10,000].
std::uint32_t pause_ecoute_ms(std::optional<double> secondes);

// The body of `moteur_ecoute`.
void moteur_ecoute(ReglagesEcoute& r, std::string_view mode, bool attenuation, bool crossfeed, double gain,
                   std::optional<double> pause);

// A linear ramp of a factor: `reste` frames to go, `pas` added per frame, exactly `cible`
// on the last one.
struct Rampe {
  double courant = 1, cible = 1, pas = 0;
  std::uint32_t reste = 0, longueur = 1;
  double avancer() {
    if (reste > 0) {
      courant = reste == 1 ? cible : courant + pas;
      --reste;
    }
    return courant;
  }
  void viser(double t) {
    cible = t;
    reste = longueur;
    pas = (t - courant) / longueur;
  }
  void poser(double v) {
    courant = cible = v;
    pas = 0;
    reste = 0;
  }
};

// One per output stream; after construction touched only by its audio callback.
struct ChaineEcoute {
  std::vector<float> retard_gauche, retard_droite;  // crossfeed delay lines (allocated once)
  std::size_t index_retard = 0;
  double coef_passe_bas = 0;  // one-pole low-pass at 700 Hz
  double etat_gauche = 0, etat_droite = 0;
  double poids_direct = 0.7, poids_croise = 0.3;
  // Settings in force.
  double gain_db = 0;
  std::uint8_t mode = 0;
  bool attenuation = false;
  bool crossfeed = false;
  Rampe normalisation;  // 0.3 s
  Rampe gain;           // 10 ms
  Rampe quantite_crossfeed{0, 0};  // 0 off … 1 fully on, 10 ms
  Rampe melange_mode;   // 0 the previous output only … 1 the new mode's, 10 ms
  std::uint32_t freq = 0;
  // The output the fade leaves: the 2 × 2 matrix (left from L and R, right from L and
  // R) heard when the mode last changed, a fade then under way included, and the share
  // of stereo in it (crossfeed acts on that share only).
  double matrice_precedente[4] = {1, 0, 0, 1};
  double stereo_precedent = 1;
};

// The chain of a new stream at `freq` Hz from the settings in force, without ramps;
// `gain_normalisation_db` is the normalisation gain in force (0 when it is off).
ChaineEcoute ecoute_flux_nouveau(std::uint32_t freq, const ReglagesEcoute& r, double gain_normalisation_db);
// New settings for a running chain: ramps toward them.
void ecoute_regler(ChaineEcoute& c, double gain_db, std::uint32_t mode, bool attenuation, bool crossfeed);
// Processes `n` interleaved samples of `canaux` channels in place.
void ecoute_traiter(ChaineEcoute& c, float* echantillons, std::size_t n, std::size_t canaux);
// Nothing to do: the piece may be left untouched (no clamping either).
bool ecoute_neutre(const ChaineEcoute& c);

}  // namespace ulma
