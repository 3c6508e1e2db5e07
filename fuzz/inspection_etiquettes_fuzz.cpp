// The whole inspection, tag layer included, on hostile files. The first byte picks the
// file's extension; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "metadonnees/fiche_detaillee.h"

namespace {

const std::string& dossier() {
  static const std::string d = [] {
    char modele[] = "/tmp/ulma-fuzz-inspection-XXXXXX";
    return std::string(::mkdtemp(modele));
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".wav", ".aif", ".caf", ".mp3", ".flac", ".m4a", ".ogg", ".aac"};
  const std::string chemin = dossier() + "/fichier" + kExtensions[data[0] % 8];
  if (std::FILE* f = std::fopen(chemin.c_str(), "wb")) {
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  (void)ulma::serialiser_fiche_detaillee(ulma::metadonnees_detail(chemin));
  return 0;
}
