// The byte source every reader of a file goes through (decoders, tag reader, inspection):
// the plain file, or the file seen through the WAV header repair and with every size it
// declares bounded by what it holds, or (when the file cannot even be sought) an empty
// source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "commun/resultat.h"

namespace ulma {

enum class Origine { Debut, Courant, Fin };

// A seekable byte source. Not shared between threads: one reader owns it.
class SourceOctets {
 public:
  virtual ~SourceOctets() = default;
  // Up to `n` bytes at the current position; 0 only at the end.
  virtual Resultat<std::size_t> lire(std::uint8_t* tampon, std::size_t n) = 0;
  // Moves the position; answers the new absolute position.
  virtual Resultat<std::uint64_t> aller(std::int64_t decalage, Origine origine) = 0;
  virtual Resultat<std::uint64_t> longueur() = 0;
};

// Takes ownership of the open descriptor `fd` (closed with the source). Never fails.
std::unique_ptr<SourceOctets> ouvrir_source(int fd);

// Opens `chemin` read-only and answers `ouvrir_source` over it. The error is the system's
// text (a folder answers that of EISDIR).
Resultat<std::unique_ptr<SourceOctets>> ouvrir_fichier(const std::string& chemin);

}  // namespace ulma
