// Loudness normalisation at play time: the settings, the gain rule that turns the
// service's measurements into one gain per track, and the table of gain segments keyed to
// output-ring positions that the render callback follows, so that each track's gain
// starts on its first sample in gapless playback.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ulma {

class Normalisation;

struct SegmentGain {
  std::uint64_t debut = 0;  // ring position (interleaved samples) where the track begins
  double gain = 0;          // dB from `debut` on
  std::uint8_t etat = 2;    // 1 final, 0 provisional (not measured yet: 0 dB meanwhile), 2 unused slot
};

// Slots of the table: the heard track and the next seven.
inline constexpr std::size_t kSegmentsTable = 8;

struct TableSegments {
  std::array<SegmentGain, kSegmentsTable> segments{};
  std::uint64_t anneau = 0;  // number of the ring the positions belong to; 0 none
  std::uint8_t nombre = 0;   // slots in use, 0..8
};

struct ReglagesNormalisation {
  // Written by `moteur_normalisation` (user-interface thread), read by the engine thread.
  std::atomic<bool> actif{false};
  std::atomic<double> cible{-18.0};  // LUFS, in [-30, -5]
  std::atomic<bool> album{false};
  std::mutex verrou_album;  // guards `chemins_album`
  std::vector<std::string> chemins_album;
  // Set by the commands and by each new measurement; the engine thread exchanges it with
  // false and publishes again.
  std::atomic<bool> renormaliser{false};

  // The published table: written by the engine thread under `verrou_table`, then
  // `generation_table` grows; the render callback only tries the lock.
  std::mutex verrou_table;
  TableSegments table;
  std::atomic<std::uint64_t> generation_table{0};

  // The gain in force and its state (1 final, 0 provisional), written by the render
  // callback, read by `moteur_etat`.
  std::atomic<double> gain_applique{0.0};
  std::atomic<std::uint8_t> etat_applique{1};
};

struct ResultatGain {
  bool avec_gain = false;
  double gain_db = 0;
  bool reessayer = false;
};

// g(L, P): the gain toward `cible` for loudness L and peak P, a boost limited so that the
// peak stays at or below -1 dBTP and to 12 dB, rounded to 0.01 dB.
double gain_vers_cible(double cible, double lufs, double crete);
// The gain rule for one path; `canaux_sortie` below 3 judges a down-mixed file by its
// stereo measurement.
ResultatGain gain_normalisation(ReglagesNormalisation& r, Normalisation* service, const std::string& chemin,
                                std::uint32_t canaux_sortie);

// The timeline the engine thread publishes segments for: each entry's start in the output
// ring (interleaved samples, ascending) and its path (none: the silence between files).
using ListeSegments = std::vector<std::pair<std::uint64_t, std::optional<std::string>>>;
// The index of the entry heard at ring position `lecture`: the last one begun.
std::size_t entree_entendue(const ListeSegments& l, std::uint64_t lecture);
// The entries [first, second) that get a slot of the table: at most eight, from the one
// heard on, so the heard track always keeps its gain however many files follow it.
std::pair<std::size_t, std::size_t> entrees_publiees(const ListeSegments& l, std::uint64_t lecture);

// The bodies of `moteur_normalisation` and `moteur_album`.
void moteur_normalisation(ReglagesNormalisation& r, const std::optional<std::string>& chemin_piste, bool actif,
                          double cible, bool album);
void moteur_album(ReglagesNormalisation& r, std::vector<std::string> chemins);

// Reply of `sonie_mesure`.
struct SonieFichier {
  std::optional<double> lufs;   // integrated loudness when valid
  std::optional<double> crete;  // peak dB when finite
  double duree = 0;             // seconds
  double gain = 0;              // the track rule toward the target, dB
};
class SortieJson;
void ecrire_json(SortieJson& s, const SonieFichier& v);
// The body of `sonie_mesure`: the service made on first use with `cache`, the file asked
// with priority (a failed one measured again: the user asks), at most 2 s of waiting.
std::optional<SonieFichier> sonie_mesure(ReglagesNormalisation& r, const std::string& chemin,
                                         std::optional<std::string> cache);

// The render callback's side, one per stream.
struct SuiviSegments {
  TableSegments copie;
  std::uint64_t generation_vue = ~std::uint64_t{0};  // never seen: the first block fetches
  bool applique = false;
  std::uint64_t debut_applique = 0;
  double gain_db = 0;
};

}  // namespace ulma
