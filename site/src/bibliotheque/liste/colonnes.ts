// The list's columns: which are shown and in what order, their widths, and
// the header cells with their sort marks.

import { cfg, el, traduireLibre } from '../../cadre/index.ts';
import { COL_IND, colDef, colMin, colOrdre, seuilTag } from '../commun/colonnes.ts';
import { etatTri, TAG_COLS } from '../commun/tri.ts';
import { SL } from '../etat.ts';
import { busBibliotheque } from '../evenements.ts';
import { rec } from '../modele.ts';
import { cacheLignes, colsOff, colW, ENTETES, estTag, table } from './vue.ts';

let colonnes: string[] = ['name', 'duration', 'ext', 'size'];
/** The shown columns, in order. */
export const colonnesMontrees = (): readonly string[] => colonnes;

/** Which columns show: tag columns when enough records have the tag and the user did not hide them. */
export function colsMaj(): boolean {
  const off = colsOff();
  const seuil = seuilTag(SL.view.length);
  const compte = new Map<string, number>();
  for (const r of SL.view) {
    const t = rec(r).tags;
    if (!t) continue;
    for (const k of TAG_COLS) if (t[k] !== null && t[k] !== '') compte.set(k, (compte.get(k) ?? 0) + 1);
  }
  const nouvelles = colOrdre(cfg['colOrder']).filter((k) => {
    if (k === 'note') return busBibliotheque.ecoute('celluleNote') && !off.includes('note');
    if (estTag(k)) return !off.includes(k) && (compte.get(k) ?? 0) >= seuil;
    return true;
  });
  const change = nouvelles.join() !== colonnes.join();
  colonnes = nouvelles;
  if (change) entete();
  return change;
}

export const fixees = (): boolean => (colW()['name'] ?? 0) > 0;

export function largeurs(): void {
  const t = table();
  if (!t) return;
  let cg = t.querySelector('colgroup');
  if (!cg) {
    cg = document.createElement('colgroup');
    t.prepend(cg);
  }
  const w = colW();
  const cols = colonnes.map((k) => {
    const c = document.createElement('col');
    c.dataset['k'] = k;
    if (fixees()) c.style.width = `${Math.max(colMin(k), w[k] ?? colDef(k)) + (k === 'name' ? COL_IND : 0)}px`;
    else if (k !== 'name') c.style.width = `${w[k] ?? colDef(k)}px`;
    return c;
  });
  cg.replaceChildren(...cols);
  if (fixees()) {
    const total = colonnes.reduce((s, k) => s + Math.max(colMin(k), w[k] ?? colDef(k)), COL_IND);
    t.style.width = `${total}px`;
  } else t.style.width = '';
}

export function entete(): void {
  const t = table();
  if (!t) return;
  let tete = t.tHead;
  if (!tete) tete = t.createTHead();
  const tr = document.createElement('tr');
  for (const k of colonnes) {
    const th = el('th', k === 'name' ? 'c-name' : `c-${k}${k === 'duration' || k === 'size' || k === 'bpm' ? ' num' : ''}`);
    th.dataset['k'] = k;
    // The label carries the key: on the cell itself a change of language would add a second label.
    const lab = el('span', 'lab', traduireLibre(ENTETES[k] ?? k));
    lab.dataset['i18n'] = ENTETES[k] ?? k;
    th.append(lab);
    th.setAttribute('aria-sort', etatTri(SL.sort, k));
    const g = el('span', 'grip');
    g.setAttribute('aria-hidden', 'true');
    th.append(g);
    tr.append(th);
  }
  tete.replaceChildren(tr);
  largeurs();
  cacheLignes.clear();
}

export function etatsEntete(): void {
  for (const th of table()?.tHead?.querySelectorAll<HTMLElement>('th') ?? []) {
    const k = th.dataset['k'] ?? '';
    th.setAttribute('aria-sort', etatTri(SL.sort, k));
    th.querySelector('.lab')!.textContent = traduireLibre(ENTETES[k] ?? k);
  }
}
