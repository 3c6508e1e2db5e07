// What the fuzz targets of our own readers share: the input becomes a file, which is
// opened as the engine opens it, decoded for a while, sought into and decoded again.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/decodage.h"

namespace ulma::fuzz {

inline const std::string& dossier() {
  static const std::string d = [] {
    char modele[] = "/tmp/ulma-fuzz-lecteur-XXXXXX";
    return std::string(::mkdtemp(modele));
  }();
  return d;
}

// `tete`, when not empty, is laid before the input (the reader's marker), so that the
// fuzzer spends its time past the first bytes.
inline void essayer(const std::uint8_t* data, std::size_t size, const std::string& extension, const std::string& tete) {
  const std::string chemin = dossier() + "/fichier." + extension;
  if (std::FILE* f = std::fopen(chemin.c_str(), "wb")) {
    if (!tete.empty()) std::fwrite(tete.data(), 1, tete.size(), f);
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto piste = ouvrir_piste(chemin);
  if (!piste.ok()) return;
  PisteAudio& p = **piste;
  (void)p.infos();
  BlocAudio bloc;
  for (int i = 0; i < 16; ++i) {
    auto r = p.decoder(bloc);
    if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
  }
  const double duree = p.duree();
  for (double cible : {duree / 2, duree - 0.001, 0.0}) {
    auto a = p.aller_exact(cible, bloc);
    if (!a.ok()) break;
    for (int i = 0; i < 4; ++i) {
      auto r = p.decoder(bloc);
      if (!r.ok() || *r == PisteAudio::Lu::Fin) break;
    }
  }
}

}  // namespace ulma::fuzz
