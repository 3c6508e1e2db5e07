// The reader of the loudness cache file "sonie.tsv": any bytes give a cache (never a
// crash), and every entry read writes back to a line that reads as the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "moteur/cache_sonie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  using namespace ulma;
  const std::string_view corps(reinterpret_cast<const char*>(donnees), taille);
  CacheSonie c;
  lire_texte_sonie(std::string(kEnteteSonie) + "\n" + std::string(corps), c);
  for (const auto& [cle, e] : c.entrees) {
    const auto relu = lire_ligne_sonie(ligne_sonie(e));
    if (!relu || relu->chemin != e.chemin || relu->taille != e.taille || relu->modifie != e.modifie ||
        relu->mesure.histogramme != e.mesure.histogramme || relu->mesure.valide != e.mesure.valide ||
        static_cast<bool>(relu->mesure.stereo) != static_cast<bool>(e.mesure.stereo)) {
      std::abort();
    }
  }
  lire_ligne_sonie(corps);
  return 0;
}
