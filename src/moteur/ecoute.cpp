/*
 * Applies the listening settings to interleaved samples in place: gains first, then the channel
 * mode, then crossfeed, then a clamp to ±1. Control code stores the settings in atomics and raises
 * a generation counter; a new stream builds its chain from them, and a running chain is retargeted
 * so that changes fade in. The chain carries ramp positions, delay lines and filter states from
 * one buffer to the next, so buffers must be processed in stream order, and nothing here locks the
 * chain.
 */
#include "moteur/ecoute.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ulma {

namespace {

double facteur_gain(double gain_db, bool attenuation) {
  // Attenuation takes off a further 20 dB: a gain of 0 dB then gives a factor of 0.1.
  return std::pow(10.0, (gain_db - (attenuation ? 20.0 : 0.0)) / 20.0);
}

std::uint32_t longueur_rampe(std::uint32_t freq, double secondes) {
  // At least one step, even at a rate of 0. At 48000, 0.01 s is 480 steps and 0.3 s is 14400.
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(secondes * freq));
}

inline float borner(double x) { return static_cast<float>(std::clamp(x, -1.0, 1.0)); }

// The mode's matrix: left = m[0]·L + m[1]·R, right = m[2]·L + m[3]·R.
inline void matrice_mode(std::uint8_t mode, double m[4]) {
  switch (mode) {
    case 2:
      m[0] = 1, m[1] = 0, m[2] = 1, m[3] = 0;
      break;
    case 3:
      m[0] = 0, m[1] = 1, m[2] = 0, m[3] = 1;
      break;
    case 1:
    case 4:
      m[0] = m[1] = m[2] = m[3] = 0.5;
      break;
    case 5:
      m[0] = 0.5, m[1] = -0.5, m[2] = 0.5, m[3] = -0.5;
      break;
    default:
      m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1;
      break;
  }
}

// Gives the same result as matrice_mode without the full matrix product. The two must agree for
// each mode, since a fade ends on this output and the next one starts from that matrix.
inline void sortie_mode(std::uint8_t mode, double p, double q, double& l, double& r) {
  switch (mode) {
    case 2:
      l = r = p;
      break;
    case 3:
      l = r = q;
      break;
    case 1:
    case 4:
      l = r = (p + q) / 2;
      break;
    case 5:
      l = r = (p - q) / 2;
      break;
    default:
      l = p;
      r = q;
      break;
  }
}

}  // namespace

std::uint32_t mode_ecoute_depuis_texte(std::string_view t) {
  if (t == "mono") return 1;
  if (t == "gauche") return 2;
  if (t == "droite") return 3;
  if (t == "mid") return 4;
  if (t == "side") return 5;
  return 0;
}

double gain_ecoute_borne(double db) {
  if (!std::isfinite(db)) return 0;
  // Doubling, rounding and halving gives steps of half a decibel: 3.3 becomes 6.6, then 7, then
  // 3.5.
  return std::round(std::clamp(db, -24.0, 12.0) * 2.0) / 2.0;
}

std::uint32_t pause_ecoute_ms(std::optional<double> s) {
  if (!s || !std::isfinite(*s)) return 0;
  // Clamped before the cast, as a negative value cannot be converted to unsigned. 2.5 s gives
  // 2500, 12 s gives 10000, and a negative pause gives 0.
  return static_cast<std::uint32_t>(std::clamp(std::round(*s * 1000.0), 0.0, 10000.0));
}

void moteur_ecoute(ReglagesEcoute& r, std::string_view mode, bool attenuation, bool crossfeed, double gain,
                   std::optional<double> pause) {
  r.mode.store(mode_ecoute_depuis_texte(mode), std::memory_order_relaxed);
  r.attenuation.store(attenuation, std::memory_order_relaxed);
  r.crossfeed.store(crossfeed, std::memory_order_relaxed);
  r.gain.store(gain_ecoute_borne(gain), std::memory_order_relaxed);
  r.pause.store(pause_ecoute_ms(pause), std::memory_order_relaxed);
  // Raised last and with release order: a reader that acquires the new generation also sees the
  // settings stored above.
  r.generation.fetch_add(1, std::memory_order_release);
}

