// The one buffered writer of WAV files: interleaved 32-bit float samples in, 16- or
// 24-bit integers or 32-bit floats out, the final header written when finished. Every
// file is created exclusively: an existing file is never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commun/resultat.h"
#include "extraction/conversion.h"

namespace ulma {

// Bytes per sample of a sample format: 2, 3 or 4.
inline constexpr std::uint16_t octets_par_echantillon(FormatEchantillon f) {
  return f == FormatEchantillon::Entier16 ? 2 : f == FormatEchantillon::Entier24 ? 3 : 4;
}

// The header (44 bytes for integers, 58 with the `fact` chunk for floats) of a file of
// `trames` frames. Refused: "Extrait trop long." when the data size overflows 64 bits,
// "Plus de 4 Go : trop long pour un fichier WAV. Choisissez une sélection plus courte."
// when the RIFF size reaches 2^32.
Resultat<std::vector<std::uint8_t>> entete_wav(std::uint32_t freq, std::uint16_t canaux, FormatEchantillon format,
                                                std::uint64_t trames);

struct WavFini {
  std::uint64_t trames = 0;
  std::uint64_t octets = 0;  // the file's final length
};

// Used by one thread at a time; no lock of its own. Dropped unfinished, it writes out
// what is buffered (a failure is ignored) and closes the file with its provisional header
// (sizes of zero). After a failed write (a full disk) nothing more is written, and
// `valider` and `terminer` leave the file a valid WAV of the frames that reached the
// disk, answering the failure.
class EcrivainWav {
 public:
  EcrivainWav(int fd, std::string chemin, std::uint32_t freq, std::uint16_t canaux, FormatEchantillon format);
  ~EcrivainWav();
  EcrivainWav(const EcrivainWav&) = delete;
  EcrivainWav& operator=(const EcrivainWav&) = delete;

  const std::string& chemin() const { return chemin_; }
  std::uint64_t trames() const { return trames_; }
  std::uint32_t freq() const { return freq_; }
  std::uint16_t canaux() const { return canaux_; }
  FormatEchantillon format() const { return format_; }

  Resultat<void> ecrire(std::span<const float> echantillons);
  Resultat<WavFini> terminer();
  // Writes out the buffer and rewrites the header for the frames written so far, so that
  // the file on disk is a valid WAV whatever ends the process afterwards.
  Resultat<void> valider();

 private:
  Resultat<void> vider();
  // After a failed write: the frames whole on disk behind the header; else all of them.
  std::uint64_t trames_sur_disque() const;
  // After a failed write: cuts the file after its last whole frame on disk and writes
  // the header for those frames.
  Resultat<void> reparer();
  Resultat<void> poser(const std::uint8_t* p, std::size_t n);
  Resultat<void> ecrire_brut(const std::uint8_t* p, std::size_t n);

  int fd_ = -1;
  std::string chemin_;
  std::vector<std::uint8_t> tampon_;     // the write buffer, at most kTampon bytes
  std::vector<std::uint8_t> brouillon_;  // converted samples, reused by every call
  std::uint64_t trames_ = 0;
  std::uint64_t sur_disque_ = 0;        // bytes written to the file from its start
  std::optional<std::string> panne_;    // the first failed write's text; nothing is written after it
  std::uint32_t freq_ = 0;
  std::uint16_t canaux_ = 0;
  FormatEchantillon format_ = FormatEchantillon::Flottant32;
};

// Creates `chemin` exclusively (O_EXCL: an existing file is an error) and puts the
// provisional header in the buffer. Failure: "Impossible d'écrire « {} » : {}".
Resultat<std::unique_ptr<EcrivainWav>> wav_ouvrir(const std::string& chemin, std::uint32_t freq,
                                                  std::uint16_t canaux, FormatEchantillon format);
// The same over a file the caller has just created empty (the writer owns `fd` from now on,
// also on failure).
Resultat<std::unique_ptr<EcrivainWav>> wav_ouvrir_fd(int fd, std::string chemin, std::uint32_t freq,
                                                     std::uint16_t canaux, FormatEchantillon format);
// Converts and writes interleaved samples (non-finite as 0; integers rounded half away
// from zero from x × 2^15 or x × 2^23 and clamped); adds samples / channels frames.
// Failure: "Écriture de « {} » impossible : {}".
Resultat<void> wav_ecrire(EcrivainWav& e, std::span<const float> echantillons);
// Writes the pad byte and the final header, closes the file.
Resultat<WavFini> wav_terminer(std::unique_ptr<EcrivainWav> e);

}  // namespace ulma
