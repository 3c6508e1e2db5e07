// The library's model and state: files and folder nodes, their registration,
// and the one record of the library's state.

import { extension } from '../cadre/commun/index.ts';
import type { Touches } from './commun/depot.ts';

/** A file of the list. */
export interface Fichier {
  id: string;
  name: string;
  ext: string;
  size: number | null;
  path: string;
  file: File | null;
  handle: unknown;
  node: Noeud | null;
  sub: string | null;
  duration: number | null;
  info: unknown;
  channels: number | null;
}

/** A folder of the tree. */
export interface Noeud {
  id: string;
  name: string;
  parent: Noeud | null;
  dirs: Noeud[];
  files: Fichier[];
  open: boolean;
  count: number;
  path: string;
  native: boolean;
  kind: 'fav' | 'quick' | 'drive' | 'other' | null;
  loaded: boolean;
  loading: Promise<void> | null;
  error: string | null;
  deep: Fichier[] | null;
  deepLoading: Promise<void> | null;
}

/**
 * The library's state. Only the library writes it; the other areas read it
 * through the face (`bib`, read only) and change it through the library's functions.
 */
export const SL = {
  roots: [] as Noeud[],
  nodes: new Map<string, Noeud>(),
  files: new Map<string, Fichier>(),
  /** The open folder. */
  curNode: null as Noeud | null,
  /** The rows of the list, in order. */
  view: [] as Fichier[],
  rowEls: new Map<string, HTMLTableRowElement>(),
  sort: { key: 'name', dir: 1 },
  filter: '',
  selId: null as string | null,
  /** The roots answer has arrived: an empty tree may say that there is no folder. */
  racinesLues: false,
  multi: new Set<string>(),
  ancre: null as string | null,
  /** Already-played keys (playback marks them through `noterJoue`). */
  joues: new Set<string>(),
  lfTout: [] as Fichier[],
  durCs: false,
  durMax: 0,
  dragOut: false,
  /** The paths of the files being dragged out of the list. */
  dragChemins: [] as string[],
  dragOutAt: 0,
  /** When the shell last said the drag out ended (0: never, or its drop was handled). */
  dragFinAt: 0,
  /** The modifier keys held during the drag out, as the shell reads them (null before it tells). */
  dragTouches: null as Touches | null,
  noClick: false,
  treeAct: null as string | null,
  /** Ctrl + V was pressed outside a text field; the paste event that follows clears it. */
  vAttend: false,
  /** The file playback holds as current and whether it sounds, as the list marks them (playback tells them through `marquerCourant`). */
  courant: null as Fichier | null,
  enLecture: false,
  /** The hearts view, when shown: the records it lists instead of the open folder's. */
  vueCoeurs: null as (() => Fichier[]) | null,
  /** Exact paths whose rows are hidden while their deletion waits. */
  qCorb: new Set<string>(),
};

/**
 * The drop of the drag out may reach the page just after the shell said the drag ended (the
 * two come by different ways): a drop within this time of the end is still that drag's.
 */
const DEPOT_APRES_FIN_MS = 1500;
export const glisserEnCoursOuLache = (): boolean => SL.dragOut || (SL.dragFinAt > 0 && performance.now() - SL.dragFinAt < DEPOT_APRES_FIN_MS);

/** Playback says which file is current and whether it sounds; the list redraws its marks when asked. */
export function marquerCourant(f: Fichier | null, enLecture: boolean): void {
  SL.courant = f;
  SL.enLecture = enLecture;
}

/** Adds or removes an already-played mark; true when the set changed. */
export function noterJoue(cle: string, joue: boolean): boolean {
  if (joue === SL.joues.has(cle)) return false;
  if (joue) SL.joues.add(cle);
  else SL.joues.delete(cle);
  return true;
}

let noeuds = 0;
let fichiers = 0;

/** A new folder node "d<n>", registered and appended to its parent's folders. */
export function newNode(name: string, parent: Noeud | null): Noeud {
  const n: Noeud = {
    id: `d${++noeuds}`,
    name,
    parent,
    dirs: [],
    files: [],
    open: false,
    count: 0,
    path: '',
    native: false,
    kind: null,
    loaded: false,
    loading: null,
    error: null,
    deep: null,
    deepLoading: null,
  };
  SL.nodes.set(n.id, n);
  parent?.dirs.push(n);
  return n;
}

/** A file record "f<n>" from a listing entry, registered in SL.files. */
export function recNative(e: { name: string; path: string; size?: number; sub?: string }, node: Noeud, sub: string | null): Fichier {
  const f: Fichier = {
    id: `f${++fichiers}`,
    name: e.name,
    ext: extension(e.name),
    size: typeof e.size === 'number' ? e.size : null,
    path: e.path,
    file: null,
    handle: null,
    node,
    sub,
    duration: null,
    info: null,
    channels: null,
  };
  SL.files.set(f.id, f);
  return f;
}

/** A file record "f<n>" that no listed folder holds (a loved file elsewhere), registered in SL.files. */
export function recLibre(name: string, path: string, size: number | null, sub: string | null): Fichier {
  const f: Fichier = {
    id: `f${++fichiers}`,
    name,
    ext: extension(name),
    size,
    path,
    file: null,
    handle: null,
    node: null,
    sub,
    duration: null,
    info: null,
    channels: null,
  };
  SL.files.set(f.id, f);
  return f;
}

/** Removes a node and everything under it from the maps. */
export function oublierNoeud(n: Noeud): void {
  for (const d of n.dirs) oublierNoeud(d);
  for (const f of n.files) SL.files.delete(f.id);
  for (const f of n.deep ?? []) SL.files.delete(f.id);
  SL.nodes.delete(n.id);
}
