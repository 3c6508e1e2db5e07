// The RIFF-family walk of the inspection report on hostile bytes. The first byte picks
// the form (RIFF, RF64, BW64); the rest is the file from offset 4.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "metadonnees/chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormes[] = {"RIFF", "RF64", "BW64"};
  std::vector<std::uint8_t> fichier(4 + size - 1);
  std::memcpy(fichier.data(), kFormes[data[0] % 3], 4);
  if (size > 1) std::memcpy(fichier.data() + 4, data + 1, size - 1);
  ulma::FichierMemoire f(fichier.data(), fichier.size());
  ulma::FicheDetaillee r;
  (void)ulma::parcourir_riff(f, fichier.data(), r);
  if (r.blocs.size() > static_cast<std::size_t>(ulma::kBlocsMax)) __builtin_trap();
  (void)ulma::serialiser_fiche_detaillee(r);
  return 0;
}
