// What the page may browse: the roots of the folder tree, one folder's sub-folders and
// audio files, and every audio file below a folder. Names and paths are the bytes the
// system gives; the reply writer shows bytes that are not UTF-8 as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commun/json_sortie.h"
#include "commun/resultat.h"

namespace ulma {

struct ElementDossier {
  std::string name;
  std::string path;
  std::uint64_t size = 0;  // bytes; 0 for folders and roots
  std::string sub;         // lister_tout only: the folder relative to the listed one, " / " between names
};

struct ContenuDossier {
  std::vector<ElementDossier> dossiers;
  std::vector<ElementDossier> fichiers;
};

struct ContenuArborescence {
  std::vector<ElementDossier> fichiers;
  bool tronque = false;
};

void ecrire_json(SortieJson& s, const ElementDossier& e);
void ecrire_json(SortieJson& s, const ContenuDossier& c);
void ecrire_json(SortieJson& s, const ContenuArborescence& c);

inline constexpr std::size_t LIMITE_ARBORESCENCE = 50'000;
inline constexpr int PROFONDEUR_ARBORESCENCE = 24;

// The known folders that exist ("Bureau", "Téléchargements", "Musique", "Documents",
// "Vidéos", "Dossier personnel"), then the file-system root and the mounted volumes
// ("Disque " + name). Every volume is probed on its own "ulma-lecteur" thread under one
// 1.5 s deadline; a volume still silent at the deadline is listed. Never fails.
std::vector<ElementDossier> racines();

// The sub-folders and the audio files of one folder. Hidden entries ("." or "$" first),
// "System Volume Information" and symbolic links are left out, and so are files that are
// not regular (pipes, sockets, devices). Error: the system's text when the folder cannot
// be read.
Resultat<ContenuDossier> lister(const std::string& chemin);

// Every audio file below `chemin`, depth first, down to 24 levels, at most
// LIMITE_ARBORESCENCE files (`tronque` then true). Never enters the system folders
// (Windows-style program folders on a mounted Windows disk, /proc, /sys, /dev).
// An unreadable folder contributes nothing.
ContenuArborescence lister_tout(const std::string& chemin);
// The same with a smaller cap (tests and benchmarks of the cap).
ContenuArborescence lister_tout(const std::string& chemin, std::size_t limite);

// For each path, whether it is an existing folder.
std::vector<bool> fichiers_dossiers_etat(const std::vector<std::string>& chemins);

}  // namespace ulma
