// The file list: what it holds and in which order, its header (sort, widths,
// order, hidden columns), the rows, the window of a long list, the empty
// states, where the user's place goes after a redraw, the tag columns from
// the back end and the probing of durations.

import { SL, type Fichier, type Noeud } from './etat.ts';
import { nav, nodeName, rec, type Rec, type Tags, urlOf } from './modele.ts';
import { busBibliotheque } from './evenements.ts';
import { fmtDur, fmtSize, normPath } from '../cadre/commun/index.ts';
import { loadDeep, recursifActif } from './dossiers.ts';
import { $, appel, cfg, el, NATIVE, NF, openGripMenu, reglerCfg, saveCfg, status, summary, TR } from '../cadre/index.ts';
import { resumeChoix } from './commun/choix.ts';
import { COL_IND, COL_MAX, colDef, colDeplacer, colMin, colOrdre, largeurTiree, seuilTag, zoomPas } from './commun/colonnes.ts';
import { couvre, estVirtuelle, fenetre, Hauteurs } from './commun/fenetre.ts';
import { filtreAnalyse, filtrePasse, filtreVide, normTexte, type Filtre } from './commun/filtre.ts';
import { etatTri, TAG_COLS, trier, triSuivant, type CleTag } from './commun/tri.ts';

const ENTETES: Record<string, string> = {
  name: 'list.col.name',
  note: 'list.col.note',
  titre: 'list.col.titre',
  artiste: 'list.col.artiste',
  album: 'list.col.album',
  bpm: 'list.col.bpm',
  ton: 'list.col.ton',
  duration: 'list.col.dur',
  ext: 'list.col.ext',
  size: 'list.col.size',
};

const estTag = (k: string): k is CleTag => (TAG_COLS as readonly string[]).includes(k);

/** The long list's window. */
export const LV = { on: false, h: 28, H: null as Hauteurs | null, a: 0, b: 0, raf: 0, n: -1, zoom: 1, defile: 0 };
/** What the last redraw showed, to tell what changed. */
const LS = { src: '', tri: '', filtre: '', avant: null as { id: string | null; y: number; sel: string | null } | null };
/** A scroll this recent (ms) counts as scrolling: background reads of tags wait. */
const DEFILE_MS = 150;
/** Tag loading: the current run's token, the back end lacks the command, a run is going. */
export const TG = { tok: 0, sans: false, enCours: false };

let colonnes: string[] = ['name', 'duration', 'ext', 'size'];
const cacheLignes = new Map<string, HTMLTableRowElement>();

const wrap = () => $('#listWrap');
const corps = () => $<HTMLTableSectionElement>('#rows');
const table = () => $<HTMLTableElement>('#listTable');

const colsOff = (): string[] => (Array.isArray(cfg['colsOff']) ? (cfg['colsOff'] as string[]) : []);
const colW = (): Record<string, number> => {
  const w = cfg['colW'];
  return w && typeof w === 'object' ? (w as Record<string, number>) : {};
};
const recursif = (): boolean => cfg.recursive === true;
export const zoomListe = (): number => Math.min(3, Math.max(0.5, typeof cfg['listZoom'] === 'number' ? (cfg['listZoom'] as number) : 1));

// ---- the view ------------------------------------------------------------

function sousArbre(n: Noeud, dans: Fichier[]): void {
  dans.push(...n.files);
  for (const d of n.dirs) sousArbre(d, dans);
}

let filtreCache: { texte: string; f: Filtre } = { texte: '', f: filtreAnalyse('') };

function hay(f: Rec): string {
  if (f.hay === undefined) {
    const parts = [f.name];
    if (f.sub) parts.push(f.sub);
    if (f.tags && cfg['filtreNoms'] !== true) parts.push(f.tags.cherche);
    f.hay = normTexte(parts.join(' '));
  }
  return f.hay;
}

/** Fills SL.view (shown records in order) and SL.lfTout (before the filter). */
export function computeView(): void {
  const n = SL.curNode;
  let src: Fichier[] = [];
  if (n) {
    if (recursif() && n.native) {
      if (n.deep) src = n.deep;
      else {
        if (!n.deepLoading) void loadDeep(n);
        src = n.files;
      }
    } else if (recursif()) sousArbre(n, src);
    else src = n.files;
  }
  SL.lfTout = src;
  if (filtreCache.texte !== SL.filter) filtreCache = { texte: SL.filter, f: filtreAnalyse(SL.filter) };
  const f = filtreCache.f;
  const vus = filtreVide(f) ? src : src.filter((r) => filtrePasse(f, hay(rec(r))));
  const cmp = NF.coll.compare;
  SL.view = trier(vus, SL.sort, cmp);
  poserDurees();
}

