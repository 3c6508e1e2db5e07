// Selection in the file list, clicks, the list's keys and wheel, the row
// context menu and dragging files out of the window.

import { SL, type Noeud } from './etat.ts';
import { nodeName, oublierSousDossier, rec } from './modele.ts';
import { busBibliotheque } from './evenements.ts';
import { selIds, select, jouer } from './choix.ts';
import { loadNode } from './dossiers.ts';
import { openPath } from './ouverture.ts';
import {
  $,
  appel,
  cfg,
  dansChamp,
  type ItemMenu,
  menuOuvert,
  NATIVE,
  reglerCfg,
  saveCfg,
  SG,
  status,
  texteErreur,
  TR,
  dansReglages,
  montrerReglages,
} from '../cadre/index.ts';
import { ldMenu } from './menus.ts';
import { cheminColle, parentChemin } from './commun/navigation.ts';
import { revealId, revealRow } from './liste/fenetre.ts';
import { updateRowStates } from './liste/lignes.ts';
import { refreshList } from './liste/rendu.ts';
import { LV, TG } from './liste/vue.ts';
import { dialogueMotif } from './motif.ts';
import { cfParts } from './file.ts';
import { ntParts } from './notes.ts';
import { ldParts } from './operations.ts';

const indexDe = (id: string | null): number => (id ? SL.view.findIndex((f) => f.id === id) : -1);

function plage(de: string, a: string): string[] {
  const i = indexDe(de);
  const j = indexDe(a);
  if (i < 0 || j < 0) return [a];
  const [x, y] = i < j ? [i, j] : [j, i];
  return SL.view.slice(x, y + 1).map((f) => f.id);
}

function ligneDe(e: Event): HTMLElement | null {
  const t = e.target instanceof Element ? e.target : null;
  const tr = t?.closest<HTMLElement>('#rows tr[data-id]');
  return tr && !tr.classList.contains('espace') ? tr : null;
}

function clic(e: MouseEvent): void {
  if (SL.noClick) {
    SL.noClick = false;
    return;
  }
  const tr = ligneDe(e);
  const id = tr?.dataset['id'];
  if (!tr || !id || !SL.files.has(id)) return;
  $('#listTable')?.focus({ preventScroll: true });
  if (e.shiftKey) {
    const ids = plage(SL.ancre ?? SL.selId ?? id, id);
    SL.multi = e.ctrlKey ? new Set([...SL.multi, ...ids]) : new Set(ids);
    SL.selId = id;
    updateRowStates();
    return;
  }
  if (e.ctrlKey || e.metaKey) {
    if (SL.multi.has(id)) {
      if (SL.multi.size > 1) {
        SL.multi.delete(id);
        if (SL.selId === id) SL.selId = selIds().at(-1) ?? null;
      }
    } else {
      SL.multi.add(id);
      SL.selId = id;
      SL.ancre = id;
    }
    updateRowStates();
    return;
  }
  select(id, false);
  if (e.detail === 1 && cfg['singleClick'] !== false) jouer(SL.files.get(id)!);
}

function doubleClic(e: MouseEvent): void {
  const id = ligneDe(e)?.dataset['id'];
  if (id && cfg['singleClick'] === false && SL.files.has(id)) jouer(SL.files.get(id)!);
}

/** Visible rows less two, at least one (29 px a row when none is built). */
function page(): number {
  const w = $('#listWrap');
  const premier = SL.rowEls.values().next().value as HTMLElement | undefined;
  const h = premier?.getBoundingClientRect().height || (LV.on ? LV.h : 29);
  return Math.max(1, Math.floor((w?.clientHeight ?? 0) / h) - 2);
}

/** Moves the focus to the row at index i; Shift extends from the anchor. */
function aller(i: number, etendre: boolean): void {
  const n = SL.view.length;
  if (n === 0) return;
  const k = Math.max(0, Math.min(n - 1, i));
  const id = SL.view[k]!.id;
  if (etendre) {
    SL.multi = new Set(plage(SL.ancre ?? SL.selId ?? id, id));
    SL.selId = id;
    updateRowStates();
    revealId(id);
  } else select(id);
}

function toutChoisir(): void {
  if (SL.view.length === 0) return;
  SL.multi = new Set(SL.view.map((f) => f.id));
  if (!SL.selId || !SL.multi.has(SL.selId)) SL.selId = SL.view[0]!.id;
  updateRowStates();
}

function inverser(): void {
  const n = new Set(SL.view.filter((f) => !SL.multi.has(f.id)).map((f) => f.id));
  SL.multi = n;
  SL.selId = n.size ? (SL.view.find((f) => n.has(f.id))?.id ?? null) : null;
  updateRowStates();
}

function auHasard(): void {
  if (SL.view.length === 0) return;
  const f = SL.view[Math.floor(Math.random() * SL.view.length)]!;
  select(f.id);
  jouer(f);
}

