// The work folders where extracts, recordings and video exports are written, and how a
// folder chosen by the user becomes the folder actually used.
#pragma once

#include <optional>
#include <string>

#include "commun/json_sortie.h"
#include "commun/resultat.h"

namespace ulma {

struct DossierChoisi {
  std::string chemin;
  bool hors_choix = false;  // a folder was chosen but could not be used
};

struct EtatDossier {
  std::string chemin;  // the folder that will be used
  std::string defaut;
  bool hors_choix = false;
};

struct DossiersTravail {
  EtatDossier enregistrements;
  EtatDossier extraits;
  EtatDossier videos;
};

void ecrire_json(SortieJson& s, const EtatDossier& e);
void ecrire_json(SortieJson& s, const DossiersTravail& d);

// True when `chemin` is an existing folder in which this process can create a file: a
// probe ".ulma-essai-{pid}-{n}.tmp" is created (never over an existing file), closed and
// deleted at once. A real test, so read-only mounts and permissions count even for root.
bool dossier_inscriptible(const std::string& chemin);

// The trimmed choice when it is writable; the default otherwise (`hors_choix` true when
// a non-blank choice was refused). Never fails.
DossierChoisi dossier_ou_defaut(const std::optional<std::string>& choix, const std::string& defaut);

// The default folders (created with their parents): Music (else Documents, else home)
// /Ulma/Enregistrements and /Ulma/Extraits; Videos (else Documents, else home)/Ulma.
Resultat<std::string> dossier_enregistrements_defaut();
Resultat<std::string> dossier_extraits_defaut();
Resultat<std::string> dossier_videos_defaut();

// A choice resolved against its kind's default; the default is made only when needed.
Resultat<DossierChoisi> dossier_enregistrements_choisi(const std::optional<std::string>& choix);
Resultat<DossierChoisi> dossier_extraits_choisi(const std::optional<std::string>& choix);
Resultat<DossierChoisi> dossier_videos_choisi(const std::optional<std::string>& choix);

// The three defaults are made first, in the order recordings, extracts, videos; the first
// that cannot be made is the error.
Resultat<DossiersTravail> dossiers_etat(const std::optional<std::string>& enregistrements,
                                        const std::optional<std::string>& extraits,
                                        const std::optional<std::string>& videos);

}  // namespace ulma