ChaineEcoute ecoute_flux_nouveau(std::uint32_t freq, const ReglagesEcoute& r, double gain_normalisation_db) {
  ChaineEcoute c;
  const double fs = std::max<double>(freq, 8000.0);
  // The crossfeed delay is 0.3 ms, which is 14 frames at 48000. The floor of 8000 on the rate and
  // of 1 on the length keep the line from being empty.
  const std::size_t retard = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(0.0003 * fs)));
  c.retard_gauche.assign(retard, 0.0f);
  c.retard_droite.assign(retard, 0.0f);
  // Coefficient of a one-pole low-pass at 700 Hz: about 0.912 at 48000.
  c.coef_passe_bas = std::exp(-2.0 * std::numbers::pi * 700.0 / fs);
  c.freq = freq;
  c.normalisation.longueur = longueur_rampe(freq, 0.3);
  c.gain.longueur = c.quantite_crossfeed.longueur = c.melange_mode.longueur = longueur_rampe(freq, 0.01);
  // The value is not needed; the acquire orders the relaxed loads below after the matching
  // release.
  r.generation.load(std::memory_order_acquire);
  const std::uint32_t mode = r.mode.load(std::memory_order_relaxed);
  c.mode = static_cast<std::uint8_t>(mode <= 5 ? mode : 0);
  matrice_mode(c.mode, c.matrice_precedente);
  c.stereo_precedent = c.mode == 0 ? 1.0 : 0.0;
  c.attenuation = r.attenuation.load(std::memory_order_relaxed);
  c.crossfeed = r.crossfeed.load(std::memory_order_relaxed);
  c.gain_db = gain_ecoute_borne(r.gain.load(std::memory_order_relaxed));
  c.gain.poser(facteur_gain(c.gain_db, c.attenuation));
  c.quantite_crossfeed.poser(c.crossfeed ? 1.0 : 0.0);
  c.melange_mode.poser(1.0);
  const double g = std::pow(10.0, gain_normalisation_db / 20.0);
  // A non-finite gain falls back to 1, so that it cannot turn the whole stream into NaN.
  c.normalisation.poser(std::isfinite(g) ? g : 1.0);
  return c;
}

void ecoute_regler(ChaineEcoute& c, double gain_db, std::uint32_t mode, bool attenuation, bool crossfeed) {
  gain_db = gain_ecoute_borne(gain_db);
  const std::uint8_t m = static_cast<std::uint8_t>(mode <= 5 ? mode : 0);
  const double t = facteur_gain(gain_db, attenuation);
  // A ramp already settled on this target is left alone, so repeating the same settings changes
  // nothing.
  if (std::fabs(t - c.gain.cible) >= 1e-12 || c.gain.reste > 0) c.gain.viser(t);
  const double w = crossfeed ? 1.0 : 0.0;
  if (std::fabs(w - c.quantite_crossfeed.cible) >= 1e-12 || c.quantite_crossfeed.reste > 0) c.quantite_crossfeed.viser(w);
  if (m != c.mode) {
    // The new fade starts from what is heard now, halfway through a fade or not.
    double actuelle[4];
    matrice_mode(c.mode, actuelle);
    const double x = c.melange_mode.courant;
    // Halfway from stereo to mono, the left row goes from (1, 0) to (0.75, 0.25), which becomes
    // the start of the new fade. With the old fade finished, x is 1 and this yields the current
    // mode's own matrix.
    for (int k = 0; k < 4; ++k) c.matrice_precedente[k] += (actuelle[k] - c.matrice_precedente[k]) * x;
    c.stereo_precedent += ((c.mode == 0 ? 1.0 : 0.0) - c.stereo_precedent) * x;
    c.melange_mode.courant = 0;
    c.melange_mode.viser(1.0);
  }
  if (crossfeed && !c.crossfeed) {
    // The lines are not fed while crossfeed is at zero, so old sound left in them would be heard
    // when it returns.
    std::fill(c.retard_gauche.begin(), c.retard_gauche.end(), 0.0f);
    std::fill(c.retard_droite.begin(), c.retard_droite.end(), 0.0f);
    c.etat_gauche = c.etat_droite = 0;
  }
  c.gain_db = gain_db;
  c.mode = m;
  c.attenuation = attenuation;
  c.crossfeed = crossfeed;
}

