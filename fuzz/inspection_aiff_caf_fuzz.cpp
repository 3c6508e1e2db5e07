// The AIFF/AIFC and CAF walks of the inspection report on hostile bytes. The first byte
// picks the walk: even AIFF, odd CAF; the rest is the whole file.
#include <cstddef>
#include <cstdint>

#include "metadonnees/chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ulma::FichierMemoire f(data + 1, size - 1);
  ulma::FicheDetaillee r;
  if (data[0] % 2 == 0) {
    ulma::parcourir_aiff(f, r);
  } else {
    ulma::parcourir_caf(f, r);
  }
  if (r.blocs.size() > static_cast<std::size_t>(ulma::kBlocsMax)) __builtin_trap();
  (void)ulma::serialiser_fiche_detaillee(r);
  return 0;
}
