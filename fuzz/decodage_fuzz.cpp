// The engine's way into a file over hostile bytes: the first byte picks the extension,
// the rest is the file; it is opened as the engine opens it and decoded for a while.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/decodage.h"

namespace {

const std::string& dossier() {
  static const std::string d = [] {
    char modele[] = "/tmp/ulma-fuzz-decodage-XXXXXX";
    return std::string(::mkdtemp(modele));
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".wav", ".aif", ".caf", ".mp3", ".flac", ".m4a", ".ogg", ".mka"};
  const std::string chemin = dossier() + "/fichier" + kExtensions[data[0] % 8];
  if (std::FILE* f = std::fopen(chemin.c_str(), "wb")) {
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  auto piste = ulma::ouvrir_piste(chemin);
  if (!piste.ok()) return 0;
  ulma::BlocAudio bloc;
  for (int i = 0; i < 64; ++i) {
    auto r = (*piste)->decoder(bloc);
    if (!r.ok() || *r == ulma::PisteAudio::Lu::Fin) break;
  }
  return 0;
}
