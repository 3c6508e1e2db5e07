// The list's rows: the cells of a record, rows built once and refilled in
// place, the row states (selection, playing, played) and the selection's
// summary item.

import { fmtDur, fmtSize, normPath } from '../../cadre/commun/index.ts';
import { cfg, el, NF, summary, TR } from '../../cadre/index.ts';
import { resumeChoix } from '../commun/choix.ts';
import { type Fichier, SL } from '../etat.ts';
import { busBibliotheque } from '../evenements.ts';
import { type Rec, rec } from '../modele.ts';
import { colonnesMontrees } from './colonnes.ts';
import { cacheLignes, estTag, recursif, table } from './vue.ts';

export const nf1 = (x: number) => NF.nf1.format(x);

export function sousDossier(f: Rec): string | null {
  if (!recursif()) return null;
  if (f.sub) return f.sub.split('/').filter(Boolean).join(' / ');
  const noms: string[] = [];
  for (let m = f.node; m && m !== SL.curNode; m = m.parent) noms.unshift(m.name);
  return noms.length > 0 ? noms.join(' / ') : null;
}

/** What a cell shows: its classes, text, tooltip, the duration mark's length and a trailing mark. */
interface Contenu {
  classe: string;
  texte: string;
  titre: string;
  l: string | null;
  suite: { classe: string; texte: string; titre: string } | null;
}

function contenu(k: string, f: Rec): Contenu {
  const c: Contenu = { classe: `c-${k}`, texte: '', titre: '', l: null, suite: null };
  if (k === 'name') {
    c.texte = f.name;
    c.titre = f.path || f.name;
    const sous = sousDossier(f);
    if (sous) c.suite = { classe: 'sous', texte: sous, titre: '' };
  } else if (k === 'duration') {
    c.classe += ' num';
    c.texte = fmtDur(f.duration, SL.durCs);
    if (cfg['listMarks'] !== false) {
      const d = f.duration ?? 0;
      const l = d > 0 && SL.durMax > 0 ? Math.max(0.02, Math.log1p(d) / Math.log1p(SL.durMax)) : 0;
      // The bar is the cell's background: a positioned bar in every row made each row dearer to lay out.
      c.classe += ' rep';
      c.l = l.toFixed(4);
      if (d > 0) c.titre = TR('list.mark.dur', { d: fmtDur(d, SL.durCs) });
    }
  } else if (k === 'size') {
    c.classe += ' num';
    c.texte = fmtSize(f.size, TR);
  } else if (k === 'ext') {
    c.texte = f.ext.toUpperCase();
    const ch = f.channels ?? (f.info as { ch?: number } | null)?.ch ?? null;
    if (cfg['listMarks'] !== false && typeof ch === 'number' && ch > 0) {
      c.texte += ' ';
      const titre = ch === 1 ? TR('list.mono') : ch === 2 ? TR('list.stereo') : TR('list.chans', { n: ch });
      c.suite = { classe: 'canaux', texte: ch === 1 ? 'M' : ch === 2 ? 'S' : String(ch), titre };
    }
  } else if (estTag(k)) {
    const v = f.tags?.[k];
    c.texte = v === null || v === undefined ? '' : typeof v === 'number' ? nf1(v) : v;
    c.titre = c.texte;
    if (k === 'bpm') c.classe += ' num';
  }
  return c;
}

function poserTitre(e: HTMLElement, titre: string): void {
  if (titre === '') e.removeAttribute('title');
  else if (e.title !== titre) e.title = titre;
}

/**
 * Brings a cell to what it must show, writing only what differs: rows are
 * refilled in place when their record changes or when they serve another record.
 * A cell holds its text and a trailing mark (the sub-folder of a name); the
 * name cell of the playing or an unreadable file also its indicator.
 */
function poserCellule(td: HTMLTableCellElement, k: string, f: Rec): void {
  if (k === 'note') {
    td.className = 'c-note';
    td.replaceChildren();
    busBibliotheque.emettre('celluleNote', { td, fichier: f });
    return;
  }
  const c = contenu(k, f);
  if (td.className !== c.classe) td.className = c.classe;
  poserTitre(td, c.titre);
  if (c.l === null) {
    if (td.hasAttribute('style')) td.style.removeProperty('--l');
  } else if (td.style.getPropertyValue('--l') !== c.l) td.style.setProperty('--l', c.l);
  // The play indicator, when the row has one, comes first.
  const i0 = td.firstChild instanceof HTMLElement && td.firstChild.classList.contains('ind') ? 1 : 0;
  const t = td.childNodes[i0];
  if (t instanceof Text) {
    if (t.data !== c.texte) t.data = c.texte;
  } else td.append(document.createTextNode(c.texte));
  let suite = td.childNodes[i0 + 1] as HTMLElement | undefined;
  if (!c.suite) {
    suite?.remove();
    return;
  }
  if (!suite) suite = td.appendChild(el('span'));
  if (suite.className !== c.suite.classe) suite.className = c.suite.classe;
  if (suite.textContent !== c.suite.texte) suite.textContent = c.suite.texte;
  poserTitre(suite, c.suite.titre);
}

