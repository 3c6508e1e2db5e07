// Hearts and ratings: kept in the page's storage ("ulma:notes"), never in the
// file; the rating cell of the rows, Ctrl + D and Ctrl + 1 to 5, the list
// menu's part, and the entries that follow a renamed file or leave with one
// sent to the Trash. Files are keyed by exact path.

import { $, busCadre, NATIVE, store, ecrireStockage, status, TR, type ItemMenu, dansReglages } from '../cadre/index.ts';
import { selIds } from './choix.ts';
import { appliquerNote, basculerCoeurs, cleNote, coeurDe, ecrireNotes, lireNotes, noteDe, poserNote, renommerNote, type CarteNotes } from './commun/notes.ts';
import { recLibre, SL, type Fichier } from './etat.ts';
import { dossierDeChemin, nomDe } from './commun/operations.ts';
import { refreshList } from './liste/rendu.ts';
import { nodeName } from './modele.ts';
import { busBibliotheque } from './evenements.ts';
import { rafraichirLignes } from './liste/lignes.ts';

/** The stored map, read once. */
const NT = { mem: null as CarteNotes | null, vue: false, recs: new Map<string, Fichier>() };

function carte(): CarteNotes {
  NT.mem ??= lireNotes(JSON.stringify(store.get<unknown>('notes', null)));
  return NT.mem;
}

export const codeDe = (f: Fichier): number => carte().get(cleNote(f))?.[0] ?? 0;

/** Writes the map; on a full storage the previous one stays and the status says so. */
function garder(m: CarteNotes): boolean {
  if (ecrireStockage('notes', JSON.parse(ecrireNotes(m)))) {
    NT.mem = m;
    return true;
  }
  status(TR('nt.plein'), true);
  return false;
}

/** For each record, the new code is f(old code) & 15; stored once, cells repainted. */
export function ntPoser(recs: readonly Fichier[], codes: readonly number[]): boolean {
  const m: CarteNotes = new Map(carte());
  recs.forEach((f, i) => poserNote(m, cleNote(f), codes[i]! & 15, f.path, f.size));
  if (!garder(m)) return false;
  rafraichirLignes(recs.map((f) => f.id));
  return true;
}

/** The selected records in view order, else the loaded one. */
export function ntSel(): Fichier[] {
  const ids = selIds();
  if (ids.length > 0) return ids.map((id) => SL.files.get(id)!);
  return SL.courant ? [SL.courant] : [];
}

export function ntCoeurSur(recs: readonly Fichier[], oui?: boolean): void {
  if (recs.length === 0) {
    status(TR('nt.rien'), true);
    return;
  }
  const codes = basculerCoeurs(recs.map(codeDe), oui);
  if (!ntPoser(recs, codes)) return;
  const mis = coeurDe(codes[0]!);
  status(TR(mis ? 'nt.coeurOn' : 'nt.coeurOff', { n: recs.length, name: recs[0]!.name }), true);
}

export function ntNoteSur(recs: readonly Fichier[], n: number, bascule = true): void {
  if (recs.length === 0) {
    status(TR('nt.rien'), true);
    return;
  }
  const codes = bascule ? appliquerNote(recs.map(codeDe), n) : recs.map((f) => (codeDe(f) & 8) | n);
  if (!ntPoser(recs, codes)) return;
  const k = noteDe(codes[0]!);
  status(
    k === 0
      ? TR('nt.sansNote', { n: recs.length, name: recs[0]!.name })
      : TR('nt.note', { n: recs.length, name: recs[0]!.name, e: TR('nt.etoiles', { n: k }) }),
    true,
  );
}

/** The files a remote order rates: the current track, else the selected files. */
const cibleDistante = (): Fichier[] => (SL.courant ? [SL.courant] : ntSel());

/** The remote order "coeur": "1" sets, "0" clears, nothing inverts the heart. */
export function ntCoeurDistant(valeur: string | undefined): void {
  ntCoeurSur(cibleDistante(), valeur === '1' ? true : valeur === '0' ? false : undefined);
}

/** The remote order "note": rating n (0..5), removed when every file has it already; null is the next rating modulo 6. */
export function ntNoteDistante(n: number | null): void {
  const recs = cibleDistante();
  if (n === null) {
    const k = recs[0] ? noteDe(codeDe(recs[0])) : 0;
    return ntNoteSur(recs, (k + 1) % 6, false);
  }
  ntNoteSur(recs, Math.min(5, Math.max(0, Math.round(n))));
}

