/*
 * Builds the services that live as long as the process and fills the dispatcher with the command
 * rows. demarrer_application calls creer_services first, puts its pointers into the environment,
 * and only then calls installer_commandes_programme, because the command bodies reach the services
 * through that environment.
 */
#include "demarrage/commandes_programme.h"

#include "analyse/pcm22.h"
#include "atelier/atelier.h"
#include "bibliotheque/bibliotheque.h"
#include "commandes/aiguillage.h"
#include "commun/configuration.h"
#include "coquille/boite_aux_lettres.h"
#include "coquille/commandes_coquille.h"
#include "formats/commandes_soundfont.h"
#include "demarrage/identite.h"
#include "demarrage/ouverture.h"
#include "extraction/enregistrement.h"
#include "extraction/extraction.h"
#include "metadonnees/cache.h"
#include "metadonnees/fiche_detaillee.h"
#include "metadonnees/metadonnees.h"
#include "moteur/commandes_moteur.h"
#include "moteur/normalisation.h"
#include "moteur/moteur.h"
#include "telecommande/midi.h"
#include "telecommande/mise_a_jour.h"
#include "telecommande/retour.h"
#include "telecommande/raccourcis.h"
#include "telecommande/telecommande.h"

namespace ulma {

Services creer_services() {
  std::optional<std::string> dossier = dossier_donnees_locales();
  // The emptiness test comes first because front() needs at least one character. Both "" and a
  // relative "data/ulma" become nullopt here.
  if (dossier->empty() || dossier->front() != '/') dossier.reset();
  Services s;
  // release() gives up the only owner, so no destructor runs behind the raw pointer.
  s.moteur = moteur_nouveau().release();
  s.boite = new BoiteAuxLettres;
  s.metadonnees = new CacheMetadonnees(std::move(dossier));
  return s;
}

void installer_commandes_programme() {
  // A new SoundFont changes how every MIDI file sounds: its loudness is measured again.
  apres_changement_soundfont([] {
    // With no loudness service there is nothing measured to forget.
    if (Normalisation* n = service_sonie()) n->oublier_midi();
  });
  installer_commandes({commandes_moteur(), commandes_coquille(), commandes_bibliotheque(), commandes_metadonnees(),
                       commandes_inspection(), commandes_identite(), commandes_ouverture(), commandes_soundfont(),
                       commandes_telecommande(), commandes_raccourcis(), commandes_midi(),
                       commandes_mise_a_jour(), commandes_retour(), commandes_extraction(),
                       commandes_enregistrement(), commandes_analyse(), commandes_atelier()});
}

}  // namespace ulma
