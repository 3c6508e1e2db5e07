// MIDI controller input: the user's mappings, the learning of a control, the translation
// of each incoming message into mailbox messages, and the manager thread ("ulma-midi")
// that opens the chosen input ports.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commun/json_sortie.h"
#include "plateforme/ports_midi.h"
#include "telecommande/arguments_telecommande.h"

namespace ulma {

class BoiteAuxLettres;

struct EtatMidi {
  std::vector<std::string> appareils, ouverts, refuses;
  std::optional<std::string> erreur;
};
void ecrire_json(SortieJson& s, const EtatMidi& e);

// Keeps the associations whose action is one of the ten, channel below 16, number at most 127.
std::vector<Association> associations_filtrer(std::vector<Association> a);

enum class Apprentissage { Aucun, Bouton, Continu };

// The translation's state (under the manager's lock).
struct TraductionMidi {
  std::vector<Association> associations;
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint8_t> derniers;  // last value per (channel, controller)
  Apprentissage apprendre = Apprentissage::Aucun;
};

struct MessageMidi {
  std::string texte;
  std::string prefixe;  // "volume/=" or "position/=": posted with replacement by prefix; empty: a plain post
};

// One incoming message's bytes → the mailbox messages, in association order.
std::vector<MessageMidi> midi_traduire(TraductionMidi& t, std::span<const std::uint8_t> octets);

class GestionnaireMidi {
 public:
  GestionnaireMidi(std::unique_ptr<PortsMidi> ports, BoiteAuxLettres& boite);
  ~GestionnaireMidi();

  void regler_associations(std::vector<Association> a);
  // Null stops learning; "volume" or "position" learns a fader, anything else a button.
  void apprendre(const std::optional<std::string>& action);
  // Closes every port, stops learning, answers nothing.
  void arreter();
  // Opens the ports named `appareil` (every port when none); waits at most 5 s.
  EtatMidi regler(const std::optional<std::string>& appareil);
  Resultat<std::vector<std::string>> ports();
  // The library's callback (any thread).
  void recu(std::span<const std::uint8_t> octets);

 private:
  struct Commande {
    bool ouvrir = false;
    std::optional<std::string> appareil;
    std::shared_ptr<std::promise<std::pair<std::vector<std::string>, std::vector<std::string>>>> reponse;
  };
  void boucle();

  std::unique_ptr<PortsMidi> ports_;
  BoiteAuxLettres& boite_;
  std::mutex mutex_traduction_;
  TraductionMidi traduction_;  // under mutex_traduction_
  std::mutex mutex_;
  std::condition_variable reveil_;
  std::deque<Commande> commandes_;  // under mutex_
  bool fin_ = false;                // under mutex_
  std::vector<std::unique_ptr<EntreeMidi>> ouverts_;  // thread only
  std::thread fil_;
};

struct LigneCommande;
// midi_regler, midi_appareils, midi_apprendre.
std::span<const LigneCommande> commandes_midi();

}  // namespace ulma
