// The engine object held by the window shell for the whole run, the block of state that
// every party of the playback shares, and the client that reaches the engine thread.
#pragma once

#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commun/json_sortie.h"
#include "commun/resultat.h"
#include "moteur/ecoute.h"
#include "moteur/gain.h"
#include "moteur/sortie.h"

namespace ulma {

class AnneauSortie;
class CanalCommandes;

// Reply of `moteur_charger`.
struct InfoMorceau {
  double duree = 0;         // seconds; 0 when the file does not tell
  std::uint32_t freq = 1;   // the file's rate; 1 when it does not tell
  std::uint16_t canaux = 0; // 0 when neither the header nor decoding tells
};
void ecrire_json(SortieJson& s, const InfoMorceau& v);

struct ModeSortie {
  std::string id;
  std::string nom;
  bool dispo = true;
  std::optional<std::string> note;
};
void ecrire_json(SortieJson& s, const ModeSortie& v);

// Reply of `moteur_sorties`, `moteur_mode`, `moteur_choisir_sortie`.
struct ListeSorties {
  std::vector<std::string> sorties;
  std::optional<std::string> defaut;
  std::optional<std::string> choix;
  std::optional<std::string> actuelle;
  bool repli = false;
  std::string mode;
  std::string mode_ouvert;
  std::optional<std::string> mode_erreur;
  std::vector<ModeSortie> modes;
};
void ecrire_json(SortieJson& s, const ListeSorties& v);

// Reply of `moteur_etat` and `moteur_attendre`.
struct EtatMoteur {
  double position = 0;
  double duree = 0;
  bool lecture = false;
  bool fini = false;
  std::optional<std::string> erreur;
  std::optional<std::string> sortie;
  bool repli = false;
  std::optional<std::string> chemin;
  std::uint64_t enchaine = 0;
  std::optional<std::string> prochain;
  std::uint64_t evenement = 0;
  std::string mode;
  std::optional<std::string> mode_erreur;
  std::optional<double> normalisation;
  bool norm_attente = false;
};
void ecrire_json(SortieJson& s, const EtatMoteur& v);

// One track's place in the output ring. Positions count interleaved samples written to
// the ring since it was made.
struct EtapeChronologie {
  bool ferme = false;           // the track ends at `fin`
  std::uint64_t fin = 0;
  std::optional<std::string> chemin;
  double origine_s = 0;         // track seconds heard at ring position `origine`
  std::uint64_t origine = 0;
  double duree = 0;             // seconds; 0 when unknown
  double vitesse = 1;
};

struct Chronologie {
  EtapeChronologie courante;
  std::deque<EtapeChronologie> en_attente;  // decoded after a gapless switch, not heard yet
  std::shared_ptr<AnneauSortie> anneau;
  std::uint64_t canaux = 0;
  std::uint32_t freq = 0;
  std::uint64_t enchaine = 0;
  std::uint8_t charge = 0;
};

// Heard position of `e` for ring read position `r`, in seconds.
double position_etape(const EtapeChronologie& e, std::uint64_t r, std::uint32_t freq, std::uint64_t canaux);

constexpr std::size_t kTailleAnneauSignal = 32768;

// Shared by the engine commands, the engine thread, the output callbacks. Each group
// says who writes it and which lock guards it; no code holds two of these locks at once
// (the engine thread may take `verrou_evenement` alone).
struct MoteurCommun {
  // Signal feed: written by the render callback only; read without a lock.
  std::array<std::atomic<float>, kTailleAnneauSignal> anneau_signal{};
  std::atomic<std::uint64_t> compteur_images{0};
  std::atomic<std::uint32_t> freq_signal{0};  // engine thread, when an output opens

  // Number of the output stream last reported lost (stream error callback).
  std::atomic<std::uint64_t> sortie_perdue{0};

  std::mutex verrou_erreur;  // guards `erreur`
  std::optional<std::string> erreur;

  std::mutex verrou_chronologie;  // guards `chronologie`; short copies only
  Chronologie chronologie;

  std::mutex verrou_choix;  // guards `choix`, `choix_asio`
  std::optional<std::string> choix;
  std::optional<std::string> choix_asio;

  std::mutex verrou_sortie;  // guards `sortie`, `repli` (engine thread writes)
  std::optional<std::string> sortie;
  bool repli = false;

  std::mutex verrou_prochain;  // guards `prochain`
  std::optional<std::string> prochain;

  std::mutex verrou_evenement;  // guards `evenement`; `condition_evenement` waits on it
  std::condition_variable condition_evenement;
  std::uint64_t evenement = 0;

  std::mutex verrou_modes;  // guards `mode_demande`, `mode_ouvert`, `mode_erreur`
  std::uint8_t mode_demande = 0;  // 0 partage, 1 exclusif, 2 asio
  std::uint8_t mode_ouvert = 0;
  std::optional<std::string> mode_erreur;

  // Volume target the output follows, in [0, 1]. Written by `moteur_volume`, read by
  // the render callback without a lock.
  std::atomic<float> volume{1.0f};
  // Playing: engine thread writes, the callback reads.
  std::atomic<bool> lecture{false};

