// The play queue: filled from the list's menu, played before the list order
// and shuffle, kept across folder changes, prepared for gapless playback, and
// shown as its own reorderable section in the tree column. Entries are keyed
// by exact path.

import { $, busCadre, cfg, el, status, summary, TR, type ItemMenu } from '../cadre/index.ts';
import { jouer } from './choix.ts';
import { ajouter, badge, cleFile, deplacer, places, retirer, reviser, tirer } from './commun/file.ts';
import { nomDe, dossierDeChemin } from './commun/operations.ts';
import { SL, type Fichier } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { updateRowStates } from './liste/lignes.ts';
import { ldMenu } from './menus.ts';
import { boutonPlier, lkRangee } from './rangee.ts';

/** The queue in play order (duplicates allowed) and each key's places. */
const CF = { file: [] as Fichier[], qpos: new Map<string, number[]>() };

/** The live record of an entry: none when on its way to the Trash; else the same record, or a re-read one with that path. */
function cfVivant(f: Fichier): Fichier | null {
  if (f.path && SL.qCorb.has(f.path)) return null;
  if (SL.files.get(f.id) === f) return f;
  if (!f.path) return null;
  for (const x of SL.files.values()) if (x.path === f.path) return x;
  return null;
}

/** Every entry replaced by its live record, dead ones dropped, and everything that shows the queue redrawn. */
export function cfMaj(): void {
  reviser(CF.file, cfVivant);
  CF.qpos = places(CF.file);
  busBibliotheque.emettre('fileChangee');
  updateRowStates();
  summary();
  dessiner();
}

export function cfAjouter(recs: readonly Fichier[], devant: boolean): void {
  if (recs.length === 0) return;
  CF.file = ajouter(CF.file, recs, devant);
  const n = recs.length;
  const nom = recs[0]!.name;
  status(devant ? TR('cf.ensuite', { n, name: nom }) : TR('cf.ajoute', { n, name: nom, total: CF.file.length }), true);
  cfMaj();
}

export function cfRetirer(recs: readonly Fichier[]): void {
  const n = retirer(CF.file, recs);
  status(TR('cf.retire', { n }), true);
  cfMaj();
}

export function cfVider(): void {
  CF.file = [];
  status(TR('cf.vide'), true);
  cfMaj();
}

/** The next live entry, taken out of the queue; null when the queue is empty. */
export function cfTirer(): Fichier | null {
  const f = tirer(CF.file, cfVivant);
  cfMaj();
  return f;
}

/** The first three live entries, for gapless preparation. */
export function cfSuite(): Fichier[] {
  return CF.file
    .map(cfVivant)
    .filter((f): f is Fichier => f !== null)
    .slice(0, 3);
}

export const cfTaille = (): number => CF.file.length;

/** The engine chained on its own to `id`: when that file heads the queue, the head goes. */
function cfConsomme(id: string): void {
  const tete = CF.file[0];
  if (tete && (tete.id === id || cfVivant(tete)?.id === id)) {
    CF.file.shift();
    cfMaj();
  }
}

/** The list menu's part for these records. */
export function cfParts(recs: readonly Fichier[]): ItemMenu[] {
  const items: ItemMenu[] = [];
  if (recs.length > 0) {
    const n = recs.length;
    items.push(
      { lab: n > 1 ? TR('cf.m.ajouterN', { n }) : TR('cf.m.ajouter'), act: () => cfAjouter(recs, false) },
      { lab: TR('cf.m.ensuite'), act: () => cfAjouter(recs, true) },
    );
    if (recs.some((f) => CF.qpos.has(cleFile(f)))) items.push({ lab: TR('cf.m.retirer'), act: () => cfRetirer(recs) });
  }
  if (CF.file.length > 0) items.push({ lab: TR('cf.m.vider', { n: CF.file.length }), act: cfVider });
  return items;
}

// ---- the section -----------------------------------------------------------

let section: HTMLElement | null = null;

function jouerPlace(i: number): void {
  const f = CF.file[i];
  if (!f) return;
  CF.file.splice(i, 1);
  const v = cfVivant(f);
  cfMaj();
  if (v) jouer(v);
}

function menuEntree(i: number, ancre: HTMLElement, point: { x: number; y: number } | null = null): void {
  const f = CF.file[i];
  if (!f) return;
  ldMenu(
    ancre,
    [
      { lab: TR('cf.m.maintenant'), titre: TR('cf.k.entree'), act: () => jouerPlace(i) },
      { lab: TR('cf.m.retirerUne'), titre: TR('cf.k.suppr'), act: () => retirerPlace(i) },
      { sep: '' },
      { lab: TR('cf.m.vider', { n: CF.file.length }), act: cfVider },
    ],
    '',
    point,
  );
}

