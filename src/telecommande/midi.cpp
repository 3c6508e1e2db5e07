/*
 * Turns MIDI input into mailbox messages. Commands queue work for one manager thread, which alone
 * opens and closes the ports, while the ports' callback translates the bytes and posts the
 * results. Two locks keep these paths apart: one guards the queue and the end flag, the other the
 * bindings, the learning mode and the last controller values. Bindings are set before ports are
 * opened, so the first message already meets the new list.
 */
#include "telecommande/midi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <future>
#include <string_view>

#include "commandes/aiguillage.h"
#include "coquille/boite_aux_lettres.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

constexpr std::array<std::string_view, 10> kActions{"volume",  "position",  "stop",       "pause",      "lecture",
                                                    "suivant", "basculer", "precedent", "ecoute/-20", "ecoute/mode"};

// The actions that carry a position rather than a press; they decide both what learning accepts
// and how a binding is translated.
bool continue_(std::string_view a) { return a == "volume" || a == "position"; }

std::string quatre_decimales(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.4f", v);
  return t;
}

}  // namespace

void ecrire_json(SortieJson& s, const EtatMidi& e) {
  s.debut_objet();
  s.cle("appareils");
  ecrire_json(s, e.appareils);
  s.cle("ouverts");
  ecrire_json(s, e.ouverts);
  s.cle("refuses");
  ecrire_json(s, e.refuses);
  s.cle("erreur");
  ecrire_json(s, e.erreur);
  s.fin_objet();
}

std::vector<Association> associations_filtrer(std::vector<Association> a) {
  std::erase_if(a, [](const Association& x) {
    return std::find(kActions.begin(), kActions.end(), x.action) == kActions.end() || x.canal >= 16 || x.numero > 127;
  });
  return a;
}

std::vector<MessageMidi> midi_traduire(TraductionMidi& t, std::span<const std::uint8_t> o) {
  std::vector<MessageMidi> sortie;
  if (o.size() < 3) return sortie;
  // The status byte holds the kind in its high half and the channel in its low half: 0xB2 is a
  // controller message on channel 2, counted from 0. Data bytes keep their low 7 bits.
  const std::uint8_t genre = o[0] & 0xF0, canal = o[0] & 0x0F, numero = o[1] & 0x7F, valeur = o[2] & 0x7F;
  if (genre != 0x80 && genre != 0x90 && genre != 0xB0 && genre != 0xE0) return sortie;
  // MIDI lets a note-on with velocity 0 stand for a note-off, so it must not count as a press.
  const bool note_on = genre == 0x90 && valeur > 0;
  const bool note_off = genre == 0x80 || (genre == 0x90 && valeur == 0);
  const char* nom = genre == 0xB0 ? "cc" : genre == 0xE0 ? "pb" : "note";
  // A pitch bend sends its low 7 bits first: bytes 0 and 64 give 64 * 128 + 0 = 8192, near the
  // middle, and 127 and 127 give the maximum, 16383.
  const unsigned pb = static_cast<unsigned>(valeur) * 128 + numero;
  std::optional<std::uint8_t> precedent;
  // The previous value is read before it is overwritten, and this happens ahead of the learning
  // branch, so a press used for learning still counts as the previous value of the next one.
  if (genre == 0xB0) {
    const auto k = std::make_pair(canal, numero);
    if (auto it = t.derniers.find(k); it != t.derniers.end()) precedent = it->second;
    t.derniers[k] = valeur;
  }
  if (t.apprendre != Apprentissage::Aucun) {
    // A controller message suits both modes, a note only a button and a pitch bend only a fader.
    // While learning lasts, no message reaches the bindings, whether or not it is accepted.
    const bool pris = genre == 0xB0 || (note_on && t.apprendre == Apprentissage::Bouton) ||
                      (genre == 0xE0 && t.apprendre == Apprentissage::Continu);
    if (!pris || note_off) return sortie;
    // One accepted control ends the learning. Controller 7 on channel 0 posts
    // "midi/appris:cc:0:7"; a pitch bend reports number 0, since its first data byte is part of
    // the value.
    t.apprendre = Apprentissage::Aucun;
    sortie.push_back({"midi/appris:" + std::string(nom) + ":" + std::to_string(canal) + ":" +
                          std::to_string(genre == 0xE0 ? 0 : numero),
                      {}});
    return sortie;
  }
  for (const auto& a : t.associations) {
    // The number is ignored for a pitch bend for the same reason: it changes with the position.
    if (a.genre != nom || a.canal != canal || (genre != 0xE0 && a.numero != numero)) continue;
    if (continue_(a.action)) {
      std::optional<double> v;
      if (genre == 0xB0) v = valeur / 127.0;
      if (genre == 0xE0) v = pb / 16383.0;
      // A note bound to a continuous action has no position to give. Controller value 64 gives 64
      // / 127, posted as "volume/=0.5039".
      if (!v) continue;
      const std::string prefixe = a.action + "/=";
      sortie.push_back({prefixe + quatre_decimales(*v), prefixe});
      continue;
    }
    // Stays false for a pitch bend, which therefore never fires a button order. For a controller,
    // 127, 0, 127 fires twice, while 127 followed by 100 fires once.
    bool tire = note_on;
    // A control sends its pressed value (at least 64) after a lower one, or first, or again
    // (controls that send only their pressed value).
    if (genre == 0xB0) tire = valeur >= 64 && (!precedent || *precedent < 64 || *precedent == valeur);
    if (tire) sortie.push_back({a.action, {}});
  }
  return sortie;
}

