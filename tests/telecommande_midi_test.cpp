// MIDI controller input through a fake port layer: the fader and button rules, learning,
// the mappings kept, and the manager opening the chosen ports.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>

#include "coquille/boite_aux_lettres.h"
#include "telecommande/midi.h"

namespace ulma {
namespace {
namespace telecommande_midi_test {

using Liste = std::vector<std::string>;
using Octets = std::vector<std::uint8_t>;

Liste textes(const std::vector<MessageMidi>& m) {
  Liste l;
  for (const auto& x : m) l.push_back(x.texte);
  return l;
}

TEST(MidiTraduire, FadersEtBoutons) {
  TraductionMidi t;
  t.associations = associations_filtrer({{"volume", "cc", 0, 7},
                                         {"suivant", "cc", 0, 20},
                                         {"position", "pb", 1, 0},
                                         {"basculer", "note", 2, 60},
                                         {"muet", "cc", 0, 21},      // not an action: dropped
                                         {"stop", "cc", 16, 22}});   // channel 16: dropped
  ASSERT_EQ(t.associations.size(), 4u);
  struct Cas {
    Octets octets;
    Liste attendu;
  };
  const Cas cas[] = {
      {{0xB0, 7, 64}, {"volume/=0.5039"}},
      {{0xB0, 7, 127}, {"volume/=1.0000"}},
      {{0xB1, 7, 64}, {}},                      // another channel
      {{0xB0, 20, 127}, {"suivant"}},           // first value seen, pressed
      {{0xB0, 20, 0}, {}},                      // released
      {{0xB0, 20, 127}, {"suivant"}},           // pressed again after a low value
      {{0xB0, 20, 127}, {"suivant"}},           // a pad that sends only its pressed value
      {{0xB0, 20, 100}, {}},                    // higher than 64 after another high value
      {{0xE1, 0x7F, 0x7F}, {"position/=1.0000"}},  // pitch bend full up
      {{0xE1, 0x00, 0x40}, {"position/=0.5000"}},
      {{0x92, 60, 100}, {"basculer"}},
      {{0x92, 60, 0}, {}},                      // note on at 0 is a note off
      {{0x82, 60, 64}, {}},
      {{0xC0, 5}, {}},                          // program change: short and unsupported
      {{0xA2, 60, 10}, {}},                     // aftertouch
      {{0xB0, 7}, {}},                          // short
  };
  for (const auto& c : cas) {
    EXPECT_EQ(textes(midi_traduire(t, c.octets)), c.attendu) << int(c.octets[0]) << " " << int(c.octets[1]);
  }
  const auto m = midi_traduire(t, Octets{0xB0, 7, 10});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].prefixe, "volume/=");
}

TEST(MidiTraduire, Apprentissage) {
  TraductionMidi t;
  t.apprendre = Apprentissage::Bouton;
  EXPECT_TRUE(midi_traduire(t, Octets{0xE0, 0, 64}).empty());  // a pitch bend while learning a button
  EXPECT_TRUE(midi_traduire(t, Octets{0x82, 60, 0}).empty());  // a note off
  EXPECT_EQ(textes(midi_traduire(t, Octets{0x92, 60, 100})), Liste{"midi/appris:note:2:60"});
  EXPECT_EQ(t.apprendre, Apprentissage::Aucun);
  t.apprendre = Apprentissage::Continu;
  EXPECT_TRUE(midi_traduire(t, Octets{0x90, 61, 100}).empty());  // a note while learning a fader
  EXPECT_EQ(textes(midi_traduire(t, Octets{0xE0, 12, 64})), Liste{"midi/appris:pb:0:0"});
  t.apprendre = Apprentissage::Continu;
  EXPECT_EQ(textes(midi_traduire(t, Octets{0xB3, 74, 5})), Liste{"midi/appris:cc:3:74"});
}

// A port layer of the tests: named ports, one that fails to open, and a way to send bytes.
class PortsFaux final : public PortsMidi {
 public:
  struct Entree final : EntreeMidi {
    PortsFaux* p;
    std::string nom;
    ~Entree() override {
      std::lock_guard v(p->mutex);
      p->rappels.erase(nom);
    }
  };
  std::mutex mutex;
  std::map<std::string, RecuMidi> rappels;  // under mutex: the open ports
  std::vector<std::string> noms{"Pad", "Clavier", "Cassé"};

  Resultat<std::vector<std::string>> lister() override { return noms; }
  Resultat<std::unique_ptr<EntreeMidi>> ouvrir(const std::string& nom, RecuMidi recu) override {
    if (nom == "Cassé") return Erreur{"refusé"};
    std::lock_guard v(mutex);
    rappels[nom] = std::move(recu);
    auto e = std::make_unique<Entree>();
    e->p = this;
    e->nom = nom;
    return std::unique_ptr<EntreeMidi>(std::move(e));
  }
  void envoyer(const std::string& nom, Octets o) {
    RecuMidi r;
    {
      std::lock_guard v(mutex);
      if (!rappels.count(nom)) return;
      r = rappels[nom];
    }
    r(o);
  }
};

TEST(GestionnaireMidi, OuvreLesPortsChoisisEtPoste) {
  auto ports = std::make_unique<PortsFaux>();
  PortsFaux& p = *ports;
  BoiteAuxLettres boite;
  GestionnaireMidi g(std::move(ports), boite);
  g.regler_associations({{"volume", "cc", 0, 7}, {"pause", "note", 0, 36}});

  auto e = g.regler(std::nullopt);
  EXPECT_EQ(e.ouverts, (Liste{"Pad", "Clavier"}));
  EXPECT_EQ(e.refuses, Liste{"Cassé"});
  EXPECT_EQ(e.appareils, (Liste{"Pad", "Clavier", "Cassé"}));
  EXPECT_FALSE(e.erreur);
  EXPECT_EQ(en_json(e), R"({"appareils":["Pad","Clavier","Cassé"],"ouverts":["Pad","Clavier"],"refuses":["Cassé"],"erreur":null})");

  // Ten quick fader moves leave one value pending, the last one.
  for (int v = 10; v < 110; v += 10) p.envoyer("Pad", {0xB0, 7, static_cast<std::uint8_t>(v)});
  p.envoyer("Clavier", {0x90, 36, 90});
  EXPECT_EQ(boite.prendre_messages(), (Liste{"volume/=0.7874", "pause"}));

  // One device by name; an absent one opens nothing.
  e = g.regler("Clavier");
  EXPECT_EQ(e.ouverts, Liste{"Clavier"});
  p.envoyer("Pad", {0xB0, 7, 64});
  EXPECT_TRUE(boite.prendre_messages().empty());
  e = g.regler("Absent");
  EXPECT_TRUE(e.ouverts.empty() && e.refuses.empty());
  EXPECT_EQ(e.appareils.size(), 3u);

  // Learning moves through the mailbox; off closes every port.
  e = g.regler(std::nullopt);
  g.apprendre("suivant");
  p.envoyer("Pad", {0x92, 60, 100});
  EXPECT_EQ(boite.prendre_messages(), Liste{"midi/appris:note:2:60"});
  g.arreter();
  for (int k = 0; k < 200; ++k) {
    {
      std::lock_guard v(p.mutex);
      if (p.rappels.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard v(p.mutex);
  EXPECT_TRUE(p.rappels.empty());
}

}  // namespace telecommande_midi_test
}  // namespace
}  // namespace ulma
