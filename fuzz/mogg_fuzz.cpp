// Our MOGG reader over hostile bytes: the first byte picks the header version (10 to 16,
// laid as the file's first four bytes), the rest is the file after it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lecteur_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string version{static_cast<char>(10 + data[0] % 7), '\0', '\0', '\0'};
  ulma::fuzz::essayer(data + 1, size - 1, "mogg", version);
  return 0;
}
