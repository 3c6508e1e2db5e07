// Our DSF and DSDIFF reader over hostile bytes: the first byte picks the container (its
// marker is laid before the rest), the rest is the file after the marker.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lecteur_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool dff = data[0] & 1;
  ulma::fuzz::essayer(data + 1, size - 1, dff ? "dff" : "dsf", dff ? "FRM8" : "DSD ");
  return 0;
}
