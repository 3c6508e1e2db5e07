// The player's page-wide keys: Space plays and pauses, the arrows seek, the digits go to
// a tenth of the track, Home to the loop's start, L, S, E and P switch the loop, shuffle,
// play-next and keep-position, Ctrl + Up / Down move in the list, Escape steps back.
// They run as the executor's orders, so that a key and a remote order do the same.
// Keys of the other areas (V, F, M, O, D, N, R, the slices, the list's) stay with them.

import { bib, clavierActif, select } from '../bibliotheque/index.ts';
import { dansChamp, menuOuvert, reglagesOuverts, SG, summary, toggleSettings } from '../cadre/index.ts';
import { regionAB } from '../lecture/index.ts';
import { ordreTouche, type Cible } from './commun/clavier.ts';
import { telecommande } from './executeur.ts';

const BOUTONS =
  'button, summary, a[href], input[type="checkbox"], input[type="radio"], input[type="button"], [role="button"], [role="option"], [role="tab"], [role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"], [role="radio"], [role="checkbox"]';

function cibleDe(t: EventTarget | null): Cible {
  if (!(t instanceof Element)) return 'autre';
  if (t.matches('input[type="range"], [role="slider"]')) return 'glisseur';
  if (t.closest(BOUTONS)) return 'bouton';
  return 'autre';
}

/** Escape, once stage mode has had its turn: the settings close, else a multiple selection becomes the focused file, else the A-B loop goes. */
function echap(): boolean {
  if (reglagesOuverts()) {
    toggleSettings(false);
    return true;
  }
  if (bib.multi.size > 1 && bib.selId) {
    select(bib.selId, false);
    summary();
    return true;
  }
  if (regionAB()) {
    telecommande('t:ab/effacer');
    return true;
  }
  return false;
}

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || dansChamp(e.target)) return;
  if (e.key === 'Escape') {
    if (!e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && !SG.gest && !menuOuvert() && echap()) e.preventDefault();
    return;
  }
  if (!clavierActif()) return;
  const ordre = ordreTouche(e, cibleDe(e.target), SG.making);
  if (ordre === null) return;
  e.preventDefault();
  telecommande(ordre);
}

export function installerClavier(): void {
  document.addEventListener('keydown', touche);
}
