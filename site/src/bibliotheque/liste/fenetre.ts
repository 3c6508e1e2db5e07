// The window of a long list: only the rows near the visible part are built,
// between two spacers; rows leaving the window serve those entering. Also
// where a row is on screen and how one is brought into view.

import { couvre, fenetre, Hauteurs } from '../commun/fenetre.ts';
import { probeDurations } from '../durees.ts';
import { type Fichier, SL } from '../etat.ts';
import { type Rec, rec } from '../modele.ts';
import { colonnesMontrees } from './colonnes.ts';
import { ligne, obtenirLigne, recycler, updateRowStates } from './lignes.ts';
import { cacheLignes, corps, LV, table, wrap, zoomListe } from './vue.ts';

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
export function lsEcran(): { id: string; y: number }[] {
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

function espaceur(): HTMLTableRowElement {
  const tr = document.createElement('tr');
  tr.className = 'espace';
  tr.setAttribute('aria-hidden', 'true');
  const td = document.createElement('td');
  td.colSpan = colonnesMontrees().length;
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

export function planifierFenetre(): void {
  LV.defile = performance.now();
  if (!LV.on || LV.raf) return;
  LV.raf = requestAnimationFrame(() => {
    LV.raf = 0;
    lvWindow(false);
  });
}

export function lvOuTout(): void {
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
