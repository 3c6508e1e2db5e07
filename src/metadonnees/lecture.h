// Reading the metadata record of one file.
#pragma once

#include <string>

#include "formats/decodage.h"
#include "metadonnees/fiche.h"

namespace ulma {

// Never fails: what went wrong is in `erreur`, what was not found stays null. Called for
// paths that passed `est_audio` and are existing regular files; the path is used as given.
Fiche lire_fiche(const std::string& chemin);

// The facts of a format the program reads itself (`reconnaitre_format`) written into the
// record: duration (null unless > 0), rate, channels (at most 255), resolution as the
// facts give it (null included), the title only when the record has none; the error text
// is cleared, since the tag reader's failure on these formats says nothing of the file.
void completer_fiche(const InfoFormat& faits, Fiche& f);

}  // namespace ulma
