// The one way every subsystem reaches audio data. `ouvrir_piste` follows the callers'
// contract (open, byte source, decoder choice, with the caller's French texts) and answers
// an opened track behind `PisteAudio`, whatever decodes it: our own readers, the decoding
// library, or the paths the registry of `formats/lecteur.h` adds. Decoded audio comes out
// as planar 32-bit float blocks. The callers never see which implementation they hold.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commun/resultat.h"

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

// The format facts of an opened file, for the metadata record and the inspection report.
// Every field a reader cannot tell stays empty (0 for the numbers that are not optional).
struct InfoFormat {
  std::optional<std::uint64_t> images;        // frames at the file's own rate
  std::optional<std::uint64_t> octets_audio;  // bytes of sound data
  std::string conteneur;                      // "DSF", "Wave64", "flac"...
  std::string codec;                          // "DSD64", "pcm_s24le", "Vorbis"...
  std::optional<std::string> disposition;     // channel labels joined by blanks
  std::optional<std::string> titre;
  std::string codec_code;                     // "dsd", "mogg"...; empty for the library's codecs
  double duree = 0;                           // seconds; 0 when unknown
  std::optional<std::uint8_t> bits;
  std::optional<std::uint16_t> pistes;
  std::uint32_t frequence = 0;                // the file's own rate
  std::uint32_t frequence_rendu = 0;          // the rate of the PCM handed out
  std::uint16_t canaux = 0;
  std::optional<std::uint32_t> debit;         // kbit/s
  // The container's tags then the track's, raw keys as the reader gives them.
  std::vector<std::pair<std::string, std::string>> etiquettes;
};

// One opened track with its decoder. Used by one thread at a time; any thread may open one.
class PisteAudio {
 public:
  virtual ~PisteAudio() = default;
  PisteAudio(const PisteAudio&) = delete;
  PisteAudio& operator=(const PisteAudio&) = delete;

  const std::string& chemin() const { return chemin_; }
  // The rate of the decoded frames; 1 when the file does not tell.
  virtual std::uint32_t freq() const = 0;
  // Channels the header declares; 0 when it does not (the first blocks then tell).
  virtual std::uint32_t canaux() const = 0;
  // Seconds; 0 when the file does not tell.
  virtual double duree() const = 0;
  // Frames the track declares at `freq()`; 0 when it does not.
  virtual std::uint64_t images_declarees() const = 0;
  // The codec's short name.
  virtual std::string codec() const = 0;
  // The facts of the file as this reader knows them.
  virtual InfoFormat infos() const = 0;

  enum class Lu { Bloc, Fin };
  // Decodes the next block of the track. Packets that fail to decode are skipped; an
  // error is a failure that ends the track (read error of the container, decoder fault).
  virtual Resultat<Lu> decoder(BlocAudio& bloc) = 0;

  // Where an exact seek landed.
  struct Arrivee {
    double position = 0;        // seconds: time of the first kept frame, or where decoding stopped
    bool hors_limites = false;  // the target is past the end: nothing to play
    bool atteinte = false;      // the target was reached within the packet bound
  };
  // Moves to the frame round(`cible` × freq) and leaves in `bloc` the block that starts
  // exactly there, so that what follows is what a linear decode gives from that frame.
  // `paquets_max` bounds the packets decoded on the way.
  virtual Resultat<Arrivee> aller_exact(double cible, BlocAudio& bloc, int paquets_max = 100000) = 0;

 protected:
  explicit PisteAudio(std::string chemin) : chemin_(std::move(chemin)) {}

 private:
  std::string chemin_;
};

// The callers' contract: "Impossible d'ouvrir « {} » : {}", "Format non pris en charge :
// « {} »" (or our own reader's text), "Aucune piste audio lisible dans « {} »", "Codec non
// pris en charge : « {} »", each naming the file by its last path component.
Resultat<std::unique_ptr<PisteAudio>> ouvrir_piste(const std::string& chemin);

// The facts of `chemin` through the same choice of reader, for reading headers and tags
// (metadata, inspection), never to decode for playing: every reader of the decoding library
// is admitted and no decoder is made. Nothing when no reader takes the file.
std::optional<InfoFormat> lire_infos(const std::string& chemin);

// The facts of a file whose format the program reads itself (tracker modules, DSD, MIDI
// and RMI, MOGG), for the metadata record: the extension chooses which files are looked
// at ("xm", "it", "mod", "s3m", "mtm"; "mid", "midi", "kar", "rmi", "dsf", "dff", "mogg"),
// the first 12 bytes of the second group choose the reader, and that reader's facts must
// be the ones given. Nothing for any other file. `lues`: what `lire_infos` already
// answered for this path, so that the file is not read twice.
std::optional<InfoFormat> reconnaitre_format(const std::string& chemin,
                                             std::optional<InfoFormat> lues = std::nullopt);

// Runs once what the first opening of a file would otherwise pay for: every probe of the
// library's readers and the set-up of the common decoders. Touches no file.
void prechauffer_decodage();

// The last component of a path, as shown in messages.
std::string nom_fichier(std::string_view chemin);

}  // namespace ulma