function voisin(d: number): void {
  const i = indexDe(SL.courant?.id ?? SL.selId);
  const f = SL.view[i < 0 ? 0 : i + d];
  if (!f) return;
  select(f.id);
  jouer(f);
}

/** Re-reads the shown native folder; with `tags` the tag columns are read again too. */
async function relire(tags: boolean): Promise<void> {
  const n = SL.curNode;
  if (!n || !n.native) {
    status(TR('st.noReread'), true);
    return;
  }
  status(TR('st.rereading', { name: nodeName(n) }));
  if (n.loaded) {
    for (const f of n.files) if (f !== SL.courant) SL.files.delete(f.id);
    const anciens = new Map(n.dirs.map((d) => [d.path, d]));
    n.dirs = [];
    n.files = [];
    n.loaded = false;
    await loadNode(n);
    // Sub-folders still there keep their node (and what is unfolded under them);
    // a gone one leaves the tree unless it leads to the loaded track.
    n.dirs = n.dirs.map((d) => {
      const a = anciens.get(d.path);
      if (!a) return d;
      anciens.delete(d.path);
      SL.nodes.delete(d.id);
      return a;
    });
    const courant = SL.courant?.node ?? null;
    for (const a of anciens.values()) {
      let mene = false;
      for (let m = courant; m; m = m.parent) if (m === a) mene = true;
      if (mene) n.dirs.push(a);
      else oublierSousDossier(a);
    }
  }
  if (n.deep) n.deep = null;
  if (tags) {
    // The recursive records are listed again (with no tags read); the folder's own lose theirs.
    for (const f of n.files) delete rec(f).tagsLus;
    TG.tok++;
    TG.enCours = false;
  }
  refreshList();
  status(TR(tags ? 'st.rereadTags' : 'st.reread', { name: nodeName(n) }), true);
}

/** The parent folder of the shown one; above a native root, the folder that holds it. */
async function parent(): Promise<void> {
  const n = SL.curNode;
  if (!n) return;
  if (n.parent) {
    busBibliotheque.emettre('ouvrir', n.parent);
    return;
  }
  if (!n.native || !n.path) return;
  const p = parentChemin(n.path);
  if (p !== n.path) await openPath(p);
}

/** Copied files wait to be pasted (the file operations answer). */
function copiesEnAttente(): boolean {
  const q = { oui: false };
  busBibliotheque.emettre('copiesEnAttente', q);
  return q.oui;
}

/**
 * A pasted text that is an absolute path opens that folder, or the folder of
 * that file with the file selected. False when the text is not taken.
 */
export async function rsCheminColle(texte: string): Promise<boolean> {
  if (!NATIVE) return false;
  const c = cheminColle(texte);
  if (!c) return false;
  if (copiesEnAttente() && !document.activeElement?.closest('#tree')) return false;
  if (!(await openPath(c.dossier))) {
    status(TR('st.notFound', { name: 'fichier' in c ? c.fichier : c.dossier }), true);
    return true;
  }
  if ('fichier' in c) {
    const f = SL.view.find((x) => x.path === c.fichier);
    if (f) select(f.id);
    return true;
  }
  if (cfg['lastPath'] !== c.dossier) {
    reglerCfg('lastPath', c.dossier);
    saveCfg();
  }
  return true;
}

function colle(e: ClipboardEvent): void {
  if (!SL.vAttend) return;
  SL.vAttend = false;
  const texte = e.clipboardData?.getData('text/plain') ?? '';
  void rsCheminColle(texte).then((pris) => {
    if (!pris) busBibliotheque.emettre('coller');
  });
}

