// The transport's keys and pointer gestures outside its buttons: Ctrl + W
// closes the loaded file, the wheel over the position or duration time seeks,
// a click on the track title shows the file in the list, a middle click on
// the visualisation plays or pauses.

import { bib, clavierActif, dossierDe, openPath, select } from '../bibliotheque/index.ts';
import { crans } from '../cadre/commun/index.ts';
import { $, dansChamp } from '../cadre/index.ts';
import { ST } from './etat.ts';
import { estClic, tempsMolette } from './commun/gestes.ts';
import { audio } from './lecteur.ts';
import { dur, fermer, seek, toggle } from './transport.ts';

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== 'w') return;
  if (dansChamp(e.target) || !clavierActif()) return;
  e.preventDefault();
  if (!e.repeat) fermer();
}

/** The wheel over a time: 2 s a notch, upward forward; a fine wheel adds up to notches. */
function moletteTemps(el: HTMLElement): void {
  let reste = 0;
  el.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey || e.altKey || e.shiftKey || e.metaKey || !ST.current) return;
      e.preventDefault();
      const c = crans(e.deltaY, e.deltaMode === 1, reste);
      reste = c.reste;
      const t = tempsMolette(audio.currentTime, dur(), c.n);
      if (t !== null) seek(t);
    },
    { passive: false },
  );
}

/** Shows the loaded file in the list: its folder is opened when the list does not hold it, then its row is selected. */
async function montrerCourant(): Promise<void> {
  const f = ST.current;
  if (!f) return;
  const dansVue = () => bib.view.find((x) => x === f) ?? (f.path ? bib.view.find((x) => x.path === f.path) : undefined);
  if (!dansVue() && f.path) await openPath(dossierDe(f.path));
  const g = dansVue();
  if (g && ST.current === f) select(g.id);
}

/** The visualisation's overlay controls keep their own clicks. */
const SUPERPOSES = 'button, #np, #vizHud, #waveTip';

function clicMilieu(zone: HTMLElement): void {
  let depart: { x: number; y: number } | null = null;
  zone.addEventListener('pointerdown', (e) => {
    if (e.button !== 1) return;
    depart = e.target instanceof Element && e.target.closest(SUPERPOSES) ? null : { x: e.clientX, y: e.clientY };
    // No autoscroll and no paste of the selection.
    if (depart) e.preventDefault();
  });
  zone.addEventListener('pointerup', (e) => {
    if (e.button !== 1 || !depart) return;
    const d = depart;
    depart = null;
    if (estClic(e.clientX - d.x, e.clientY - d.y)) toggle();
  });
  zone.addEventListener('auxclick', (e) => {
    if (e.button === 1) e.preventDefault();
  });
}

export function installerGestes(): void {
  document.addEventListener('keydown', touche);
  for (const id of ['tPos', 'tDur']) {
    const el = $(`#${id}`);
    if (el) moletteTemps(el);
  }
  $('#trkName')?.addEventListener('click', (e) => {
    if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
    void montrerCourant();
  });
  const vue = $('#wave');
  if (vue) clicMilieu(vue);
}
