// Turning a time range of an audio file into something else: the frames of [start, end)
// cut exactly out of the decoded blocks, folded into peak buckets or mixed to the
// requested channels, resampled and written as WAV.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commandes/requete.h"
#include "commun/json_sortie.h"
#include "commun/resultat.h"
#include "extraction/conversion.h"
#include "formats/decodage.h"

namespace ulma {

// One written file, as the page receives it.
struct FichierExtrait {
  std::string chemin;
  std::string nom;
  std::string dossier;
  double duree = 0;  // seconds: frames / rate
  std::uint64_t octets = 0;
  std::uint32_t freq = 0;
  std::uint16_t bits = 0;
  bool flottant = false;
  std::uint16_t canaux = 0;
  bool converti = false;  // decoded, not copied byte for byte
  bool repli = false;     // written to a fall-back folder
  bool hors_choix = false;
};
void ecrire_json(SortieJson& s, const FichierExtrait& f);

// An opened track for range work, with the facts the output format is chosen from.
struct PisteOuverte {
  std::unique_ptr<PisteAudio> piste;
  std::uint32_t freq = 0;  // 0 when the track declares none
  std::optional<std::uint32_t> bits;
  std::optional<std::uint32_t> canaux;
  bool non_pcm = true;  // not integer or float PCM, FLAC or ALAC
};
// The decoder interface's texts ("Impossible d'ouvrir « {} » : {}", "Format non pris en
// charge : « {} »"...).
Resultat<PisteOuverte> ouvrir_decodeur(const std::string& chemin);

// "{}m{:02}s{:03}" of round(seconds × 1000) milliseconds: 61.25 → "1m01s250".
std::string temps_nomme(double secondes);

// The 26 speaker positions of the mixing table, in this order.
enum class Position : std::uint8_t {
  AvantGauche, AvantDroite, AvantCentre, Lfe1, ArriereGauche, ArriereDroite, AvantGaucheCentre,
  AvantDroiteCentre, ArriereCentre, CoteGauche, CoteDroite, HautCentre, HautAvantGauche, HautAvantCentre,
  HautAvantDroite, HautArriereGauche, HautArriereCentre, HautArriereDroite, ArriereGaucheCentre,
  ArriereDroiteCentre, AvantGaucheLarge, AvantDroiteLarge, AvantGaucheHaut, AvantCentreHaut, AvantDroiteHaut, Lfe2,
};
// The position of the channel whose bit in the decoder's channel mask is `bit` (the
// decoding library's native order: the 18 WAVE bits, then wide and second LFE further up);
// nothing for a bit with no place in the table.
std::optional<Position> position_du_bit(unsigned bit);

// Row-major weights (`sortie` rows of `entree` source channels) for a decoded block of
// channel mask `masque`: identity; mono as the mean of the non-LFE channels; a mono source
// on the first two outputs; otherwise left and right kept, each further channel sent to
// its side (1), to both (0.7071: centres, tops, unknown) or dropped (LFE), and each row
// whose sum exceeds 1 divided by its sum.
std::vector<float> matrice_mixage(std::uint32_t entree, std::uint32_t sortie, std::uint64_t masque);

// The output request: every absent field follows the source (its rate, its channels,
// a sample format from its bits).
struct DemandeWav {
  std::optional<std::uint32_t> freq;
  double vitesse = 1.0;
  std::optional<std::uint16_t> canaux;
  std::optional<FormatEchantillon> format;
};
DemandeWav demande_de(const FormatSortie& f);

inline constexpr const char* kRienAExtraire = "Rien à extraire : le passage choisi ne tient aucun échantillon du fichier.";

// Decodes [debut, fin) seconds of `source` (`fin` far past the end means to the end) at
// `demande` into `fd`, the empty file `sortie` the caller has just created exclusively;
// the writer owns `fd` from this call on. A decoder that fails inside the range is an
// error naming where it stopped; a range holding no frame of the file is kRienAExtraire.
// The caller deletes the partial file on error.
Resultat<FichierExtrait> decoder_vers_wav(const std::string& source, double debut, double fin,
                                          const DemandeWav& demande, int fd, const std::string& sortie);

// Min/max peaks of [debut, fin) folded into n buckets (1..65536) for the first two
// channels, as the binary reply: f64 start, f64 end, u32 channels, u32 n, then four f32
// planes (min 1, max 1, min 2, max 2); an empty bucket is min 1.0, max -1.0.
// "Plage vide." for an empty or non-finite range. The range is decoded in `parts`
// sub-ranges at once (0: one for a track whose seeks are not frame-exact, else as many as
// its length and the cores allow, at most 8), with the same reply as one walk.
Resultat<Octets> cretes_plage(const std::string& chemin, double debut, double fin, std::uint32_t n,
                              std::uint32_t parts = 0);

}  // namespace ulma
