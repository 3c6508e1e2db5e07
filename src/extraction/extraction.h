// Extracts and slices: checked output options, free output names created exclusively,
// the folders they go to, and the commands of the extraction bar.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commandes/aiguillage.h"
#include "commun/resultat.h"
#include "extraction/arguments_extraction.h"
#include "extraction/plage.h"

namespace ulma {

// A file just created exclusively, open for writing.
struct FichierCree {
  std::string chemin;
  int fd = -1;
};

// The first free path "{stem}{ext}", then "{stem} (2){ext}" … "{stem} (9999){ext}", then
// "{stem} ({pid}){ext}", by probing. Used where a name is shown before anything is made.
std::string nom_unique(const std::string& dossier, const std::string& radical, const std::string& extension);
// The same sequence of names, each tried with O_CREAT | O_EXCL, so that two callers at once
// never get one name and no existing file is replaced. Failure: "Impossible d'écrire « {} »
// : {}".
Resultat<FichierCree> creer_unique(const std::string& dossier, const std::string& radical,
                                   const std::string& extension);

// A new file of the names of `creer_unique`, written whole under a temporary name in
// `dossier` and then given the first of those names still free, never replacing a file:
// `ecrire` gets the temporary file's descriptor (it closes it) and the path the file is
// meant to have, for its texts. Whatever fails or ends the process, no file of those
// names is left half-written; the answer carries the name the file got.
Resultat<FichierExtrait> ecrire_nouveau(
    const std::string& dossier, const std::string& radical, const std::string& extension,
    const std::function<Resultat<FichierExtrait>(int fd, const std::string& chemin)>& ecrire);

// The file stem, or "Extrait" when it has none.
std::string radical_source(const std::string& chemin);
// A new folder "{stem}", "{stem} (2)"… inside `dossier` (parents made). Failure:
// "Impossible de créer « {} » : {}".
Resultat<std::string> dossier_tranches(const std::string& dossier, const std::string& radical);

// The source must be an existing audio file: "Fichier introuvable : « {} »".
Resultat<std::string> source_valide(const std::string& chemin);

// The refusal texts of an empty selection (extract, trim) and of an empty cut list.
extern const char* const kSelectionVide;
extern const char* const kAucuneTranche;
// A range of at least 5 ms, both ends finite and the start not negative.
bool plage_valide(double debut, double fin);

// One WAV of [debut, fin) named "{stem} – {start} à {end}.wav" in `dossier`.
Resultat<FichierExtrait> extraire_selection(const std::string& source, double debut, double fin, const Options& o,
                                            const std::string& dossier);
// One WAV per valid range, "{stem} – tranche {nn}.wav", numbered by place in the list. The
// first failure stops, its partial file removed; the answer then names the slices that
// were written.
Resultat<std::vector<FichierExtrait>> exporter_tranches(const std::string& source,
                                                        const std::vector<std::pair<double, double>>& plages,
                                                        const Options& o, const std::string& dossier);

std::span<const LigneCommande> commandes_extraction();

}  // namespace ulma
