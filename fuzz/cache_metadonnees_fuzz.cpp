// The cache-file reader and the tag layer on hostile bytes. The first byte picks the
// path: 0 one cache line; 1 a whole cache file loaded, then appended to and rewritten;
// 2.. the bytes as an audio file of one of the formats whose chunks we walk ourselves.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "metadonnees/cache.h"
#include "metadonnees/lecture.h"

namespace {

const std::string& dossier() {
  static const std::string d = [] {
    char modele[] = "/tmp/ulma-fuzz-cache-XXXXXX";
    return std::string(::mkdtemp(modele));
  }();
  return d;
}

void ecrire(const std::string& chemin, const std::uint8_t* d, std::size_t n) {
  if (std::FILE* f = std::fopen(chemin.c_str(), "wb")) {
    if (n > 0) std::fwrite(d, 1, n, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  const std::string_view texte(reinterpret_cast<const char*>(data), size);
  using namespace ulma;
  if (mode == 0) {
    (void)est_entete(texte);
    if (auto e = lire_ligne_entree(texte)) {
      // Every entry read writes out as a line that reads back, and from the second
      // generation on the line is stable ("-0" may first become "0").
      const std::string l1 = ligne_entree(*e);
      auto r1 = lire_ligne_entree(l1);
      if (!r1 || r1->t != e->t || r1->m != e->m || r1->f.chemin != e->f.chemin) __builtin_trap();
      const std::string l2 = ligne_entree(*r1);
      auto r2 = lire_ligne_entree(l2);
      if (!r2 || ligne_entree(*r2) != l2) __builtin_trap();
    }
  } else if (mode == 1) {
    ecrire(dossier() + "/metadonnees.jsonl", data, size);
    CacheMetadonnees cache(dossier(), 64);
    cache.preparer();
    cache.ajouter({{1, 2, fiche_vide("/fuzz.wav", "illisible : x")}});
    (void)cache.oublier();
  } else {
    static const char* const kExtensions[] = {".wav", ".aif", ".caf", ".mp3", ".flac", ".m4a", ".ogg", ".opus"};
    const std::string chemin = dossier() + "/fichier" + kExtensions[mode % 8];
    ecrire(chemin, data, size);
    (void)lire_fiche(chemin);
  }
  return 0;
}
