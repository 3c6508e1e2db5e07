// The engine thread's own state. Everything here belongs to the thread "ulma-moteur"
// alone (engine thread only), except the references it was started with.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/decodage.h"
#include "moteur/anneau.h"
#include "moteur/conversion.h"
#include "moteur/moteur.h"

namespace ulma {

class CanalCommandes;
using Horloge = std::chrono::steady_clock;

// One opened file being decoded toward the output format.
struct Piste {
  std::string chemin;
  std::unique_ptr<PisteAudio> lecteur;
  double duree = 0;
  std::uint32_t freq_fichier = 1;
  std::uint32_t canaux = 0;
  std::uint32_t freq_sortie = 48000;
  std::uint32_t canaux_sortie = 2;
  std::deque<BlocAudio> blocs;
  std::unique_ptr<Conversion> conversion;
  std::vector<float> convertis;   // interleaved at the output format
  std::size_t ecrits = 0;         // of `convertis`, already in the ring
  bool epuise = false;            // the decoder reached the end (or failed)
  // Ring position where the conversion's first frame lands; unknown after a seek.
  std::optional<std::uint64_t> origine_conversion;
  // The next file may run through this track's resampler; its tail then waits for it.
  bool enchainer = false;
  bool queue_conversion = false;
};

// One following file: announced (the path only), being prepared on its own thread
// (`attente` holds the answer to come), or ready (`piste` opened and pre-decoded).
struct Suivant {
  std::string chemin;
  std::optional<std::future<Resultat<Piste>>> attente;
  std::optional<Piste> piste;
  bool pret() const { return piste.has_value(); }
  bool en_preparation() const { return !piste && attente.has_value(); }
};

// Silence written between two files: where it began in the ring and its length in samples.
struct SilenceEntreFichiers {
  bool actif = false;
  std::uint64_t debut = 0;
  std::uint64_t longueur = 0;
};

// An open output stream.
struct Flux {
  std::string nom;
  std::unique_ptr<FluxSortie> objet;  // dropping it stops the callbacks
  std::shared_ptr<AnneauSortie> anneau;
  std::uint64_t canaux = 0;
  std::uint32_t freq = 0;
  bool repli = false;
  std::uint64_t id = 0;
};

struct MoteurFil {
  std::shared_ptr<MoteurCommun> commun;
  std::shared_ptr<PiloteSortie> pilote;
  std::shared_ptr<CanalCommandes> canal;
  std::optional<Piste> piste;
  // Tracks switched away from whose samples are still in the ring, oldest first; as many
  // as the timeline's pending entries (the front one is heard while any is pending).
  std::deque<Piste> precedentes;
  std::vector<Suivant> suivants;  // front = next to play
  SilenceEntreFichiers silence;
  std::optional<Flux> flux;
  std::uint64_t id_flux = 0;
  Horloge::time_point attente_flush = Horloge::now();
  // Probe: the running listing, when the last one started, the last return attempt.
  std::optional<std::future<ListeAppareils>> sonde;
  Horloge::time_point derniere_sonde = Horloge::now();
  std::optional<std::pair<std::string, Horloge::time_point>> dernier_retour;
  // The gain segments last published: their (ring position, path) list, the ring's
  // number, the entry heard then, when, and whether a provisional gain asks to publish again.
  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> segments_publies;
  std::uint64_t anneau_publie = 0;
  std::size_t entendu_publie = 0;
  Horloge::time_point publication = Horloge::now();
  bool republier = false;
  bool sonie_surveillee = false;
  // The gain in force as the last engine event showed it (on, state, dB): a change of it
  // (a measurement arriving, a new track's gain) is an engine event, so that the long poll
  // sees it. While a gain just published for the track heard waits for the render step,
  // the loop looks again every few milliseconds, until `regard_gain_jusqua`.
  bool actif_signale = false;
  std::uint8_t etat_signale = 1;
  double gain_signale = 0;
  std::optional<Horloge::time_point> regard_gain_jusqua;
  // Set by the back end's device-change hook (any thread): probe at the next turn.
  std::shared_ptr<std::atomic<bool>> appareils_changes = std::make_shared<std::atomic<bool>>(false);
  // The back end calls that hook: the rhythm of the probe is then a slow one.
  bool notifie = false;
};

// Starts the detached thread "ulma-moteur" over `canal`. Throws std::system_error when
// the thread cannot be made.
void demarrer_fil_moteur(std::shared_ptr<MoteurCommun> commun, std::shared_ptr<PiloteSortie> pilote,
                         std::shared_ptr<CanalCommandes> canal);

// Output side (sortie_moteur.cpp).
Resultat<void> assurer_sortie(MoteurFil& m);
void fermer_sortie(MoteurFil& m);
void sonder_sorties(MoteurFil& m);
// The device listing of the output back end, for `moteur_sorties` and the probe.
ListeAppareils lister_sorties(PiloteSortie& pilote);

// Track side (fil_moteur.cpp).
Resultat<void> positionner(MoteurFil& m, double secondes);
void fixer_position(MoteurFil& m, double secondes);
void arreter_decodage(MoteurFil& m);
void avancer_chronologie(MoteurFil& m);
// Opens `chemin` for the output format (`freq_sortie`, `canaux_sortie`), learning the
// channel count from the first blocks when the header does not tell it.
Resultat<Piste> ouvrir_morceau(const std::string& chemin, std::uint32_t freq_sortie, std::uint32_t canaux_sortie);
// Ring position of the heard sample (0 without a ring), and whether the loaded track has
// been heard to its end. Under the timeline lock.
std::uint64_t position_lecture(const Chronologie& ch);
bool entendue_jusquau_bout(const Chronologie& ch);
// The speed in force (1 when not positive and finite), and the resampler's target rate
// for an output rate at that speed.
double vitesse_en_vigueur(const MoteurCommun& c);
std::uint32_t freq_cible(std::uint32_t freq_sortie, double vitesse);
// The format samples must reach: the open output's, else 48,000 Hz stereo.
std::uint32_t freq_sortie_fil(const MoteurFil& m);
std::uint32_t canaux_sortie_fil(const MoteurFil& m);

// Normalisation side (normalisation_moteur.cpp): publishes the gain segments again when
// the ring's tracks, the settings or a measurement changed, or a provisional gain waits.
void entretenir_normalisation(MoteurFil& m);
// How long the loop may wait before `entretenir_normalisation` wants another turn.
std::optional<Horloge::duration> attente_normalisation(const MoteurFil& m);
// The meters of a decoded block of three or more channels, before it is converted.
void mesurer_canaux(const Piste& p, const BlocAudio& b);

// The track failed (format, converter, decoder): it ends here and `erreur` tells why.
void signaler_echec_piste(MoteurFil& m, const std::string& texte);

}  // namespace ulma