function retirerPlace(i: number): void {
  if (!CF.file[i]) return;
  CF.file.splice(i, 1);
  status(TR('cf.retire', { n: 1 }), true);
  cfMaj();
}

function dessiner(): void {
  const panneau = $('#tree')?.parentElement;
  if (!panneau) return;
  if (!section) {
    section = el('div', 'file-section');
    section.id = 'fileAttente';
    panneau.append(section);
  }
  section.hidden = CF.file.length === 0;
  if (CF.file.length === 0) {
    section.replaceChildren();
    return;
  }
  const focus = document.activeElement?.closest<HTMLElement>('#fileAttente [data-cle]')?.dataset['cle'] ?? null;
  const ouvert = cfg['cfOuvert'] !== false;
  const tete = el('div', 'file-tete');
  const plier = boutonPlier('cfOuvert', TR('cf.plier'), dessiner);
  const vider = el('button', 'ib sm', '×');
  vider.type = 'button';
  vider.title = TR('cf.m.vider', { n: CF.file.length });
  vider.addEventListener('click', cfVider);
  tete.append(plier, el('strong', '', TR('cf.titre')), el('span', 'file-n', String(CF.file.length)), vider);
  const liste = el('div', 'file-liste');
  liste.setAttribute('role', 'list');
  liste.hidden = !ouvert;
  const vus = new Map<string, number>();
  CF.file.forEach((f, i) => {
    const k = cleFile(f);
    const occ = (vus.get(k) ?? 0) + 1;
    vus.set(k, occ);
    const e = el('div', 'file-entree');
    e.dataset['cle'] = `${k}#${occ}`;
    e.dataset['i'] = String(i);
    e.tabIndex = 0;
    e.setAttribute('role', 'listitem');
    e.title = TR('cf.entree.t', { path: f.path || f.name });
    const texte = el('span', 'file-texte');
    texte.append(el('b', '', f.name), el('small', '', nomDe(dossierDeChemin(f.path))));
    e.append(el('span', 'file-place', String(i + 1)), texte);
    e.addEventListener('click', (ev) => {
      if ((ev.target as Element).closest('.act')) return;
      jouerPlace(i);
    });
    e.addEventListener('contextmenu', (ev) => {
      ev.preventDefault();
      menuEntree(i, e, { x: ev.clientX, y: ev.clientY });
    });
    e.addEventListener('keydown', (ev) => {
      if (ev.altKey) return;
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        jouerPlace(i);
      } else if (ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey)) {
        ev.preventDefault();
        menuEntree(i, e);
      } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
        ev.preventDefault();
        (ev.key === 'ArrowDown' ? e.nextElementSibling : e.previousElementSibling)?.closest<HTMLElement>('[data-cle]')?.focus();
      }
    });
    liste.append(e);
  });
  section.replaceChildren(tete, liste);
  const indice = (cle: string) => [...liste.children].findIndex((x) => (x as HTMLElement).dataset['cle'] === cle);
  lkRangee(liste, {
    nom: (cle) => CF.file[indice(cle)]?.name ?? '',
    deplacer: (cle, place) => {
      deplacer(CF.file, indice(cle), place);
      cfMaj();
    },
    retirer: (cle) => retirerPlace(indice(cle)),
  });
  if (focus) liste.querySelector<HTMLElement>(`[data-cle="${CSS.escape(focus)}"]`)?.focus();
}

export function installerFile(): void {
  busBibliotheque.sur('ligne', ({ tr, fichier }) => {
    const p = CF.qpos.get(cleFile(fichier));
    let b = tr.querySelector<HTMLElement>('td.c-name > .file-badge');
    if (!p) {
      b?.remove();
      return;
    }
    if (!b) {
      b = el('span', 'file-badge');
      tr.querySelector('td.c-name')?.append(b);
    }
    const t = badge(p);
    if (b.textContent !== t) b.textContent = t;
    b.title = TR('cf.badge.t', { n: p[0] });
  });
  busBibliotheque.sur('partisCorbeille', () => cfMaj());
  busBibliotheque.sur('dossierMontre', () => {
    if (CF.file.some((f) => cfVivant(f) !== f)) cfMaj();
  });
  busCadre.sur('resume', (r) => {
    if (CF.file.length > 0) r.extras.push(TR('cf.resume', { n: CF.file.length }));
  });
  busCadre.sur('langue', dessiner);
}

export { cfConsomme };