/** The remote state's heart and rating of the current track. */
export function ntEtatDistant(): { coeur: boolean; note: number } {
  const f = SL.courant;
  const v = f ? codeDe(f) : 0;
  return { coeur: f ? coeurDe(v) : false, note: f ? noteDe(v) : 0 };
}

/** After a rename or move in the program: the entry follows, unless the new path has one. */
export function ntRenomme(ancien: string, nouveau: string): void {
  const m: CarteNotes = new Map(carte());
  if (renommerNote(m, ancien, nouveau, nouveau)) garder(m);
}

/** After files went to the Trash: their entries go. */
export function ntOublier(chemins: readonly string[]): void {
  const m: CarteNotes = new Map(carte());
  let n = 0;
  for (const c of chemins) if (m.delete(c)) n++;
  if (n > 0) garder(m);
}

// ---- the rating cell -------------------------------------------------------

function cellule({ td, fichier }: { td: HTMLTableCellElement; fichier: Fichier }): void {
  const v = codeDe(fichier);
  const n = noteDe(v);
  td.classList.toggle('note-mise', v !== 0);
  td.setAttribute('aria-label', (n > 0 ? TR('nt.aria', { n }) : TR('nt.aria0')) + (coeurDe(v) ? `, ${TR('nt.aria.coeur')}` : ''));
  const coeur = document.createElement('span');
  coeur.className = `nt-coeur${coeurDe(v) ? ' on' : ''}`;
  coeur.dataset['nt'] = 'c';
  td.append(coeur);
  for (let k = 1; k <= 5; k++) {
    const s = document.createElement('span');
    s.className = `nt-etoile${k <= n ? ' on' : ''}`;
    s.dataset['nt'] = String(k);
    td.append(s);
  }
}

/** The records a click on row `f`'s cell acts on: the selection when the row is part of several, else the row. */
function cibles(f: Fichier): Fichier[] {
  if (SL.multi.has(f.id) && SL.multi.size > 1) return selIds().map((id) => SL.files.get(id)!);
  return [f];
}

function pointe(e: Event): { f: Fichier; quoi: string } | null {
  const t = e.target instanceof Element ? e.target.closest<HTMLElement>('td.c-note [data-nt]') : null;
  const id = t?.closest<HTMLElement>('tr[data-id]')?.dataset['id'];
  const f = id ? SL.files.get(id) : undefined;
  return t && f ? { f, quoi: t.dataset['nt']! } : null;
}

function installerCellule(): void {
  const table = $('#listTable');
  if (!table) return;
  // Caught before the list's own handlers: a press on a heart or star neither selects, plays nor drags.
  for (const type of ['pointerdown', 'dblclick', 'mousedown']) {
    table.addEventListener(
      type,
      (e) => {
        if (pointe(e)) e.stopPropagation();
      },
      true,
    );
  }
  table.addEventListener(
    'click',
    (e) => {
      const p = pointe(e);
      if (!p) return;
      e.stopPropagation();
      const recs = cibles(p.f);
      const v = codeDe(p.f);
      if (p.quoi === 'c') ntCoeurSur(recs, !coeurDe(v));
      else {
        const k = Number(p.quoi);
        ntNoteSur(recs, noteDe(v) === k ? 0 : k, false);
      }
    },
    true,
  );
  // Tooltips only on hover: thousands of rows.
  table.addEventListener('pointerover', (e) => {
    const p = pointe(e);
    if (!p) return;
    const t = e.target as HTMLElement;
    const v = codeDe(p.f);
    if (p.quoi === 'c') t.title = TR(coeurDe(v) ? 'nt.t.coeurOff' : 'nt.t.coeurOn');
    else {
      const k = Number(p.quoi);
      t.title = noteDe(v) === k ? TR('nt.t.enlever') : TR('nt.t.etoile', { n: k });
    }
  });
}

