// The chunk-body decoders of the inspection report on hostile bytes: bext, acid, smpl,
// inst, the associated-data list of cue labels and the XML re-indenter. The first byte
// picks the decoder; the rest is the body.
#include <cstddef>
#include <cstdint>

#include "metadonnees/chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ulma::Octets corps(data + 1, data + size);
  ulma::FicheDetaillee r;
  switch (data[0] % 7) {
    case 0: ulma::lire_bext(corps, r); break;
    case 1: ulma::lire_acid(corps, r); break;
    case 2: ulma::lire_smpl(corps, r); break;
    case 3: ulma::lire_inst(corps, r); break;
    case 4: {
      ulma::CartesCue cartes;
      ulma::parcourir_sous_blocs(corps.data(), corps.size(), cartes);
      break;
    }
    case 5: ulma::nettoyer_xml(r, "iXML", corps, corps.size()); break;
    default: (void)ulma::texte_trame_id3(std::string_view(reinterpret_cast<const char*>(corps.data()), corps.size())); break;
  }
  if (r.marqueurs.size() > ulma::kMarqueursMax) __builtin_trap();
  (void)ulma::serialiser_fiche_detaillee(r);
  return 0;
}
