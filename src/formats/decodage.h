// The decoder choice and the one way every subsystem decodes a file: `ouvrir_audio`
// picks a format reader (our own readers in their registry order, then the decoding
// library's readers for the containers it is trusted with), and `ouvrir_piste` follows
// the callers' contract: open, byte source, probe, track choice, decoder, with the
// caller's French texts. Decoded audio comes out as planar 32-bit float blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commun/resultat.h"
#include "formats/source.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVFrame;
struct AVPacket;

namespace ulma {

// One decoded block: one vector per channel (`canaux` of them), all of the same length.
struct BlocAudio {
  std::vector<std::vector<float>> plans;
  std::uint32_t freq = 0;
  std::uint32_t canaux = 0;
  std::uint64_t masque = 0;
  // Time of the first frame, seconds from the track's origin; NaN when the packet had
  // no timestamp.
  double temps = 0;
  std::size_t images() const { return plans.empty() ? 0 : plans[0].size(); }
};

// Why a probe failed: our own reader's refusal (its text is shown unchanged) or the
// library's (the caller says "Format non pris en charge").
struct EchecOuverture {
  bool message_utilisateur = false;
  std::string texte;
};

// The success value of `ouvrir_audio`: the library's format reader over our byte source.
class AudioOuvert {
 public:
  AudioOuvert() = default;
  AudioOuvert(AudioOuvert&&) noexcept;
  AudioOuvert& operator=(AudioOuvert&&) noexcept;
  ~AudioOuvert();
  AVFormatContext* contexte() const { return contexte_; }

 private:
  friend struct OuvertureLibrairie;
  AVFormatContext* contexte_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::unique_ptr<SourceOctets> source_;
};

// The containers the decoding library is trusted with, in registry order. A constant
// table, never destroyed: the engine's detached preparation threads may still read it
// while the process exits.
std::span<const std::string_view> formats_librairie();

// Picks the reader for `chemin` (`indice` = its extension) over `source`, which it
// consumes.
Resultat<AudioOuvert> ouvrir_audio(std::string_view chemin, std::string_view indice,
                                   std::unique_ptr<SourceOctets> source, EchecOuverture* echec);

// The library's own choice among all its readers over `ouvrir_fichier(chemin)`, for
// reading headers and tags (metadata, inspection), never to decode for playing. The
// error is the system's or the library's text.
Resultat<AudioOuvert> ouvrir_conteneur(const std::string& chemin);

// Runs once what the first opening of a file would otherwise pay for: every probe of the
// library's readers and the set-up of the common decoders. Touches no file.
void prechauffer_decodage();

// One opened track with its decoder. Used by one thread at a time.
class PisteAudio {
 public:
  ~PisteAudio();
  PisteAudio(const PisteAudio&) = delete;
  PisteAudio& operator=(const PisteAudio&) = delete;

  const std::string& chemin() const { return chemin_; }
  // The track's sample rate; 1 when the file does not tell.
  std::uint32_t freq() const { return freq_; }
  // Channels the header declares; 0 when it does not.
  std::uint32_t canaux() const { return canaux_; }
  // Seconds; 0 when the file does not tell.
  double duree() const { return duree_; }
  // Frames the track declares; 0 when it does not.
  std::uint64_t images_declarees() const { return images_; }
  // Seconds of one tick of the track's time base.
  double tic() const { return tic_; }
  // The codec's short name.
  std::string codec() const;

  enum class Lu { Bloc, Fin };
  // Decodes the next block of the track. Packets that fail to decode are skipped; an
  // error is a failure that ends the track (read error of the container, decoder fault).
  Resultat<Lu> decoder(BlocAudio& bloc);

  // Moves the reader to the last point at or before `secondes` and resets the decoder.
  // `hors_limites` is set when the target lies outside the track.
  Resultat<void> chercher(double secondes, bool& hors_limites);

  // Where an exact seek landed.
  struct Arrivee {
    double position = 0;        // seconds: time of the first kept frame, or where decoding stopped
    bool hors_limites = false;  // the target is past the end: nothing to play
    bool atteinte = false;      // the target was reached within the packet bound
  };
  // Seeks 0.2 s ahead of `cible` (or to 0 for codecs that cannot restart mid-stream) and
  // decodes forward, at most `paquets_max` blocks, until the block holding the target;
  // that block, trimmed to start at the target frame, is left in `bloc`.
  Resultat<Arrivee> aller_exact(double cible, BlocAudio& bloc, int paquets_max = 100000);

 private:
  friend Resultat<std::unique_ptr<PisteAudio>> ouvrir_piste(const std::string& chemin);
  PisteAudio() = default;
  bool convertir(BlocAudio& bloc);

  std::string chemin_;
  AudioOuvert ouvert_;
  AVCodecContext* codec_ = nullptr;
  AVPacket* paquet_ = nullptr;
  AVFrame* image_ = nullptr;
  int indice_ = -1;
  std::uint32_t freq_ = 1;
  std::uint32_t canaux_ = 0;
  double duree_ = 0;
  std::uint64_t images_ = 0;
  double tic_ = 0;
  std::int64_t origine_ = 0;  // timestamp of the track's time 0, in ticks
  bool couper_fin_ = false;   // decoded frames past `duree_` are dropped
  bool fin_lecture_ = false;  // the reader is exhausted; the decoder is being drained
  double prochain_temps_ = 0; // time of the next frame when packets carry none
};

// The callers' contract: "Impossible d'ouvrir « {} » : {}", "Format non pris en charge :
// « {} »" (or our own reader's text), "Aucune piste audio lisible dans « {} »", "Codec non
// pris en charge : « {} »", each naming the file by its last path component.
Resultat<std::unique_ptr<PisteAudio>> ouvrir_piste(const std::string& chemin);

// The last component of a path, as shown in messages.
std::string nom_fichier(std::string_view chemin);

}  // namespace ulma