// The thread starts inside the initializer list; `fil_` is the last member declared, so the locks,
// queue and ports exist before boucle() uses them. Keep it last.
GestionnaireMidi::GestionnaireMidi(std::unique_ptr<PortsMidi> ports, BoiteAuxLettres& boite)
    : ports_(std::move(ports)), boite_(boite), fil_(lancer_fil_nomme("ulma-midi", [this] { boucle(); })) {}

GestionnaireMidi::~GestionnaireMidi() {
  {
    // Set under the lock, so the thread cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard v(mutex_);
    fin_ = true;
  }
  reveil_.notify_all();
  if (fil_.joinable()) fil_.join();
}

void GestionnaireMidi::regler_associations(std::vector<Association> a) {
  std::lock_guard v(mutex_traduction_);
  traduction_.associations = associations_filtrer(std::move(a));
}

void GestionnaireMidi::apprendre(const std::optional<std::string>& action) {
  std::lock_guard v(mutex_traduction_);
  traduction_.apprendre = !action ? Apprentissage::Aucun : continue_(*action) ? Apprentissage::Continu : Apprentissage::Bouton;
}

void GestionnaireMidi::recu(std::span<const std::uint8_t> octets) {
  std::vector<MessageMidi> m;
  {
    std::lock_guard v(mutex_traduction_);
    m = midi_traduire(traduction_, octets);
  }
  // Posting happens after the translation lock is released, so the mailbox is never entered with
  // it held. A message with a prefix replaces a waiting one, which keeps a moving fader from
  // filling the queue.
  for (const auto& x : m) {
    if (x.prefixe.empty()) {
      boite_.poster_message(x.texte);
    } else {
      boite_.poster_ou_remplacer(x.prefixe, x.texte);
    }
  }
}

void GestionnaireMidi::arreter() {
  apprendre(std::nullopt);
  {
    std::lock_guard v(mutex_);
    // A default command has `ouvrir` false: the thread closes its ports and opens none. This call
    // does not wait for that.
    commandes_.push_back({});
  }
  reveil_.notify_all();
}

