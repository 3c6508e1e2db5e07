// The drag-out band: while files are dragged out of the window, a band at its top edge;
// a drag that stays over it sends the window behind the others (`ulma_derriere`) so that
// a window under it can take the drop.

import { appel, busCadre, el, NATIVE, TR } from '../cadre/index.ts';
import { busBibliotheque } from '../bibliotheque/index.ts';
import { Survol } from './commun/survol.ts';

export function installerBande(): void {
  if (!NATIVE) return;
  const bande = el('div', 'glisser-bande');
  bande.id = 'glisserBande';
  bande.hidden = true;
  const texte = el('span', undefined, TR('li.bande'));
  bande.append(texte);
  document.body.append(bande);
  const survol = new Survol(
    () => void appel('ulma_derriere').catch(() => {}),
    (f, ms) => window.setTimeout(f, ms),
    (m) => clearTimeout(m as number),
  );
  busBibliotheque.sur('glisserSortie', (oui) => {
    if (oui) survol.nouveau();
    else survol.quitter();
    bande.hidden = !oui;
  });
  bande.addEventListener('dragenter', () => survol.survoler());
  bande.addEventListener('dragover', () => survol.survoler());
  bande.addEventListener('dragleave', () => survol.quitter());
  // Leaving the window (no element entered next) cancels it too.
  document.addEventListener('dragleave', (e) => {
    if (e.relatedTarget === null) survol.quitter();
  });
  busCadre.sur('langue', () => (texte.textContent = TR('li.bande')));
}
