/*
 * Turns three kinds of producer (tracker modules, MIDI files and the system decoder) into tracks
 * the registry can hand out. Each opening function gathers facts into a `DescriptionRendu`, wraps
 * its interleaved producer as a planar `SourcePcm`, and gives both to `piste_rendu`. For modules
 * and MIDI, an opening for the facts alone makes no producer and gets an empty source instead. A
 * module or MIDI file that fails to open for playback is refused for good, while the system
 * decoder's failures stay "not supported". Before opening, the system path checks the markers of
 * the registry and steps aside when one matches.
 */
#include "formats/lecteurs_rendus.h"

#include <algorithm>
#include <cstdio>

#include "formats/decodeur_systeme.h"
#include "formats/midi_analyse.h"
#include "formats/midi_lecture.h"
#include "formats/modules.h"

namespace ulma {

namespace {

constexpr std::size_t kOctetsMidiMax = 64u << 20;

// An interleaved producer seen as the seam's planar `SourcePcm`.
template <class S>
class SourcePlanaire final : public SourcePcm {
 public:
  // `canaux` is the stride used to split the samples, so it must equal the number of channels `s`
  // interleaves.
  SourcePlanaire(std::unique_ptr<S> s, std::uint32_t canaux) : s_(std::move(s)), canaux_(canaux) {}
  Resultat<std::size_t> lire(std::vector<std::vector<float>>& plans, std::size_t n) override {
    // The split below takes frame 0 of this read at index 0, so nothing of the previous read may
    // remain; clearing keeps the capacity for the next block.
    tampon_.clear();
    auto r = s_->lire(tampon_, n);
    if (!r.ok()) return r;
    for (std::uint32_t c = 0; c < canaux_; ++c) {
      auto& p = plans[c];
      const std::size_t debut = p.size();
      p.resize(debut + *r);
      // Samples go after those already in the plane. In stereo, frame 3 of channel 1 comes from
      // index 3 * 2 + 1 = 7.
      for (std::size_t i = 0; i < *r; ++i) p[debut + i] = tampon_[i * canaux_ + c];
    }
    return r;
  }
  Resultat<std::uint64_t> aller(std::uint64_t image) override { return s_->aller(image); }