  // The speed in force (engine thread); a value that is not positive and finite reads 1.
  std::atomic<double> vitesse_courante{1.0};
  // The ring read position the callback published after its last buffer.
  std::atomic<std::uint64_t> position_entendue{0};
  // Channels of the open output (engine thread).
  std::atomic<std::uint64_t> canaux_sortie{2};

  // The listening settings (`moteur_ecoute`); the engine thread reads their pause
  // between files at the end of each file, the render callback the rest.
  ReglagesEcoute ecoute;
  // Loudness normalisation: settings, the gain segments, the gain in force.
  ReglagesNormalisation normalisation;
};

// Adds 1 to the event counter and wakes every waiter. Call after the change is in place
// and with no other lock of the block held.
void signaler_evenement(MoteurCommun& commun);

// The answer of the engine thread to one request.
using ReponseMoteur = std::variant<std::monostate, InfoMorceau, std::vector<std::string>>;

// One engine request; each carries its own one-shot reply channel.
struct Commande {
  enum class Genre { Charger, Lire, Pause, Arreter, Aller, Vitesse, Mode, Prochain, Sorties };
  Genre genre = Genre::Pause;
  std::string chemin;                 // Charger
  double valeur = 0;                  // Aller (seconds), Vitesse (factor)
  std::vector<std::string> chemins;   // Prochain
  std::shared_ptr<std::promise<Resultat<ReponseMoteur>>> reponse;
};

class Moteur {
 public:
  Moteur();
  explicit Moteur(std::shared_ptr<PiloteSortie> pilote);
  ~Moteur();
  MoteurCommun& commun() { return *commun_; }
  const std::shared_ptr<MoteurCommun>& commun_partage() const { return commun_; }
  PiloteSortie& pilote() { return *pilote_; }

  // Sends one request to the engine thread (started on first use, replaced after it
  // ended) and waits at most 30 s for its answer.
  Resultat<ReponseMoteur> demande(Commande commande);
  // Starts the engine thread ahead of the first request (it then makes the output ready
  // and sets up the decoders); an error is that of a thread that cannot start.
  Resultat<void> demarrer();

  // Whether the exclusive and ASIO modes are offered (never in this design).
  bool exclusif_offert = false;
  bool asio_offert = false;

 private:
  std::shared_ptr<MoteurCommun> commun_;  // immutable pointer; the block outlives engine threads
  std::shared_ptr<PiloteSortie> pilote_;  // immutable
  std::mutex verrou_commande_;            // guards `commande_`; held only up to the send
  std::shared_ptr<CanalCommandes> commande_;

  // Under `verrou_commande_`.
  Resultat<void> assurer_fil();
};

// Built once at start-up, its engine thread started at once (started again by the next
// request should it end).
std::unique_ptr<Moteur> moteur_nouveau();
// The same over another output back end (tests).
std::unique_ptr<Moteur> moteur_nouveau(std::shared_ptr<PiloteSortie> pilote);

// The engine requests, one per variant.
Resultat<InfoMorceau> demande_charger(Moteur& m, std::string chemin);
Resultat<void> demande_lire(Moteur& m);
Resultat<void> demande_pause(Moteur& m);
Resultat<void> demande_arreter(Moteur& m);
Resultat<void> demande_aller(Moteur& m, double secondes);
Resultat<void> demande_vitesse(Moteur& m, double v);
Resultat<void> demande_mode(Moteur& m);
Resultat<std::vector<std::string>> demande_sorties(Moteur& m);
// Announces the files that follow the current one, in play order.
Resultat<void> demande_prochain(Moteur& m, std::vector<std::string> chemins);

// The engine snapshot, read from the shared block without asking the engine thread.
EtatMoteur moteur_etat(MoteurCommun& commun);
// Waits until the event counter differs from `vu` or `ms` milliseconds have passed.
EtatMoteur moteur_attendre(MoteurCommun& commun, std::uint64_t vu, std::uint32_t ms);
// The whole-file peaks of `chemin` in `n` buckets (1..65,536), as the binary reply.
Resultat<std::vector<std::uint8_t>> moteur_cretes(const std::string& chemin, std::uint32_t n);

// The first frame the signal feed sends to a caller holding counter `depuis` when the
// engine's counter is `compteur`: the newest 8,192 frames after a restart (`depuis` above
// the counter), else from `depuis`, at most the ring's 16,384 frames back.
std::uint64_t premiere_image_signal(std::uint64_t depuis, std::uint64_t compteur);
// `ReponseSignal`, little-endian: counter (u64), output rate (u32, 0 before any output),
// n (u32), n left then n right f32 samples, oldest first. 16 + 8 n bytes; never fails.
std::vector<std::uint8_t> moteur_signal(const MoteurCommun& commun, std::uint64_t depuis);

ListeSorties moteur_sorties(Moteur& m);
Resultat<ListeSorties> moteur_choisir_sortie(Moteur& m, std::optional<std::string> nom);
Resultat<ListeSorties> moteur_mode(Moteur& m, const std::string& mode);

}  // namespace ulma
