// The contract a decoding path implements, and the registry that orders the paths.
// Callers use `formats/decodage.h`; this header is for the implementations (the decoding
// library, our own readers, the system decoder...). Every hook below may run on any
// thread (engine, next-file preparation, metadata workers, blocking pool) at the same time
// as the others: a reader keeps its state in what it returns, never in globals without a
// lock named beside them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/decodage.h"
#include "formats/source.h"

namespace ulma {

// How an opening failed; the kind decides what the registry does next.
enum class GenreEchec {
  // Our own reader recognised the file and refuses it: its text reaches the user
  // unchanged and no other path is tried.
  Refus,
  // The bytes are not this reader's after all: the probe goes on with the next entry.
  PasPourMoi,
  // The reader cannot take the file: the fall-back decoders are tried; the user sees
  // "Format non pris en charge".
  NonPrisEnCharge,
  // The file opened but holds no audio track the reader can decode (after the fall-back
  // decoders: "Aucune piste audio lisible").
  SansPiste,
  // The track's codec has no decoder here (after the fall-back: "Codec non pris en charge").
  SansCodec,
};

struct EchecOuverture {
  GenreEchec genre = GenreEchec::NonPrisEnCharge;
  std::string texte;  // the reader's own text; shown only for `Refus`
};

// What an opening answers: the track, or why not.
struct OuvertureLecteur {
  std::unique_ptr<PisteAudio> piste;
  EchecOuverture echec;
  OuvertureLecteur(std::unique_ptr<PisteAudio> p) : piste(std::move(p)) {}
  OuvertureLecteur(EchecOuverture e) : echec(std::move(e)) {}
  bool ok() const { return piste != nullptr; }
};

inline OuvertureLecteur refus(std::string texte) { return EchecOuverture{GenreEchec::Refus, std::move(texte)}; }
inline OuvertureLecteur non_pris_en_charge(std::string texte) {
  return EchecOuverture{GenreEchec::NonPrisEnCharge, std::move(texte)};
}

// What a reader is handed.
struct ContexteOuverture {
  std::string_view chemin;  // the file's path
  std::string_view indice;  // its extension as written (may be empty)
  // The byte source over the file (WAV repair and size bounds applied), positioned at 0.
  // A reader that keeps it moves it out; a reader that refuses leaves it where it found it
  // or at any position (the registry seeks back to 0 before the next entry).
  std::unique_ptr<SourceOctets>& source;
  // Opening for `lire_infos`: headers and tags only, no decoder made, every reader of the
  // decoding library admitted.
  bool pour_infos = false;
};

// One decoding path of the registry.
struct EntreeRegistre {
  enum class Quand {
    Chemin,     // decides by the path before any byte is probed (its answer is final)
    Marqueur,   // decides by the first bytes, in registry order
    Librairie,  // the decoding library's own probe, after every marker
    Repli,      // tried when the paths above could not take the file; opens by path
  };
  std::string_view nom;
  Quand quand;
  // `Chemin`: true when the path is this entry's.
  bool (*reconnait_chemin)(std::string_view chemin) = nullptr;
  // `Marqueur`: true when the first bytes (up to 16; `tete.size()` may be shorter) are this
  // entry's.
  bool (*reconnait_tete)(std::span<const std::uint8_t> tete) = nullptr;
  OuvertureLecteur (*ouvrir)(ContexteOuverture& c) = nullptr;
};

// The registry, in the order that decides which reader wins a file. A constant table,
// never destroyed: detached preparation threads may still read it while the process exits.
std::span<const EntreeRegistre> registre_formats();

// The decoder choice over the registry: path entries, the ASF/AVI sniff and the cut
// Matroska check (both to the fall-back), the markers, the library, the fall-back.
OuvertureLecteur ouvrir_audio(ContexteOuverture& c);

inline bool commence_par(std::span<const std::uint8_t> t, std::string_view m, std::size_t decalage = 0) {
  return t.size() >= decalage + m.size() && std::memcmp(t.data() + decalage, m.data(), m.size()) == 0;
}

// --- The PCM source our own producers implement, and the track built over it. ---

// A producer of decoded frames at one rate and channel count. Used by one thread at a time.
class SourcePcm {
 public:
  virtual ~SourcePcm() = default;
  // Appends at most `n` frames to `plans` (one vector per channel, already sized to the
  // channel count); answers how many it appended, 0 only at the end.
  virtual Resultat<std::size_t> lire(std::vector<std::vector<float>>& plans, std::size_t n) = 0;
  // Moves the read position to frame `image` (at most the total); answers the frame
  // actually reached.
  virtual Resultat<std::uint64_t> aller(std::uint64_t image) = 0;
};

struct DescriptionRendu {
  std::uint32_t freq = 0;
  std::uint32_t canaux = 0;
  std::uint64_t masque = 0;      // one bit per channel, WAVE speaker order
  std::uint64_t total = 0;       // frames; 0 = unknown (the track ends where the source ends)
  std::string codec;             // short name for `codec()`
  std::size_t images_bloc = 1024;  // frames asked of the source per block
  InfoFormat infos;
};

// The track over a source: blocks of `images_bloc` frames, frame-exact seeks.
std::unique_ptr<PisteAudio> piste_rendu(std::string chemin, DescriptionRendu d, std::unique_ptr<SourcePcm> source);

// The channel mask for a channel count (1 → 1, 2 → 3, n ≤ 18 → the n lowest bits); 0 for
// 0 or more than 18 channels.
std::uint32_t masque_par_nombre(std::uint32_t canaux);

// Channel labels of a mask, joined by one blank ("FL FR FC LFE BL BR").
std::string noms_canaux(std::uint64_t masque);

// Readers of the registry, each in its own file.
OuvertureLecteur ouvrir_librairie(ContexteOuverture& c);  // decodeur_ffmpeg.cpp

}  // namespace ulma