bool ecoute_neutre(const ChaineEcoute& c) {
  // The settings alone are not enough: current ramp values are checked too, so a chain still
  // fading back to neutral does not count as neutral.
  return c.mode == 0 && !c.attenuation && !c.crossfeed && c.gain_db == 0 &&
         std::fabs(c.normalisation.courant - 1.0) <= 1e-9 && std::fabs(c.normalisation.cible - 1.0) <= 1e-9 &&
         std::fabs(c.gain.courant - 1.0) <= 1e-9 && c.quantite_crossfeed.courant == 0.0 && c.melange_mode.courant == 1.0;
}

void ecoute_traiter(ChaineEcoute& c, float* e, std::size_t n, std::size_t canaux) {
  if (canaux == 0) return;
  // `n` counts samples, not frames. An incomplete last frame is left untouched: 7 samples on two
  // channels become 6.
  n -= n % canaux;
  if (n < canaux) return;
  if (canaux == 1) {
    for (std::size_t i = 0; i < n; ++i) {
      // Mode and crossfeed need two channels, so mono gets the gains only and those other ramps do
      // not move.
      const double g = c.normalisation.avancer() * c.gain.avancer();
      e[i] = borner(e[i] * g);
    }
    return;
  }
  const std::size_t taille_retard = c.retard_gauche.size();
  const double a = c.coef_passe_bas;
  for (std::size_t k = 0; k < n; k += canaux) {
    float* f = e + k;
    // Ramps advance once per frame, so all channels of a frame get the same gain.
    const double g = c.normalisation.avancer() * c.gain.avancer();
    const double mix = c.melange_mode.avancer();
    const double p = f[0] * g, q = f[1] * g;
    double l, r;
    sortie_mode(c.mode, p, q, l, r);
    double stereo = c.mode == 0 ? 1.0 : 0.0;
    if (mix < 1.0) {
      const double* m = c.matrice_precedente;
      const double pl = m[0] * p + m[1] * q, pr = m[2] * p + m[3] * q;
      // Blends from the previous matrix to the new mode: at a mix of 0.25 the output is still
      // three quarters the old one.
      l = (l - pl) * mix + pl;
      r = (r - pr) * mix + pr;
      stereo = (stereo - c.stereo_precedent) * mix + c.stereo_precedent;
    }
    const double quantite = c.quantite_crossfeed.avancer();
    if (quantite > 0 && taille_retard > 0 && stereo > 0) {
      // Read before being overwritten, so each sample comes back after exactly one turn of the
      // line.
      const double dl = c.retard_gauche[c.index_retard], dr = c.retard_droite[c.index_retard];
      c.retard_gauche[c.index_retard] = static_cast<float>(l);
      c.retard_droite[c.index_retard] = static_cast<float>(r);
      c.index_retard = (c.index_retard + 1) % taille_retard;
      c.etat_gauche = c.etat_gauche * a + dl * (1 - a);
      c.etat_droite = c.etat_droite * a + dr * (1 - a);
      // Crossfeed is scaled by how much of the sound is still plain stereo, so it fades away along
      // with a change to a mode with identical sides.
      const double y = stereo * quantite;
      // At y = 0 the direct sound passes unchanged; at y = 1 it is fully replaced by the weighted
      // direct sound plus the other side's delayed, filtered one.
      const double nl = l + (c.poids_direct * l + c.poids_croise * c.etat_droite - l) * y;
      const double nr = r + (c.poids_direct * r + c.poids_croise * c.etat_gauche - r) * y;
      l = nl;
      r = nr;
    }
    f[0] = borner(l);
    f[1] = borner(r);
    // Channels past the first two take the gains and the clamp, but neither mode nor crossfeed.
    for (std::size_t j = 2; j < canaux; ++j) f[j] = borner(f[j] * g);
  }
}

}  // namespace ulma
