// The remote control's face: the order executor that carries out what reaches the
// page through the mailbox, and the state reports of the native build.

// The area's settings are declared before any of its modules reads them.
import './commun/reglages.ts';
import { NATIVE } from '../cadre/index.ts';
import { remplacerGestionOuverture } from '../bibliotheque/index.ts';
import { installerAide } from './aide.ts';
import { installerBande } from './bande.ts';
import { installerClavier } from './clavier.ts';
import { installerDossiers } from './dossiers.ts';
import { ouvrirDemande } from './executeur.ts';
import { installerLiaisons } from './liaisons.ts';
import { installerSynchro } from './synchro.ts';

export { telecommande } from './executeur.ts';
export { majTitre, teleSync } from './synchro.ts';

export function installerTelecommande(): void {
  // The launch's files open as a later launch's do: the first one plays.
  remplacerGestionOuverture(ouvrirDemande);
  installerLiaisons();
  installerAide();
  installerDossiers();
  installerBande();
  installerClavier();
  if (NATIVE) installerSynchro();
}
