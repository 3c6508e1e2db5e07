// Our raw PCM readers over hostile bytes: the first byte picks the container (its marker
// is laid before the rest), the rest is the file after the marker.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lecteur_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string kTetes[] = {".snd", "Creative Voice File\x1A", "RF64", "BW64",
                                       std::string("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16)};
  static const char* const kExtensions[] = {"au", "voc", "rf64", "wav", "w64"};
  const std::size_t k = data[0] % 5;
  ulma::fuzz::essayer(data + 1, size - 1, kExtensions[k], kTetes[k]);
  return 0;
}