 private:
  std::unique_ptr<S> s_;
  std::uint32_t canaux_;
  std::vector<float> tampon_;  // interleaved frames of one read
};

// What an opening for the facts only gets: no frames.
class SourceVide final : public SourcePcm {
 public:
  Resultat<std::size_t> lire(std::vector<std::vector<float>>&, std::size_t) override { return std::size_t{0}; }
  Resultat<std::uint64_t> aller(std::uint64_t image) override { return image; }
};

DescriptionRendu description(std::uint32_t freq, std::uint32_t canaux, std::uint64_t masque, std::uint64_t total,
                             std::string codec) {
  DescriptionRendu d;
  d.freq = freq;
  d.canaux = canaux;
  d.masque = masque;
  d.total = total;
  d.codec = std::move(codec);
  d.infos.images = total;
  // A zero rate gives a duration of 0 instead of a division by zero; 96,000 frames at 48,000 Hz
  // give 2.0 s.
  d.infos.duree = freq > 0 ? static_cast<double>(total) / freq : 0;
  d.infos.frequence = d.infos.frequence_rendu = freq;
  // Clamped before narrowing: 65,536 channels would otherwise wrap to 0.
  d.infos.canaux = static_cast<std::uint16_t>(std::min<std::uint32_t>(canaux, 65535));
  // Read from `d.codec`, since the parameter was moved from above.
  d.infos.codec = d.codec;
  return d;
}

}  // namespace

bool chemin_module(std::string_view chemin) { return module_genre(std::string(chemin)).has_value(); }

OuvertureLecteur module_entree(ContexteOuverture& c) {
  const std::string chemin(c.chemin);
  auto g = module_genre(chemin);
  if (!g) return non_pris_en_charge("pas un module");
  auto info = module_infos(chemin);
  // Missing facts are fatal only here, where nothing else supplies them. For playback the opened
  // module gives its own total and title, and just the track count is left out.
  if (c.pour_infos) {
    if (!info) return non_pris_en_charge("module illisible");
  }
  std::unique_ptr<SourcePcm> source;
  std::uint64_t total = info ? info->images : 0;
  std::optional<std::string> titre = info ? info->titre : std::nullopt;
  if (!c.pour_infos) {
    auto o = module_ouvrir(chemin, *g);
    if (!o.ok()) return refus(o.erreur().message);
    total = o->images;
    titre = o->titre;
    source = std::make_unique<SourcePlanaire<SourceRendu<std::int16_t>>>(std::move(o->source), 2);
  } else {
    source = std::make_unique<SourceVide>();
  }
  auto d = description(kFrequenceModule, 2, 0x3, total, std::string(codec_genre(*g)));
  d.infos.conteneur = nom_genre(*g);
  d.infos.codec_code = "module";
  d.infos.titre = titre;
  if (info) d.infos.pistes = info->pistes;
  return piste_rendu(chemin, std::move(d), std::move(source));
}

bool tete_midi(std::span<const std::uint8_t> t) { return commence_par(t, "MThd"); }
// Bytes 4 to 7 hold the RIFF size and are not compared; fewer than 12 bytes never match.
bool tete_rmi(std::span<const std::uint8_t> t) { return commence_par(t, "RIFF") && commence_par(t, "RMID", 8); }

OuvertureLecteur midi_entree(ContexteOuverture& c) {
  std::vector<std::uint8_t> octets;
  std::uint8_t t[65536];
  while (octets.size() < kOctetsMidiMax) {
    // The last request shrinks to the room left, so `octets` never exceeds the limit.
    auto r = c.source->lire(t, std::min(sizeof t, kOctetsMidiMax - octets.size()));
    if (!r.ok()) return refus(r.erreur().message);
    if (*r == 0) break;
    octets.insert(octets.end(), t, t + *r);
  }
  auto a = midi_analyser(octets);
  if (!a.ok()) return refus(a.erreur().message);
  std::unique_ptr<SourcePcm> source;
  // Length worked out from the analysed duration; playback replaces it with the total of the
  // opened producer.
  std::uint64_t total = images_midi(a->duree);
  if (c.pour_infos) {
    source = std::make_unique<SourceVide>();
  } else {
    auto o = midi_ouvrir(octets);
    if (!o.ok()) return refus(o.erreur().message);
    total = o->images;
    source = std::make_unique<SourcePlanaire<SourceRendu<float>>>(std::move(o->source), 2);
  }
  auto d = description(kFrequenceMidi, 2, 0x3, total, "MIDI type " + std::to_string(a->type));
  d.infos.conteneur = a->rmi ? "RMI" : "MIDI";
  d.infos.codec_code = "midi";
  d.infos.titre = a->titre;
  d.infos.pistes = a->pistes;
  return piste_rendu(std::string(c.chemin), std::move(d), std::move(source));
}

// True when one of our own readers claims the file by its first bytes: its verdict
// stands, the system decoder does not second-guess it.
bool marque_par_nos_lecteurs(const std::string& chemin) {
  std::uint8_t t[16];
  std::size_t n = 0;
  if (std::FILE* f = std::fopen(chemin.c_str(), "rb")) {
    // When the file cannot be opened, `n` stays 0 and the probes get an empty span.
    n = std::fread(t, 1, sizeof t, f);
    std::fclose(f);
  }
  const std::span<const std::uint8_t> tete(t, n);
  for (const auto& e : registre_formats()) {
    // The kind is tested first because `reconnait_tete` may be null for entries that are not
    // markers.
    if (e.quand == EntreeRegistre::Quand::Marqueur && e.reconnait_tete(tete)) return true;
  }
  return false;
}

OuvertureLecteur systeme_entree(ContexteOuverture& c) {
  const std::string chemin(c.chemin);
  if (marque_par_nos_lecteurs(chemin)) return non_pris_en_charge("lu par nos propres lecteurs");
  auto o = decodeur_systeme_ouvrir(chemin);
  if (!o.ok()) return non_pris_en_charge(o.erreur().message);
  auto d = description(o->freq, o->canaux, o->masque, o->images, nom_codec_systeme(o->natif));
  d.infos.disposition = noms_canaux(o->masque);
  const std::uint32_t canaux = o->canaux;
  return piste_rendu(chemin, std::move(d), std::make_unique<SourcePlanaire<FluxSysteme>>(std::move(o->flux), canaux));
}

}  // namespace ulma