/** The longest duration of the view and whether one is under 10 s (shown with hundredths). */
function poserDurees(): void {
  let max = 0;
  let court = false;
  for (const r of SL.view) {
    if (r.duration === null) continue;
    if (r.duration > max) max = r.duration;
    if (r.duration < 10) court = true;
  }
  SL.durCs = court;
  SL.durMax = max;
}

// ---- columns -------------------------------------------------------------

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

const fixees = (): boolean => (colW()['name'] ?? 0) > 0;

function largeurs(): void {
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

function entete(): void {
  const t = table();
  if (!t) return;
  let tete = t.tHead;
  if (!tete) tete = t.createTHead();
  const tr = document.createElement('tr');
  for (const k of colonnes) {
    const th = el('th', k === 'name' ? 'c-name' : `c-${k}${k === 'duration' || k === 'size' || k === 'bpm' ? ' num' : ''}`);
    th.dataset['k'] = k;
    // The label carries the key: on the cell itself a change of language would add a second label.
    const lab = el('span', 'lab', TR(ENTETES[k] ?? k));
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

function etatsEntete(): void {
  for (const th of table()?.tHead?.querySelectorAll<HTMLElement>('th') ?? []) {
    const k = th.dataset['k'] ?? '';
    th.setAttribute('aria-sort', etatTri(SL.sort, k));
    th.querySelector('.lab')!.textContent = TR(ENTETES[k] ?? k);
  }
}

// ---- rows ----------------------------------------------------------------

const nf1 = (x: number) => NF.nf1.format(x);

function sousDossier(f: Rec): string | null {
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
  colonnes.forEach((k, i) => {
    let td = tr.cells[i];
    if (!td || !td.classList.contains(`c-${k}`)) {
      const neuf = document.createElement('td');
      if (td) td.replaceWith(neuf);
      else tr.append(neuf);
      td = neuf;
    }
    poserCellule(td, k, f);
  });
  while (tr.cells.length > colonnes.length) tr.lastElementChild!.remove();
}

function ligne(f: Rec): HTMLTableRowElement {
  const tr = document.createElement('tr');
  tr.setAttribute('role', 'row');
  remplir(tr, f);
  return tr;
}

/** The row of a record: its cached row brought up to date, or a new one. */
function obtenirLigne(f: Fichier): HTMLTableRowElement {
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
function recycler(tr: HTMLTableRowElement, f: Fichier): HTMLTableRowElement {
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

function redessinerLignes(): void {
  rafraichirLignes([...SL.rowEls.keys()]);
}

/** Selected, focused, already played, playing and unreadable marks of every built row (or of these rows). */
export function updateRowStates(seules?: HTMLTableRowElement[]): void {
  for (const [id, tr] of seules ? seules.map((r) => [r.dataset['id']!, r] as const) : SL.rowEls) {
    const f = rec(SL.files.get(id)!);
    const choisi = String(SL.multi.has(id) || id === SL.selId);
    if (tr.getAttribute('aria-selected') !== choisi) tr.setAttribute('aria-selected', choisi);
    tr.classList.toggle('focus', id === SL.selId);
    tr.classList.toggle('joue', SL.joues.has(f.path ? normPath(f.path) : f.id));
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

// ---- geometry ------------------------------------------------------------

function hauteurTete(): number {
  return table()?.tHead?.getBoundingClientRect().height ?? 0;
}

/** Top of the rows' body in the scrolled content, px. */
function debutCorps(): number {
  const w = wrap();
  const t = table();
  if (!w || !t) return 0;
  return t.getBoundingClientRect().top - w.getBoundingClientRect().top + w.scrollTop + hauteurTete();
}

/** Rows on screen, each with its distance under the sticky header. */
function lsEcran(): { id: string; y: number }[] {
  const w = wrap();
  if (!w) return [];
  const r = w.getBoundingClientRect();
  const haut = r.top + hauteurTete();
  const res: { id: string; y: number }[] = [];
  for (const [id, tr] of SL.rowEls) {
    const b = tr.getBoundingClientRect();
    if (b.bottom > haut && b.top < r.bottom) res.push({ id, y: b.top - haut });
  }
  return res.sort((a, b) => a.y - b.y);
}

/** Puts a record's row y px under the header (centred without y); false when it is not listed. */
export function lsPoser(id: string, y: number | null): boolean {
  const i = SL.view.findIndex((f) => f.id === id);
  const w = wrap();
  if (i < 0 || !w) return false;
  if (LV.on && LV.H) {
    w.scrollTop = debutCorps() + LV.H.haut(i) - hauteurTete() - (y ?? (w.clientHeight - hauteurTete()) / 2);
    lvWindow(true);
  }
  const tr = SL.rowEls.get(id);
  if (!tr) return true;
  const r = w.getBoundingClientRect();
  const b = tr.getBoundingClientRect();
  const haut = r.top + hauteurTete();
  const voulu = y ?? (r.bottom - haut - b.height) / 2;
  w.scrollTop += b.top - haut - voulu;
  if (LV.on) lvWindow(false);
  return true;
}

/** Scrolls a row into view when it is not fully visible under the header (centred). */
export function revealRow(tr: HTMLElement): void {
  const w = wrap();
  if (!w) return;
  const r = w.getBoundingClientRect();
  const b = tr.getBoundingClientRect();
  if (b.top >= r.top + hauteurTete() && b.bottom <= r.bottom) return;
  const id = tr.dataset['id'];
  if (id) lsPoser(id, null);
}

/** Builds the window of a long list around a record and reveals it. */
export function revealId(id: string): void {
  const tr = SL.rowEls.get(id);
  if (tr) revealRow(tr);
  else lsPoser(id, null);
}

// ---- the long list -------------------------------------------------------

function espaceur(): HTMLTableRowElement {
  const tr = document.createElement('tr');
  tr.className = 'espace';
  tr.setAttribute('aria-hidden', 'true');
  const td = document.createElement('td');
  td.colSpan = colonnes.length;
  tr.append(td);
  return tr;
}

function mesurerOrdinaire(): number {
  const c = corps();
  if (!c) return 28;
  const essai = (n: string) => ligne({ ...rec(SL.view[0] ?? ({} as Fichier)), id: `essai-${n}`, name: 'Ag', ext: 'wav', path: '' } as Rec);
  const a = essai('a');
  const b = essai('b');
  c.append(a, b);
  const h = b.getBoundingClientRect().top - a.getBoundingClientRect().top;
  a.remove();
  b.remove();
  return h > 0 ? h : 28;
}

/** The body holds the spacers around the rows of records a0 to b0 of the view, and the window a–b overlaps them. */
function gardable(c: HTMLTableSectionElement, a0: number, b0: number, a: number, b: number): boolean {
  if (a >= b0 || a0 >= b || c.children.length !== b0 - a0 + 2) return false;
  if (!c.firstElementChild?.classList.contains('espace') || !c.lastElementChild?.classList.contains('espace')) return false;
  for (let i = Math.max(a, a0); i < Math.min(b, b0); i++) {
    if ((c.children[i - a0 + 1] as HTMLElement).dataset['id'] !== SL.view[i]?.id) return false;
  }
  return true;
}

/** Builds the rows around the viewport; an unchanged window is kept unless forced. */
export function lvWindow(force: boolean): void {
  const w = wrap();
  const c = corps();
  if (!w || !c) return;
  const n = SL.view.length;
  const z = zoomListe();
  if (!LV.H || LV.n !== n || LV.zoom !== z) {
    c.replaceChildren();
    SL.rowEls.clear();
    LV.h = mesurerOrdinaire();
    LV.H = new Hauteurs(n, LV.h);
    LV.n = n;
    LV.zoom = z;
    force = true;
  }
  const H = LV.H;
  const enBas = w.scrollTop + w.clientHeight >= w.scrollHeight - 1 && w.scrollTop > 0;
  const y0 = w.scrollTop - debutCorps();
  // While the built rows hold the viewport with some to spare, scrolling changes nothing in the body.
  if (!force && couvre(H, LV, y0, w.clientHeight)) return;
  const { a, b } = fenetre(H, y0, w.clientHeight);
  const garde = !force && gardable(c, LV.a, LV.b, a, b);
  const avantA = LV.a;
  const avantB = LV.b;
  LV.a = a;
  LV.b = b;
  const haut = garde ? (c.firstElementChild as HTMLTableRowElement) : espaceur();
  const bas = garde ? (c.lastElementChild as HTMLTableRowElement) : espaceur();
  const poserEspaces = () => {
    (haut.firstChild as HTMLElement).style.height = `${H.haut(a) / z}px`;
    (bas.firstChild as HTMLElement).style.height = `${(H.total() - H.haut(b)) / z}px`;
  };
  let nouvelles: HTMLTableRowElement[] | null = null;
  if (garde) {
    // Rows that stay keep their boxes: only the rows leaving and entering at the edges change,
    // and the rows leaving serve the records entering.
    const libres: HTMLTableRowElement[] = [];
    const oter = (r: Element | null) => {
      if (!(r instanceof HTMLTableRowElement)) return;
      r.remove();
      libres.push(r);
    };
    for (let i = avantA; i < Math.min(a, avantB); i++) oter(haut.nextElementSibling);
    for (let i = Math.max(b, avantA); i < avantB; i++) oter(bas.previousElementSibling);
    const prendre = (f: Fichier) => (cacheLignes.has(f.id) || libres.length === 0 ? obtenirLigne(f) : recycler(libres.pop()!, f));
    const devant: HTMLTableRowElement[] = [];
    for (let i = a; i < Math.min(avantA, b); i++) devant.push(prendre(SL.view[i]!));
    const derriere: HTMLTableRowElement[] = [];
    for (let i = Math.max(avantB, a); i < b; i++) derriere.push(prendre(SL.view[i]!));
    haut.after(...devant);
    bas.before(...derriere);
    poserEspaces();
    nouvelles = [...devant, ...derriere];
  }
  const rangs: HTMLTableRowElement[] = [];
  SL.rowEls.clear();
  for (let i = a; i < b; i++) {
    const f = SL.view[i]!;
    const tr = garde ? (c.children[i - a + 1] as HTMLTableRowElement) : obtenirLigne(f);
    rangs.push(tr);
    SL.rowEls.set(f.id, tr);
  }
  if (!garde) {
    poserEspaces();
    c.replaceChildren(haut, ...rangs, bas);
  }
  // Rows kept have their states already: a swap marks only the rows it brought in.
  updateRowStates(nouvelles ?? undefined);
  // Measured heights replace the ordinary one; changes above the viewport move the scroll by their sum.
  const premierVu = H.ligneA(Math.max(0, y0));
  let decalage = 0;
  let change = false;
  const tops = rangs.map((r) => r.getBoundingClientRect().top);
  tops.push(bas.getBoundingClientRect().top);
  for (let i = 0; i < rangs.length; i++) {
    const d = H.poser(a + i, tops[i + 1]! - tops[i]!);
    if (d !== 0) {
      change = true;
      if (a + i < premierVu) decalage += d;
    }
  }
  if (change) {
    poserEspaces();
    if (enBas) w.scrollTop = w.scrollHeight;
    else if (decalage !== 0) w.scrollTop += decalage;
  }
  probeDurations();
}

function planifierFenetre(): void {
  LV.defile = performance.now();
  if (!LV.on || LV.raf) return;
  LV.raf = requestAnimationFrame(() => {
    LV.raf = 0;
    lvWindow(false);
  });
}

// ---- empty states --------------------------------------------------------

function boutonVide(texte: string, action: () => void): HTMLButtonElement {
  const b = el('button', 'btn', texte);
  b.type = 'button';
  b.addEventListener('click', action);
  return b;
}

function boutonsRacines(sauf: Noeud | null): HTMLButtonElement[] {
  return SL.roots
    .filter((r) => r !== sauf && (r.kind === 'fav' || (r.native && r.kind !== 'drive' && !r.name.startsWith('Disque '))))
    .slice(0, 6)
    .map((r) => boutonVide(nodeName(r), () => busBibliotheque.emettre('ouvrir', r)));
}

function vide(titre: string, texte: string, boutons: HTMLElement[] = []): HTMLElement {
  const d = el('div', 'vide-corps');
  d.append(el('strong', '', titre));
  if (texte) d.append(el('p', '', texte));
  if (boutons.length) {
    const b = el('div', 'vide-actions');
    b.append(...boutons);
    d.append(b);
  }
  return d;
}

function messageVide(): HTMLElement | null {
  if (SL.view.length > 0) return null;
  const n = SL.curNode;
  if (!n) {
    if (!NATIVE) return vide(TR('list.empty.nofolder'), TR('list.empty.nofolder.t'));
    if (!SL.racinesLues) return null;
    if (SL.roots.length === 0)
      return vide(TR('v.noRoots'), TR('list.empty.noroots.t'), [
        boutonVide(TR('top.openDir'), () => $('#openDir')?.click()),
        boutonVide(TR('w.retry'), () => busBibliotheque.emettre('reessayer')),
      ]);
    const b = boutonsRacines(null);
    return vide(TR('list.empty.choose'), TR(b.length ? 'list.empty.choose.t' : 'list.empty.choose.t2'), b);
  }
  if (nav(n).locked) return vide(TR('list.empty.locked'), TR('list.empty.locked.t'));
  if (n.error) return vide(TR('list.empty.unread'), TR('list.empty.err.t'));
  if (n.native && !n.loaded) return null;
  if (SL.lfTout.length > 0) return vide(TR('list.empty.filter'), TR('list.empty.filter.t'));
  const nom = nodeName(n);
  if (recursif() && n.native && n.deepLoading) return vide(TR('list.empty.searching', { nom }), '');
  if (recursif()) return vide(TR('list.empty.deep', { nom }), TR('list.empty.other'), boutonsRacines(SL.roots.find((r) => r === n) ?? null));
  if (n.dirs.length > 0)
    return vide(TR('list.empty.direct', { nom }), TR('list.empty.direct.t', { n: n.dirs.length }), [
      boutonVide(TR('list.empty.showSub'), () => {
        const c = $<HTMLInputElement>('#recursive');
        if (c && !c.checked) c.click();
      }),
    ]);
  return vide(TR('list.empty.nofiles', { nom }), TR('list.empty.other'), boutonsRacines(n));
}

// ---- redraw and placement ------------------------------------------------

const cleSource = (n: Noeud | null): string => (n ? (n.native ? normPath(n.path) : `id|${n.id}`) + (recursif() ? '|r' : '') : '');

/** Recomputes the view and redraws the list, keeping the user's place. */
export function refreshList(): void {
  const avantEcran = lsEcran();
  const scrollAvant = wrap()?.scrollTop ?? 0;
  for (const r of SL.lfTout) delete rec(r).hay;
  computeView();
  const src = cleSource(SL.curNode);
  const tri = `${SL.sort.key}|${SL.sort.dir}`;
  const filtre = SL.filter.trim();
  const nouvelleSource = src !== LS.src;
  const nouveauTri = !nouvelleSource && tri !== LS.tri;
  const nouveauFiltre = !nouvelleSource && !nouveauTri && filtre !== LS.filtre;
  if (nouveauFiltre && LS.filtre === '' && filtre !== '')
    LS.avant = { id: avantEcran[0]?.id ?? null, y: avantEcran[0]?.y ?? 0, sel: SL.selId };
  if (nouvelleSource) LS.avant = null;
  LS.src = src;
  LS.tri = tri;
  LS.filtre = filtre;
  // Records no longer shown leave the selection.
  const montres = new Set(SL.view.map((f) => f.id));
  for (const id of SL.multi) if (!montres.has(id)) SL.multi.delete(id);

  colsMaj();
  const w = wrap();
  if (nouvelleSource && w) w.scrollTop = 0;
  LV.on = estVirtuelle(SL.view.length);
  const c = corps();
  if (LV.on) {
    LV.n = -1;
    lvWindow(true);
  } else if (c) {
    LV.H = null;
    SL.rowEls.clear();
    const rangs = SL.view.map((f) => {
      const tr = obtenirLigne(f);
      SL.rowEls.set(f.id, tr);
      return tr;
    });
    c.replaceChildren(...rangs);
  }
  const message = messageVide();
  const boite = $('#listEmpty');
  if (boite) {
    boite.replaceChildren(...(message ? [message] : []));
    boite.hidden = message === null;
  }
  etatsEntete();
  updateRowStates();
  if (SL.curNode) busBibliotheque.emettre('dossierMontre', SL.curNode);
  void tagsCharger();
  probeDurations();
  if (!nouvelleSource) placer(nouveauTri, nouveauFiltre, filtre, avantEcran, scrollAvant);
}

function placer(nouveauTri: boolean, nouveauFiltre: boolean, filtre: string, avant: { id: string; y: number }[], scroll: number): void {
  const w = wrap();
  if (!w) return;
  const haut = () => {
    w.scrollTop = 0;
    if (LV.on) lvWindow(false);
  };
  if (nouveauFiltre) {
    if (filtre !== '') return haut();
    const a = LS.avant;
    LS.avant = null;
    if (a && SL.selId && SL.selId !== a.sel && lsPoser(SL.selId, null)) return;
    if (a?.id && lsPoser(a.id, a.y)) return;
    return haut();
  }
  if (nouveauTri) {
    const cible = SL.selId ?? SL.courant?.id ?? null;
    const vu = avant.find((r) => r.id === cible);
    if (cible && vu && lsPoser(cible, vu.y)) return;
    return haut();
  }
  const listes = new Set(SL.view.map((f) => f.id));
  const garde = avant.find((r) => listes.has(r.id));
  if (garde && lsPoser(garde.id, garde.y)) return;
  w.scrollTop = scroll;
  if (LV.on) lvWindow(false);
}

// ---- tags ----------------------------------------------------------------

interface Fiche {
  titre?: string;
  artiste?: string;
  album?: string;
  annee?: number;
  genre?: string;
  bpm?: number;
  tonalite?: string;
  commentaire?: string;
  duree?: number;
  frequence?: number;
  canaux?: number;
  resolution?: number;
  erreur?: string;
}

const texteOuNul = (t: unknown): string | null => (typeof t === 'string' && t.trim() !== '' ? t.trim() : null);

export function tagsPoser(f: Rec, x: Fiche): void {
  const bpm = typeof x.bpm === 'number' && x.bpm > 0 ? Math.round(x.bpm * 10) / 10 : null;
  const t: Tags = {
    titre: texteOuNul(x.titre),
    artiste: texteOuNul(x.artiste),
    album: texteOuNul(x.album),
    bpm,
    ton: texteOuNul(x.tonalite),
    genre: texteOuNul(x.genre),
    annee: typeof x.annee === 'number' && x.annee !== 0 ? x.annee : null,
    commentaire: texteOuNul(x.commentaire),
    cherche: '',
  };
  const valeurs = [t.titre, t.artiste, t.album, t.genre, t.ton, t.commentaire];
  if (bpm !== null) valeurs.push(String(bpm), nf1(bpm));
  t.cherche = valeurs.filter((v) => v !== null).join(' ');
  f.tags = [t.titre, t.artiste, t.album, t.bpm, t.ton, t.genre, t.annee, t.commentaire].every((v) => v === null) ? null : t;
  delete f.hay;
  if (f.duration === null && typeof x.duree === 'number' && x.duree > 0) f.duration = x.duree;
  if (!f.info && ((x.canaux ?? 0) > 0 || (x.frequence ?? 0) > 0)) f.info = { ch: x.canaux ?? 0, sr: x.frequence ?? 0, bits: x.resolution ?? 0 };
  if (f.channels === null && (x.canaux ?? 0) > 0) f.channels = x.canaux!;
}

/** Fills the tag columns from the back end, 200 paths at a time, built rows first. */
export async function tagsCharger(): Promise<void> {
  if (!NATIVE || TG.sans || TG.enCours) return;
  const tok = ++TG.tok;
  TG.enCours = true;
  // Records before the cursor are read or in the lot being read: each lot costs its own size,
  // not the list's (a lot arrives every few frames while a large folder is read).
  let source: Fichier[] | null = null;
  let curseur = 0;
  let dernierLot = 0;
  const aLire = (f: Fichier | undefined): f is Fichier => f !== undefined && f.path !== '' && !rec(f).tagsLus;
  try {
    for (;;) {
      const filtreTag = SL.filter.trim() !== '' && cfg['filtreNoms'] !== true;
      const vue = filtreTag ? SL.lfTout : SL.view;
      if (vue !== source) {
        source = vue;
        curseur = 0;
      }
      // While the list scrolls only the rows on screen are asked for, a lot every DEFILE_MS / 2 at
      // most: the rest waits for a pause.
      const defile = performance.now() - LV.defile < DEFILE_MS;
      const reste = defile ? dernierLot + DEFILE_MS / 2 - performance.now() : 0;
      if (reste > 0) {
        await new Promise((fin) => setTimeout(fin, reste));
        if (tok !== TG.tok) return;
        continue;
      }
      const lot: Fichier[] = [];
      const pris = new Set<string>();
      for (const id of SL.rowEls.keys()) {
        const f = SL.files.get(id);
        if (lot.length < 200 && aLire(f)) {
          lot.push(f);
          pris.add(id);
        }
      }
      while (!defile && lot.length < 200 && curseur < source.length) {
        const f = source[curseur++];
        if (aLire(f) && !pris.has(f.id)) lot.push(f);
      }
      if (lot.length === 0 && defile) {
        await new Promise((fin) => setTimeout(fin, DEFILE_MS / 2));
        if (tok !== TG.tok) return;
        continue;
      }
      if (lot.length === 0) return;
      dernierLot = performance.now();
      let fiches: unknown;
      try {
        fiches = await appel('metadonnees', { chemins: lot.map((f) => f.path) });
      } catch {
        TG.sans = true;
        return;
      }
      if (tok !== TG.tok) return;
      const liste = Array.isArray(fiches) ? (fiches as Fiche[]) : [];
      let tagues = false;
      let durees = false;
      lot.forEach((f, i) => {
        const r = rec(f);
        r.tagsLus = true;
        const x = liste[i];
        if (x && typeof x === 'object' && !x.erreur) {
          const d = r.duration;
          tagsPoser(r, x);
          if (r.tags) tagues = true;
          if (d !== r.duration) durees = true;
        }
      });
      const k = SL.sort.key;
      const recompte = (estTag(k) && tagues) || (k === 'duration' && durees) || (filtreTag && tagues);
      if (recompte) {
        TG.enCours = false;
        refreshList();
        return;
      }
      computeDurees();
      if (colsMaj()) lvOuTout();
      else rafraichirLignes(lot.map((f) => f.id));
    }
  } finally {
    if (tok === TG.tok) TG.enCours = false;
  }
}

/** Recomputes the duration flags; a change redraws every built row. */
function computeDurees(): void {
  const cs = SL.durCs;
  const mx = SL.durMax;
  poserDurees();
  if (cs !== SL.durCs || mx !== SL.durMax) redessinerLignes();
}

function lvOuTout(): void {
  if (LV.on) lvWindow(true);
  else {
    const c = corps();
    SL.rowEls.clear();
    c?.replaceChildren(
      ...SL.view.map((f) => {
        const tr = obtenirLigne(f);
        SL.rowEls.set(f.id, tr);
        return tr;
      }),
    );
    updateRowStates();
  }
}

// ---- durations -----------------------------------------------------------

let sonde: HTMLAudioElement | null = null;
let sondeEnCours = false;

function duree(url: string): Promise<number | null> {
  return new Promise((fin) => {
    const a = (sonde ??= Object.assign(document.createElement('audio'), { muted: true, preload: 'metadata' }));
    let fait = false;
    const finir = (v: number | null) => {
      if (fait) return;
      fait = true;
      clearTimeout(minuteur);
      a.onloadedmetadata = null;
      a.onerror = null;
      a.removeAttribute('src');
      a.load();
      fin(v);
    };
    const minuteur = setTimeout(() => finir(null), 4000);
    a.onloadedmetadata = () => finir(Number.isFinite(a.duration) ? a.duration : null);
    a.onerror = () => finir(null);
    a.src = url;
  });
}

/** Probes the durations the list lacks, one at a time, drawn rows first in a long list. */
export function probeDurations(): void {
  if (sondeEnCours) return;
  sondeEnCours = true;
  void (async () => {
    try {
      for (;;) {
        const candidats = LV.on ? [...SL.rowEls.keys()].map((id) => SL.files.get(id)!) : SL.view;
        // Inside the program the metadata answer gives the duration; only files it could not tell are probed.
        const f = candidats.find((r) => r && r.duration === null && !rec(r).probeFail && (!NATIVE || rec(r).tagsLus || TG.sans));
        if (!f) return;
        const url = urlOf(f);
        const d = url ? await duree(url) : null;
        if (url && f.file) URL.revokeObjectURL(url);
        if (d === null) rec(f).probeFail = true;
        else {
          f.duration = d;
          computeDurees();
          rafraichirLignes([f.id]);
        }
      }
    } finally {
      sondeEnCours = false;
    }
  })();
}

// ---- header gestures, zoom -----------------------------------------------

/** Applies the list zoom and keeps the selected row in view. */
export function appliquerZoom(): void {
  const z = zoomListe();
  const t = table();
  if (t) t.style.setProperty('zoom', String(z));
  const p = $('#lzPct');
  if (p) p.textContent = `${Math.round(z * 100)} %`;
}

export function listZoom(d: number): void {
  reglerCfg('listZoom', zoomPas(cfg['listZoom'], d));
  saveCfg();
  appliquerZoom();
  if (LV.on) lvWindow(true);
  if (SL.selId) revealId(SL.selId);
  status(TR('st.listZoom', { p: Math.round(zoomListe() * 100) }), true);
}

function figer(): void {
  if (fixees()) return;
  const w: Record<string, number> = { ...colW() };
  const z = zoomListe();
  for (const th of table()?.tHead?.querySelectorAll<HTMLElement>('th') ?? []) {
    const k = th.dataset['k']!;
    w[k] = Math.round((th.getBoundingClientRect().width / z - (k === 'name' ? COL_IND : 0)) * 10) / 10;
  }
  reglerCfg('colW', w);
  largeurs();
}

function ajuster(k: string): void {
  if (k === 'note') return poserLargeur(k, 104);
  const ctx = document.createElement('canvas').getContext('2d');
  const th = table()?.tHead?.querySelector<HTMLElement>(`th[data-k="${k}"]`);
  if (!ctx || !th) return;
  const mesure = (e: Element, texte: string) => {
    const s = getComputedStyle(e);
    ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const t = s.textTransform === 'uppercase' ? texte.toUpperCase() : texte;
    const esp = parseFloat(s.letterSpacing) || 0;
    return ctx.measureText(t).width + esp * t.length + (parseFloat(s.paddingLeft) || 0) + (parseFloat(s.paddingRight) || 0);
  };
  let m = mesure(th, `${TR(ENTETES[k] ?? k)} ▲`);
  for (const tr of SL.rowEls.values()) {
    const td = tr.querySelector(`.c-${k}`);
    if (!td) continue;
    const f = SL.files.get(tr.dataset['id'] ?? '');
    const texte = k === 'name' && f ? `${f.name}${sousDossier(rec(f)) ? '   ' + sousDossier(rec(f)) : ''}` : (td.textContent ?? '');
    m = Math.max(m, mesure(td, texte) - (k === 'name' ? 0 : 0));
  }
  figer();
  poserLargeur(k, Math.ceil(m + 6));
}

function poserLargeur(k: string, l: number): void {
  reglerCfg('colW', { ...colW(), [k]: Math.round(Math.min(COL_MAX, Math.max(colMin(k), l))) });
  saveCfg();
  largeurs();
  if (LV.on) lvWindow(true);
}

let colBouge = false;

function installerEntete(): void {
  const t = table();
  if (!t) return;
  t.addEventListener('pointerdown', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th || e.button !== 0) return;
    const grip = (e.target as Element).closest('.grip');
    const k = th.dataset['k']!;
    const x0 = e.clientX;
    colBouge = false;
    if (grip) {
      e.preventDefault();
      figer();
      const depart = Math.max(colMin(k), colW()[k] ?? colDef(k));
      const bouge = (m: PointerEvent) => {
        reglerCfg('colW', { ...colW(), [k]: largeurTiree(k, depart, m.clientX - x0, zoomListe()) });
        largeurs();
      };
      const fin = () => {
        removeEventListener('pointermove', bouge);
        colBouge = true;
        poserLargeur(k, colW()[k] ?? depart);
      };
      addEventListener('pointermove', bouge);
      addEventListener('pointerup', fin, { once: true });
      return;
    }
    let marque: HTMLElement | null = null;
    let place: { cible: string; apres: boolean } | null = null;
    const bouge = (m: PointerEvent) => {
      if (!marque && Math.abs(m.clientX - x0) < 6) return;
      colBouge = true;
      marque ??= document.body.appendChild(el('div', 'col-marque'));
      const ths = [...(t.tHead?.querySelectorAll<HTMLElement>('th') ?? [])];
      let cible = ths[ths.length - 1]!;
      let apres = true;
      for (const c of ths) {
        const r = c.getBoundingClientRect();
        if (m.clientX < r.right) {
          cible = c;
          apres = m.clientX >= r.left + r.width / 2;
          break;
        }
      }
      const r = cible.getBoundingClientRect();
      Object.assign(marque.style, { left: `${apres ? r.right : r.left}px`, top: `${r.top}px`, height: `${r.height}px` });
      place = { cible: cible.dataset['k']!, apres };
    };
    const fin = () => {
      removeEventListener('pointermove', bouge);
      marque?.remove();
      if (place) {
        reglerCfg('colOrder', colDeplacer(colOrdre(cfg['colOrder']), k, place.cible, place.apres));
        saveCfg();
        colsMaj();
        lvOuTout();
      }
    };
    addEventListener('pointermove', bouge);
    addEventListener('pointerup', fin, { once: true });
  });
  t.addEventListener('click', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th || (e.target as Element).closest('.grip')) return;
    if (colBouge) {
      colBouge = false;
      return;
    }
    SL.sort = triSuivant(SL.sort, th.dataset['k']!);
    refreshList();
  });
  t.addEventListener('dblclick', (e) => {
    const grip = e.target instanceof Element ? e.target.closest('thead .grip') : null;
    const th = grip?.closest<HTMLElement>('th');
    if (th) ajuster(th.dataset['k']!);
  });
  t.addEventListener('contextmenu', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th) return;
    e.preventDefault();
    const off = colsOff();
    const basculer = (k: string) => {
      const o = colsOff();
      reglerCfg('colsOff', o.includes(k) ? o.filter((x) => x !== k) : [...o, k]);
      saveCfg();
      colsMaj();
      lvOuTout();
    };
    openGripMenu(th, [
      ...(busBibliotheque.ecoute('celluleNote') ? [{ lab: TR('list.col.noteMenu'), chk: true, on: !off.includes('note'), act: () => basculer('note') }] : []),
      { sep: TR('list.cols.tags') },
      ...TAG_COLS.map((k) => ({ lab: TR(ENTETES[k]!), chk: true, on: !off.includes(k), act: () => basculer(k) })),
      { sep: '' },
      {
        lab: TR('list.cols.reset'),
        act: () => {
          reglerCfg('colOrder', null);
          reglerCfg('colW', {});
          saveCfg();
          colsMaj();
          largeurs();
          lvOuTout();
        },
      },
    ]);
  });
}

export function installerListe(): void {
  busBibliotheque.sur('profondLu', (n) => {
    if (SL.curNode === n && recursifActif()) refreshList();
  });
  entete();
  appliquerZoom();
  installerEntete();
  const w = wrap();
  w?.addEventListener('scroll', planifierFenetre, { passive: true });
  new ResizeObserver(planifierFenetre).observe(w ?? document.body);
  w?.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      listZoom(e.deltaY < 0 ? 1 : -1);
    },
    { passive: false },
  );
  document.fonts?.addEventListener?.('loadingdone', () => {
    if (LV.on) {
      LV.n = -1;
      lvWindow(true);
    }
  });
  let minuteur = 0;
  const filtre = $<HTMLInputElement>('#filter');
  // Taken before the frame's own listener: the filter applies 80 ms after the last keystroke.
  filtre?.addEventListener('input', (e) => {
    e.stopImmediatePropagation();
    clearTimeout(minuteur);
    minuteur = window.setTimeout(() => {
      SL.filter = filtre.value;
      refreshList();
    }, 80);
  }, true);
}

