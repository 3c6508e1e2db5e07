/*
 * Implements the MIDI input ports over RtMidi: each call makes its own client, ports are found
 * again by name at every opening, and RtMidi's exceptions come back as error results.
 */
#include <rtmidi/RtMidi.h>

#include "plateforme/ports_midi.h"

namespace ulma {

namespace {

class EntreeRtMidi final : public EntreeMidi {
 public:
  EntreeRtMidi(std::unique_ptr<RtMidiIn> port, RecuMidi recu) : port_(std::move(port)), recu_(std::move(recu)) {}
  // Detaches the callback before closing, while recu_ still exists; an exception leaving a
  // destructor would end the process, hence the catch.
  ~EntreeRtMidi() override {
    try {
      port_->cancelCallback();
      port_->closePort();
    } catch (const RtMidiError&) {
    }
  }
  // RtMidi takes a plain function, so `moi` carries the object whose recu_ gets the bytes; the
  // span is only a view of RtMidi's vector.
  static void rappel(double, std::vector<unsigned char>* message, void* moi) {
    if (message != nullptr) static_cast<EntreeRtMidi*>(moi)->recu_(std::span<const std::uint8_t>(*message));
  }
  RtMidiIn& port() { return *port_; }

 private:
  std::unique_ptr<RtMidiIn> port_;
  RecuMidi recu_;
};

class PortsRtMidi final : public PortsMidi {
 public:
  Resultat<std::vector<std::string>> lister() override {
    try {
      RtMidiIn in(RtMidi::UNSPECIFIED, "ulma-entree");
      std::vector<std::string> noms;
      for (unsigned i = 0, n = in.getPortCount(); i < n; ++i) noms.push_back(in.getPortName(i));
      return noms;
    } catch (const RtMidiError& e) {
      return Erreur{e.getMessage()};
    }
  }

  Resultat<std::unique_ptr<EntreeMidi>> ouvrir(const std::string& nom, RecuMidi recu) override {
    try {
      auto in = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, "ulma-entree");
      for (unsigned i = 0, n = in->getPortCount(); i < n; ++i) {
        // With two ports of the same name, the lowest index wins.
        if (in->getPortName(i) != nom) continue;
        in->ignoreTypes(true, true, true);  // system exclusive, timing and active sensing: never used
        auto e = std::make_unique<EntreeRtMidi>(std::move(in), std::move(recu));
        // Set before opening, so that no message lands in RtMidi's queue instead. The pointer
        // stays valid because the object is on the heap and returning it moves only its owner.
        e->port().setCallback(&EntreeRtMidi::rappel, e.get());
        e->port().openPort(i, "ulma-entree");
        return std::unique_ptr<EntreeMidi>(std::move(e));
      }
      return Erreur{"port absent : " + nom};
    } catch (const RtMidiError& e) {
      return Erreur{e.getMessage()};
    }
  }
};

}  // namespace

std::unique_ptr<PortsMidi> ports_midi_systeme() { return std::make_unique<PortsRtMidi>(); }

}  // namespace ulma
