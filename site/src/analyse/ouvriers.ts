// The note reader's workers on the page: each is started from the bundled worker script and
// warmed with a dummy pass at once, so that its first real slice runs at full speed.

import { demarrerTravailleur, type Travailleur } from '../cadre/index.ts';
import type { ProtocoleLecteur } from './commun/lecteur_protocole.ts';
import FabriqueLecteur from './lecteur.travailleur.ts?worker&inline';

export type OuvrierLecteur = Travailleur<ProtocoleLecteur>;

/** A new warmed note-reader worker; null when the page cannot start workers. */
export function nouveauLecteur(): OuvrierLecteur | null {
  const t = demarrerTravailleur<ProtocoleLecteur>(FabriqueLecteur);
  // The warm-up answers nothing the page needs; a failed worker shows through `hors`.
  t?.demander('chauffe', {}).catch(() => {});
  return t;
}
