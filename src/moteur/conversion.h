// The conversion of decoded blocks to the output's rate and channels: the sample-rate
// converter (libsoxr fed fixed 1,024-frame chunks; its output is aligned on its input, so
// no frame is owed to its delay, and the tail flush makes the total round(in × ratio))
// and the channel matrix: one channel to all outputs, stereo to the front pair, mono
// output as the mean; three or more channels remapped by their layout (multicanal.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "commun/resultat.h"
#include "formats/decodage.h"

struct soxr;

namespace ulma {

class Conversion {
 public:
  // A zero rate or channel count is "Format audio invalide."; a converter that cannot be
  // built is "Rééchantillonnage impossible : {}".
  static Resultat<std::unique_ptr<Conversion>> creer(std::uint32_t freq_entree, std::uint32_t canaux_entree,
                                                     std::uint32_t freq_cible, std::uint32_t canaux_sortie,
                                                     std::uint64_t masque = 0);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Converts the block and appends interleaved frames at the output's channels to `sortie`.
  Resultat<void> ajouter(const BlocAudio& bloc, std::vector<float>& sortie);
  // Produces the converter's tail (input still held, then its flush).
  Resultat<void> vider(std::vector<float>& sortie);

  bool convient(std::uint32_t freq_entree, std::uint32_t canaux_entree, std::uint32_t freq_cible,
                std::uint64_t masque = 0) const {
    return freq_entree == freq_entree_ && canaux_entree == canaux_entree_ && freq_cible == freq_cible_ &&
           (canaux_entree < 3 || masque == masque_);
  }
  std::uint64_t images_prises() const { return pris_; }
  double rapport() const { return rapport_; }

 private:
  Conversion() = default;
  Resultat<void> traiter(std::size_t n, std::vector<float>& sortie);
  void melanger(std::size_t n, std::vector<float>& sortie);

  std::uint32_t freq_entree_ = 0;
  std::uint32_t canaux_entree_ = 0;
  std::uint32_t freq_cible_ = 0;
  std::uint32_t canaux_sortie_ = 0;
  std::uint64_t masque_ = 0;
  double rapport_ = 1;
  soxr* soxr_ = nullptr;  // absent when the rates are equal
  std::vector<float> matrice_;                 // canaux_sortie × canaux_entree, row-major
  std::vector<std::vector<float>> entree_;     // converter input not yet taken, per channel
  std::vector<std::vector<float>> plans_;      // converter output, per channel
  std::vector<const void*> pointeurs_entree_;  // one per input channel, for the converter's call
  std::vector<void*> pointeurs_sortie_;
  std::uint64_t pris_ = 0;                     // frames taken in
  std::uint64_t produits_ = 0;                 // frames produced
};

}  // namespace ulma