/** The list's keys and wheel act: no gesture, menu or dialog is open and the settings do not hold the focus. */
export function actif(): boolean {
  if (SG.gest || menuOuvert()) return false;
  const a = document.activeElement;
  if (dansReglages(a) || a?.closest('[role="dialog"]')) return false;
  return true;
}

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || !actif()) return;
  const champ = dansChamp(e.target);
  const filtre = e.target instanceof HTMLElement && e.target.id === 'filter';
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.altKey && e.code === 'Space') {
    e.preventDefault();
    if (!e.repeat) auHasard();
    return;
  }
  if (filtre) {
    const i = indexDe(SL.selId);
    let j: number | null = null;
    if (e.key === 'PageDown') j = i + page();
    else if (e.key === 'PageUp') j = Math.max(0, i - page());
    else if (ctrl && e.key === 'Home') j = 0;
    else if (ctrl && e.key === 'End') j = SL.view.length - 1;
    else if (e.key === 'Escape' && (e.target as HTMLInputElement).value !== '') {
      e.preventDefault();
      (e.target as HTMLInputElement).value = '';
      SL.filter = '';
      refreshList();
      return;
    }
    if (j === null) return;
    e.preventDefault();
    aller(j, false);
    if (cfg['singleClick'] !== false && SL.selId) jouer(SL.files.get(SL.selId)!);
    return;
  }
  if (champ) return;
  const i = indexDe(SL.selId);
  switch (e.key) {
    case 'ArrowDown':
    case 'ArrowUp':
      if (ctrl || e.altKey) return;
      e.preventDefault();
      aller(i < 0 ? 0 : i + (e.key === 'ArrowDown' ? 1 : -1), e.shiftKey);
      return;
    case 'Home':
    case 'End':
    case 'PageDown':
    case 'PageUp': {
      // Home outside the list is the player's (the loop's start).
      if (e.key === 'Home' && !(e.target instanceof Element && e.target.closest('#listTable'))) return;
      e.preventDefault();
      const j = e.key === 'Home' ? 0 : e.key === 'End' ? SL.view.length - 1 : (i < 0 ? 0 : i) + (e.key === 'PageDown' ? page() : -page());
      aller(j, e.shiftKey);
      // A move, not a widened selection, plays what it reaches when one click plays.
      if (!e.shiftKey && !e.repeat && cfg['singleClick'] !== false && SL.selId && SL.selId !== SL.courant?.id) jouer(SL.files.get(SL.selId)!);
      return;
    }
    case 'Enter':
      if (ctrl || e.altKey || e.repeat) return;
      if (SL.selId && SL.files.has(SL.selId)) {
        e.preventDefault();
        jouer(SL.files.get(SL.selId)!);
      }
      return;
    case 'F5':
      e.preventDefault();
      if (!e.repeat) void relire(ctrl);
      return;
    case 'F3':
      e.preventDefault();
      montrerReglages(false);
      $<HTMLInputElement>('#filter')?.select();
      return;
    case 'Backspace':
      e.preventDefault();
      if (!e.repeat) void parent();
      return;
  }
  if (ctrl && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'a') {
    e.preventDefault();
    toutChoisir();
    return;
  }
  if (ctrl && e.shiftKey && !e.altKey && e.key.toLowerCase() === 'c') {
    e.preventDefault();
    if (!e.repeat) copierChemins();
    return;
  }
  if (e.altKey && e.code === 'NumpadMultiply') {
    e.preventDefault();
    inverser();
    return;
  }
  if (e.altKey && (e.code === 'NumpadAdd' || e.code === 'NumpadSubtract')) {
    e.preventDefault();
    if (!e.repeat) dialogueMotif(e.code === 'NumpadAdd');
    return;
  }
}

function molette(e: WheelEvent): void {
  if (!e.shiftKey || (!e.ctrlKey && !e.altKey) || !actif()) return;
  e.preventDefault();
  const d = (e.deltaY || e.deltaX) > 0 ? 1 : -1;
  if (e.ctrlKey && !e.altKey) voisin(d);
  else if (e.altKey && !e.ctrlKey) auHasard();
}

// ---- context menu --------------------------------------------------------

let ancre: HTMLElement | null = null;

/** An anchor at the pointer for a menu. */
function ancreA(x: number, y: number): HTMLElement {
  ancre ??= document.body.appendChild(Object.assign(document.createElement('div'), { className: 'ancre-menu' }));
  Object.assign(ancre.style, { position: 'fixed', left: `${x}px`, top: `${y}px`, width: '1px', height: '1px', pointerEvents: 'none' });
  return ancre;
}

async function copier(texte: string, message: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(texte);
    status(message, true);
  } catch {
    status(TR('st.clipRefused'), true);
  }
}

/** Copies paths: from the tree, the shown folder's; else the selected files', else the focused file's. */
function copierChemins(): void {
  let chemins: string[];
  if (document.activeElement?.closest('#tree')) chemins = SL.curNode?.path ? [SL.curNode.path] : [];
  else {
    const ids = selIds();
    if (ids.length === 0 && SL.selId) ids.push(SL.selId);
    chemins = ids.map((id) => SL.files.get(id)?.path ?? '').filter(Boolean);
  }
  if (chemins.length > 0) void copier(chemins.join('\n'), TR('st.pathsCopied', { n: chemins.length }));
}