// ---- keys and menu ---------------------------------------------------------

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
  const t = e.target as HTMLElement | null;
  if (dansReglages(t) || t?.closest('input, textarea, select, [contenteditable="true"], [role="dialog"]')) return;
  if (e.key.toLowerCase() === 'd') {
    e.preventDefault();
    if (!e.repeat) ntCoeurSur(ntSel());
    return;
  }
  const m = /^(?:Digit|Numpad)([1-5])$/u.exec(e.code);
  if (!m) return;
  e.preventDefault();
  if (!e.repeat) ntNoteSur(ntSel(), Number(m[1]));
}

/** The list menu's part: the rating row and the heart item. */
export function ntParts(recs: readonly Fichier[]): ItemMenu[] {
  if (recs.length === 0) return [];
  const codes = recs.map(codeDe);
  const commune = codes.every((v) => noteDe(v) === noteDe(codes[0]!)) ? noteDe(codes[0]!) : -1;
  const ligne = document.createElement('div');
  ligne.className = 'nt-menu';
  ligne.append(Object.assign(document.createElement('span'), { className: 'nt-menu-t', textContent: TR('nt.m.note') }));
  for (let k = 1; k <= 5; k++) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = `nt-etoile${k <= commune ? ' on' : ''}`;
    b.setAttribute('aria-pressed', String(k === commune));
    b.setAttribute('aria-label', TR('nt.etoiles', { n: k }));
    b.addEventListener('click', () => ntNoteSur(recs, k === commune ? 0 : k, false));
    ligne.append(b);
  }
  const tous = codes.every(coeurDe);
  const n = recs.length;
  const lab = n > 1 ? TR(tous ? 'nt.m.retirerN' : 'nt.m.ajouterN', { n }) : TR(tous ? 'nt.m.retirer' : 'nt.m.ajouter');
  return [{ node: ligne }, { lab, titre: 'Ctrl + D', act: () => ntCoeurSur(recs, !tous) }];
}

// ---- the hearts view ------------------------------------------------------

/**
 * Every hearted file in the stored order, once: a known record of that key (not on
 * its way to the Trash), else one made earlier, else (in the program, when the value
 * holds a path) a new record of a file that no listed folder holds.
 */
export function ntRecs(): Fichier[] {
  const connus = new Map<string, Fichier>();
  for (const f of SL.files.values()) if (!connus.has(cleNote(f))) connus.set(cleNote(f), f);
  const out: Fichier[] = [];
  const vus = new Set<Fichier>();
  for (const [cle, v] of carte()) {
    if (!coeurDe(v[0])) continue;
    let f = connus.get(cle) ?? NT.recs.get(cle);
    if (!f && NATIVE && v[1]) {
      f = recLibre(nomDe(v[1]), v[1], v[2] ?? null, dossierDeChemin(v[1]));
      NT.recs.set(cle, f);
    }
    if (!f || (f.path && SL.qCorb.has(f.path)) || vus.has(f)) continue;
    vus.add(f);
    out.push(f);
  }
  return out;
}

function boutonVue(): void {
  const b = $('#coeurBtn');
  if (!b) return;
  b.hidden = false;
  b.setAttribute('aria-pressed', String(NT.vue));
  const n = SL.curNode;
  b.title = !NT.vue ? TR('nt.vue.t') : n ? TR('nt.vue.retour', { name: nodeName(n) }) : TR('nt.vue.retour0');
  b.setAttribute('aria-label', b.title);
}

/** Turns the hearts view on or off; the open folder stays the one to come back to. */
export function ntVue(on: boolean): void {
  NT.vue = on;
  SL.vueCoeurs = on ? ntRecs : null;
  boutonVue();
  refreshList();
  const w = $('#listWrap');
  if (w) w.scrollTop = 0;
}

export function installerNotes(): void {
  const b = $('#coeurBtn');
  if (b) {
    b.textContent = '♥';
    b.addEventListener('click', () => ntVue(!NT.vue));
    boutonVue();
  }
  // Opening a folder (the shown one included) leaves the view.
  busBibliotheque.sur('ouvrir', () => {
    if (NT.vue) ntVue(false);
  });
  busBibliotheque.sur('dossierMontre', boutonVue);
  busCadre.sur('langue', boutonVue);
  busCadre.sur('resume', (r) => {
    if (NT.vue) r.ouvert = { n: SL.view.length, chemin: TR('nt.vue.resume', { n: SL.view.length }) };
  });
  busBibliotheque.sur('celluleNote', cellule);
  installerCellule();
  document.addEventListener('keydown', touche);
}
