// The common description of uncompressed sound in a container, and the track built over
// it. Private to the formats subsystem (the readers of pcm_brut.cpp and their tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/lecteur.h"

namespace ulma {

// How one sample is stored.
enum class Codage { U8, S8, S16le, S16be, S24le, S24be, S32le, S32be, F32le, F32be, F64le, F64be, Alaw, Ulaw };

// Bytes of sound at a file offset.
struct Segment {
  std::uint64_t debut = 0;
  std::uint64_t longueur = 0;
};

struct DescriptionPcm {
  std::vector<Segment> segments;  // in playing order
  Codage codage = Codage::S16le;
  std::uint32_t freq = 0;
  std::uint32_t masque = 0;       // one bit per channel, WAVE speaker order
  std::uint32_t bits = 0;         // 0 = not given
  std::string conteneur;          // for the format facts
};

// Keeps the whole frames of each segment that the file holds (a length declared beyond the
// file's end is cut there; a segment without a whole frame is dropped) and builds
// the track: packets of at most 4,096 frames, never across two segments. Refuses a rate
// of 0 or above 1,536,000 Hz, or an empty mask: "pcm brut : en-tête incohérent".
OuvertureLecteur pcm_brut_format(ContexteOuverture& c, DescriptionPcm d);

// What a WAVE "fmt " chunk says.
struct FormatFmt {
  Codage codage = Codage::S16le;
  std::uint32_t freq = 0;
  std::uint32_t masque = 0;
  std::uint32_t bits = 0;
};
// "fmt trop court", "pcm brut : nombre de canaux", "fmt incohérent", "codage non pris en
// charge dans ce conteneur".
Resultat<FormatFmt> fmt_lire(std::span<const std::uint8_t> fmt);

OuvertureLecteur au_ouvrir(ContexteOuverture& c);
OuvertureLecteur voc_ouvrir(ContexteOuverture& c);
OuvertureLecteur w64_ouvrir(ContexteOuverture& c);
OuvertureLecteur rf64_ouvrir(ContexteOuverture& c);

}  // namespace ulma
