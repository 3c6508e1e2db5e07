#include "formats/midi_lecture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "formats/midi_analyse.h"
#include "formats/soundfont.h"
#include "plateforme/fils.h"

namespace ulma {

namespace {

// The last synthesizer of the bank used last is kept idle, with the bank's bytes: a new
// synthesizer of the same bank then finds the bank's samples already decoded in the
// synthesizer library's sample cache (which names a bank in memory by its address and
// size, unique while these bytes live) instead of decoding them again, seconds of CPU
// for the compressed built-in bank. Each render still has a new synthesizer of its own.
struct Reserve {
  std::mutex verrou;  // guards cle, synthe, banque
  std::string cle;    // the bank's key (`SoundFontEnForce::cle`)
  std::shared_ptr<Synthese> synthe;
  std::shared_ptr<const BanqueSoundFont> banque;
};
Reserve& reserve() {
  static auto* r = new Reserve;  // never destroyed: render threads may end after exit
  return *r;
}

// Keeps `s` as the idle synthesizer unless one of the same bank is kept already.
void garder_synthese(std::shared_ptr<Synthese> s, const SoundFontEnForce& sf) {
  Reserve& r = reserve();
  // Freed outside the lock, the synthesizer before the bank it was made from: the library's
  // sample cache names a bank in memory by its address, which must not be reused by a new
  // bank while a synthesizer still holds samples under that name.
  std::shared_ptr<const BanqueSoundFont> ancienne_banque;
  std::shared_ptr<Synthese> ancienne;
  std::lock_guard v(r.verrou);
  if (r.synthe && r.cle == sf.cle) {
    ancienne = std::move(s);
    return;
  }
  ancienne = std::move(r.synthe);
  ancienne_banque = std::move(r.banque);
  r.synthe = std::move(s);
  r.banque = sf.banque;
  r.cle = sf.cle;
}

// The body of "ulma-midi": renders until the total, or until nobody but the list of
// renders holds the render, then offers the synthesizer to keep. `sf` keeps the bank's
// bytes alive while the synthesizer uses them.
void midi_rendre(std::shared_ptr<Synthese> s, SoundFontEnForce sf, std::shared_ptr<RenduPartage<float>> r) {
  std::vector<float> g, d, entrelace;
  try {
    g.resize(kBlocRendu);
    d.resize(kBlocRendu);
    entrelace.resize(kBlocRendu * 2);
  } catch (const std::bad_alloc&) {
    rendus_midi().retirer(r);
    r->terminer(true);
    return;
  }
  while (r->rendues() < r->total() && !rendus_midi().retirer_si_abandonne(r)) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlocRendu, r->total() - r->rendues()));
    s->rendre(n, g.data(), d.data());
    for (std::size_t i = 0; i < n; ++i) {
      entrelace[2 * i] = g[i];
      entrelace[2 * i + 1] = d[i];
    }
    if (!r->ajouter(entrelace.data(), n)) {
      rendus_midi().retirer(r);
      break;
    }
  }
  r->terminer();
  garder_synthese(std::move(s), sf);
}

}  // namespace

std::uint64_t images_midi(double duree) {
  const double s = std::min(std::max(duree, 0.0), kDureeMaxMidi) + kQueueMidi;
  return static_cast<std::uint64_t>(std::llround(s * kFrequenceMidi));
}

ListeRendus<float>& rendus_midi() {
  static auto* l = new ListeRendus<float>;  // never destroyed: render threads may outlive exit
  return *l;
}

Resultat<MidiOuvert> midi_ouvrir(std::span<const std::uint8_t> octets) {
  auto a = midi_analyser(octets);
  if (!a.ok()) return std::move(a).prendre_erreur();
  auto sf = soundfont_charger();
  if (!sf.ok()) return std::move(sf).prendre_erreur();
  const std::string_view donnees(reinterpret_cast<const char*>(octets.data()), octets.size());
  const std::uint64_t cle = hachage_rendu({longueur_le(octets.size()), donnees, sf->cle, "\xff"});
  MidiOuvert o;
  o.titre = a->titre;
  std::vector<std::uint8_t> midi(a->donnees.begin(), a->donnees.end());
  for (std::size_t k : a->octets_hauts) midi[k] &= 0x7F;
  auto r = rendus_midi().partager(
      cle, images_midi(a->duree), kRendusGardesParGenre, "MIDI trop long pour la mémoire disponible",
      [&](const std::shared_ptr<RenduPartage<float>>& nouveau) -> Resultat<void> {
        auto s = Synthese::creer({sf->banque->octets, sf->banque->taille});
        if (!s.ok()) return erreur("Synthétiseur : " + s.erreur().message);
        if (auto j = (*s)->jouer(midi); !j.ok()) return erreur("Synthétiseur : " + j.erreur().message);
        try {
          lancer_fil_nomme("ulma-midi", [s = std::shared_ptr<Synthese>(std::move(*s)), sf = *sf, r = nouveau]() mutable {
            midi_rendre(std::move(s), std::move(sf), std::move(r));
          }).detach();
        } catch (const std::system_error& e) {
          return erreur(std::string("Rendu MIDI : ") + e.what());
        }
        return {};
      });
  if (!r.ok()) return std::move(r).prendre_erreur();
  o.images = (*r)->total();
  o.source = std::make_unique<SourceRendu<float>>(std::move(*r), 1.0f);
  return o;
}

std::optional<InfoMidi> midi_infos(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> b;
  char t[65536];
  while (b.size() < kOctetsMaxChanson && (f.read(t, static_cast<std::streamsize>(std::min(sizeof t, kOctetsMaxChanson - b.size()))) || f.gcount() > 0)) {
    b.insert(b.end(), t, t + f.gcount());
  }
  auto a = midi_analyser(b);
  if (!a.ok()) return std::nullopt;
  InfoMidi i;
  i.images = images_midi(a->duree);
  i.duree = static_cast<double>(i.images) / kFrequenceMidi;
  i.titre = a->titre;
  i.type = a->type;
  i.pistes = a->pistes;
  i.rmi = a->rmi;
  return i;
}

}  // namespace ulma