function menuLigne(e: MouseEvent): void {
  const tr = ligneDe(e);
  const id = tr?.dataset['id'];
  if (!tr || !id || !SL.files.has(id)) return;
  e.preventDefault();
  if (!SL.multi.has(id)) select(id, false);
  const ids = selIds();
  const recs = ids.map((x) => SL.files.get(x)!);
  const n = recs.length;
  const items: ItemMenu[] = [
    {
      lab: TR('ctx.play'),
      titre: TR('ctx.play.k'),
      act: () => {
        const f = SL.files.get(SL.selId ?? id);
        if (f) jouer(f);
      },
    },
  ];
  const file = cfParts(recs);
  if (file.length > 0) items.push({ sep: '' }, ...file);
  items.push({ sep: '' }, ...ntParts(recs));
  if (!NATIVE) items.push({ sep: TR('ctx.browserOnly') });
  else {
    items.push({ sep: '' }, ...ldParts(recs));
    const chemins = recs.map((f) => f.path).filter(Boolean);
    items.push(
      { sep: '' },
      { lab: n > 1 ? TR('ctx.copyPaths', { n }) : TR('ctx.copyPath'), act: () => void copier(chemins.join('\n'), TR('st.pathsCopied', { n: chemins.length })) },
      {
        lab: TR('ctx.copyList'),
        act: () => void copier(SL.view.map((f) => f.path).join('\n'), TR('st.pathsCopied', { n: SL.view.length })),
      },
    );
  }
  ldMenu(
    ancreA(e.clientX, e.clientY),
    items,
    'menu-liste',
    e.type === 'contextmenu' && (e.clientX !== 0 || e.clientY !== 0) ? { x: e.clientX, y: e.clientY } : null,
  );
}

// ---- dragging files out --------------------------------------------------

function presse(e: PointerEvent): void {
  if (e.button !== 0 || !NATIVE) return;
  const tr = ligneDe(e);
  const id = tr?.dataset['id'];
  if (!tr || !id) return;
  const x0 = e.clientX;
  const y0 = e.clientY;
  const bouge = (m: PointerEvent) => {
    if (Math.hypot(m.clientX - x0, m.clientY - y0) < 8) return;
    fin();
    const ids = SL.multi.has(id) && SL.multi.size > 1 ? selIds() : [id];
    const chemins = ids.map((x) => SL.files.get(x)?.path).filter((c): c is string => !!c);
    SL.dragOut = true;
    SL.dragOutAt = performance.now();
    SL.dragChemins = chemins;
    SL.dragTouches = null;
    SL.noClick = true;
    busBibliotheque.emettre('glisserSortie', true);
    if (chemins.length > 1) status(TR('st.dragN', { n: chemins.length }), true);
    appel('glisser_fichiers', { chemins }).catch((err: unknown) => {
      finirGlisser();
      status(TR('st.dragErr', { e: texteErreur(err) }), true);
    });
  };
  const fin = () => {
    removeEventListener('pointermove', bouge);
    removeEventListener('pointerup', fin);
  };
  addEventListener('pointermove', bouge);
  addEventListener('pointerup', fin);
}

/** The drag out ends at the first move without a pressed button 200 ms after it started. */
function finGlisser(e: PointerEvent): void {
  if (SL.dragOut && e.buttons === 0 && performance.now() - SL.dragOutAt > 200) finirGlisser();
}

/** The shell says which modifier keys are held during the drag out (bits: 1 Ctrl, 2 Shift). */
export function touchesGlisser(bits: number): void {
  if (!SL.dragOut) return;
  SL.dragTouches = { ctrl: (bits & 1) !== 0, shift: (bits & 2) !== 0 };
  busBibliotheque.emettre('glisserTouches', SL.dragTouches);
}

/** The shell says the drag out ended (the pointer may never have come back); `ici`: dropped on this window. */
export function finirGlisser(ici = false): void {
  if (!SL.dragOut) return;
  SL.dragOut = false;
  SL.dragFinAt = performance.now();
  if (ici) busBibliotheque.emettre('glisserDepose', null);
  setTimeout(() => (SL.noClick = false), 0);
  busBibliotheque.emettre('glisserSortie', false);
}

export function installerSelection(): void {
  const corps = $('#rows');
  const table = $('#listTable');
  if (table) {
    table.tabIndex = 0;
    table.setAttribute('role', 'grid');
    table.setAttribute('aria-multiselectable', 'true');
    // Reached by the keyboard with nothing of the view selected: the current track, else the first row.
    table.addEventListener('focus', () => {
      if (document.documentElement.classList.contains('souris') || indexDe(SL.selId) >= 0 || SL.view.length === 0) return;
      const courant = SL.courant && indexDe(SL.courant.id) >= 0 ? SL.courant.id : SL.view[0]!.id;
      select(courant);
    });
  }
  corps?.addEventListener('click', clic);
  corps?.addEventListener('dblclick', doubleClic);
  corps?.addEventListener('contextmenu', menuLigne);
  corps?.addEventListener('pointerdown', presse);
  document.addEventListener('pointermove', finGlisser);
  document.addEventListener('keydown', touche);
  // Ctrl + V outside text fields: the paste event that follows may carry a path.
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'v' && !dansChamp(e.target)) SL.vAttend = true;
  });
  document.addEventListener('paste', colle);
  $('#listWrap')?.addEventListener('wheel', molette, { passive: false });
  void revealRow;
}

export type { Noeud };
