// Copying, moving and converting audio files into a folder, and renaming one file in
// place. Files are told apart by their exact path, or by (device, inode) where two paths
// may name one file; letter case is never folded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bibliotheque/arguments_bibliotheque.h"
#include "commun/resultat.h"
#include "extraction/arguments_extraction.h"

namespace ulma {

class SortieJson;

// One file done. Also the reply of a rename.
struct FichierTransfere {
  std::string source;
  std::string cible;
  std::string nom;           // the last component of `cible`
  std::uint64_t octets = 0;  // size of the written file; 0 when it cannot be read
  bool remplace = false;     // an existing file of that name was replaced
};

struct EchecTransfert {
  std::string source;
  std::string erreur;
};

// Each list keeps the order of the sources. A source may be both done and in `erreurs`
// (done, but its original could not be removed).
struct BilanTransfert {
  std::vector<FichierTransfere> faits;
  std::vector<std::string> ignores;
  std::vector<EchecTransfert> erreurs;
  std::vector<std::string> corbeille;  // originals of a converting move sent to the Trash
};

void ecrire_json(SortieJson& s, const FichierTransfere& f);
void ecrire_json(SortieJson& s, const EchecTransfert& e);
void ecrire_json(SortieJson& s, const BilanTransfert& b);

// Never fails as a whole: every failure is an entry of `erreurs`. Paths are as the page
// holds them (see chemin_sur_disque). `wav` set: convert to WAV at that format (speed 1).
// Every written file is written whole under a temporary name in `dossier`, then named:
// an existing target is never touched until its replacement is complete, no file of a
// final name is ever half-written, and a move never loses its source: a move within one
// filesystem is one rename, a move across filesystems copies, then deletes the source
// once the copy is in place.
BilanTransfert fichiers_transferer(const std::vector<std::string>& sources, const std::string& dossier,
                                   Conflit conflit, bool deplacer, const std::optional<Options>& wav);

// Renames the audio file `chemin` to `nom` + its extension, in its folder. A change of
// letter case only renames that file; an existing other file of the new name is refused,
// never replaced.
Resultat<FichierTransfere> fichiers_renommer(const std::string& chemin, const std::string& nom);

// The name rules of a new file name, for names that travel to other systems: empty, a
// character forbidden or invisible on some systems, a reserved device name, more than 200
// characters. `nom` is the trimmed name; the error is the refusal's text.
Resultat<void> nom_acceptable(const std::string& nom);

}  // namespace ulma