EtatMidi GestionnaireMidi::regler(const std::optional<std::string>& appareil) {
  EtatMidi e;
  // Shared with the queued command, so the thread can still answer after the wait below has timed
  // out and this function has returned.
  auto p = std::make_shared<std::promise<std::pair<std::vector<std::string>, std::vector<std::string>>>>();
  auto f = p->get_future();
  {
    std::lock_guard v(mutex_);
    commandes_.push_back({true, appareil, p});
  }
  reveil_.notify_all();
  if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    e.erreur = "délai";
  } else {
    std::tie(e.ouverts, e.refuses) = f.get();
  }
  if (auto l = ports_->lister(); l.ok()) {
    e.appareils = std::move(l).valeur();
  } else if (!e.erreur) {
    // A timeout already recorded is kept over a listing error.
    e.erreur = l.erreur().message;
  }
  return e;
}

Resultat<std::vector<std::string>> GestionnaireMidi::ports() { return ports_->lister(); }

void GestionnaireMidi::boucle() {
  for (;;) {
    Commande c;
    {
      std::unique_lock v(mutex_);
      reveil_.wait(v, [&] { return fin_ || !commandes_.empty(); });
      if (fin_) break;
      c = std::move(commandes_.front());
      commandes_.pop_front();
    }
    // Every command starts from no open port, so a port that stays selected is closed and opened
    // again rather than opened twice.
    ouverts_.clear();
    if (!c.ouvrir) continue;
    std::vector<std::string> ouverts, refuses;
    if (auto l = ports_->lister(); l.ok()) {
      for (const auto& nom : l.valeur()) {
        if (c.appareil && nom != *c.appareil) continue;
        auto port = ports_->ouvrir(nom, [this](std::span<const std::uint8_t> o) { recu(o); });
        if (port.ok()) {
          ouverts_.push_back(std::move(port).valeur());
          ouverts.push_back(nom);
        } else {
          refuses.push_back(nom);
        }
      }
    }
    // Answered even when the listing failed, with two empty lists; otherwise regler() would wait
    // out its full 5 seconds.
    c.reponse->set_value({std::move(ouverts), std::move(refuses)});
  }
  // Ports are also closed on this thread at the end, before the destructor's join returns.
  ouverts_.clear();
}

namespace {

// The process's manager, made at the first MIDI command; it lives until the process ends.
GestionnaireMidi& gestionnaire(BoiteAuxLettres& boite) {
  // Only the first call's mailbox is kept; later calls get the same manager whatever they pass.
  static GestionnaireMidi* g = new GestionnaireMidi(ports_midi_systeme(), boite);
  return *g;
}

Reponse commande_midi_regler(Appel& appel) {
  const auto& a = appel.args();
  return avec(a.drapeau("actif"), a.texte_option("appareil"), a.requis("associations", lecture_json::associations),
              [&](bool actif, const std::optional<std::string>& appareil, std::vector<Association>& assoc) {
                auto& g = gestionnaire(appel.boite());
                // Stored even when MIDI is being switched off.
                g.regler_associations(std::move(assoc));
                if (!actif) {
                  g.arreter();
                  return repondre_json(EtatMidi{});
                }
                return repondre_json(g.regler(appareil));
              });
}

Reponse commande_midi_appareils(Appel& appel) { return repondre(gestionnaire(appel.boite()).ports()); }

Reponse commande_midi_apprendre(Appel& appel) {
  return avec(appel.args().texte_option("action"), [&](const std::optional<std::string>& action) {
    gestionnaire(appel.boite()).apprendre(action);
    return Reponse::nul();
  });
}

}  // namespace

std::span<const LigneCommande> commandes_midi() {
  static constexpr LigneCommande kLignes[] = {
      {"midi_regler", Mode::Bloquant, commande_midi_regler},
      {"midi_appareils", Mode::Bloquant, commande_midi_appareils},
      {"midi_apprendre", Mode::Immediat, commande_midi_apprendre},
  };
  static_assert(lignes_conformes(kLignes), "the MIDI rows name commands of the table with their modes");
  return kLignes;
}

}  // namespace ulma