/** Fills a row for a record; a cell of another column is replaced. */
function remplir(tr: HTMLTableRowElement, f: Rec): void {
  if (tr.dataset['id'] !== f.id) {
    tr.id = `row-${f.id}`;
    tr.dataset['id'] = f.id;
  }
  colonnesMontrees().forEach((k, i) => {
    let td = tr.cells[i];
    if (!td || !td.classList.contains(`c-${k}`)) {
      const neuf = document.createElement('td');
      if (td) td.replaceWith(neuf);
      else tr.append(neuf);
      td = neuf;
    }
    poserCellule(td, k, f);
  });
  while (tr.cells.length > colonnesMontrees().length) tr.lastElementChild!.remove();
}

export function ligne(f: Rec): HTMLTableRowElement {
  const tr = document.createElement('tr');
  tr.setAttribute('role', 'row');
  remplir(tr, f);
  return tr;
}

/** The row of a record: its cached row brought up to date, or a new one. */
export function obtenirLigne(f: Fichier): HTMLTableRowElement {
  let tr = cacheLignes.get(f.id);
  if (tr) remplir(tr, rec(f));
  else {
    tr = ligne(rec(f));
    if (cacheLignes.size > 4000) cacheLignes.clear();
    cacheLignes.set(f.id, tr);
  }
  return tr;
}

/** A row leaving the window of a long list serves a record entering it. */
export function recycler(tr: HTMLTableRowElement, f: Fichier): HTMLTableRowElement {
  const ancien = tr.dataset['id'];
  if (ancien && cacheLignes.get(ancien) === tr) cacheLignes.delete(ancien);
  remplir(tr, rec(f));
  cacheLignes.set(f.id, tr);
  return tr;
}

/** Brings the built rows of these records up to date in place. */
export function rafraichirLignes(ids: Iterable<string>): void {
  for (const id of ids) {
    const tr = SL.rowEls.get(id);
    const f = SL.files.get(id);
    if (tr && f) remplir(tr, rec(f));
  }
  updateRowStates();
}

export function redessinerLignes(): void {
  rafraichirLignes([...SL.rowEls.keys()]);
}

/** Selected, focused, already played, playing and unreadable marks of every built row (or of these rows). */
export function updateRowStates(seules?: HTMLTableRowElement[]): void {
  for (const [id, tr] of seules ? seules.map((r) => [r.dataset['id']!, r] as const) : SL.rowEls) {
    const f = rec(SL.files.get(id)!);
    const choisi = String(SL.multi.has(id) || id === SL.selId);
    if (tr.getAttribute('aria-selected') !== choisi) tr.setAttribute('aria-selected', choisi);
    tr.classList.toggle('focus', id === SL.selId);
    tr.classList.toggle('joue', cfg['greyPlayed'] !== false && SL.joues.has(f.path ? normPath(f.path) : f.id));
    const enCours = SL.courant === f && !f.bad;
    tr.classList.toggle('en-cours', enCours);
    tr.classList.toggle('illisible', f.bad === true && !(SL.courant === f && SL.enLecture));
    // Only the playing and the unreadable rows carry an indicator element.
    let ind = tr.querySelector('td.c-name > .ind');
    const nom = enCours ? (SL.enLecture ? 'play' : 'pause') : f.bad ? 'x' : '';
    if ((ind?.getAttribute('data-ico') ?? '') !== nom) {
      if (nom === '') ind?.remove();
      else {
        if (!ind) {
          ind = el('span', 'ind');
          tr.querySelector('td.c-name')?.prepend(ind);
        }
        ind.setAttribute('data-ico', nom);
        if (nom === 'x') {
          ind.removeAttribute('aria-label');
          ind.setAttribute('aria-hidden', 'true');
        } else {
          ind.setAttribute('aria-label', TR(nom === 'play' ? 'list.playing' : 'list.paused'));
          ind.removeAttribute('aria-hidden');
        }
      }
      poserTitre(tr, f.bad ? TR('list.bad') : '');
    }
    busBibliotheque.emettre('ligne', { tr, fichier: f });
  }
  const t = table();
  if (t) {
    if (SL.selId && SL.rowEls.has(SL.selId)) t.setAttribute('aria-activedescendant', `row-${SL.selId}`);
    else t.removeAttribute('aria-activedescendant');
  }
  const avant = choixResume;
  if (resumeSelection() !== avant) summary();
}

/** The selection item last given to the summary; the set and size it was computed for. */
let choixResume: string | null = null;

let choixVu: { ens: Set<string> | null; n: number } = { ens: null, n: -1 };

/** The summary's item for a selection of several files: their count and total size. */
export function resumeSelection(): string | null {
  if (choixVu.ens !== SL.multi || choixVu.n !== SL.multi.size) {
    choixVu = { ens: SL.multi, n: SL.multi.size };
    const tailles: (number | null)[] = [];
    for (const id of SL.multi) {
      const f = SL.files.get(id);
      if (f) tailles.push(f.size);
    }
    choixResume = resumeChoix(tailles, TR);
  }
  return choixResume;
}
