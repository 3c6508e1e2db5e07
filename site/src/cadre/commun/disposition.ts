// Arrangement trees of the page's panels, without the DOM: normalisation,
// reading a stored tree, defaults, placement of a panel, drop zones and the
// default split of two neighbours.
//
// A leaf is a panel key; an inner node lays its children side by side (`row`)
// or stacked (`col`), each child taking a share of the length by its weight.
// The playback bar is the one "auto" leaf: its weight is always 0.

export type Axe = 'row' | 'col';
export interface Noeud {
  t: Axe;
  c: Arbre[];
  z: number[];
}
export type Arbre = string | Noeud;
export type Cote = 'left' | 'right' | 'top' | 'bottom';
export type Lieu = Cote | 'swap';

/** The auto leaf. */
export const BAR = 'bar';

/** Minimum width × height of each panel, CSS pixels. */
export const PNL_MIN: Record<string, readonly [number, number]> = {
  viz: [180, 60],
  bar: [0, 0],
  tree: [140, 80],
  list: [240, 110],
  lib: [150, 110],
  prev: [240, 140],
  layers: [220, 100],
  props: [250, 150],
  meta: [210, 120],
};

/** Fraction of the length a panel takes when inserted along an axis. */
export const SHARE: Record<Axe, Record<string, number>> = {
  row: { viz: 0.38, tree: 0.22, list: 0.6, bar: 0.3, lib: 0.17, prev: 0.55, layers: 0.26, props: 0.28, meta: 0.34 },
  col: { viz: 0.33, tree: 0.3, list: 0.6, bar: 0.2, lib: 0.25, prev: 0.6, layers: 0.35, props: 0.6, meta: 0.32 },
};

export function share(axe: Axe, k: string): number {
  return SHARE[axe][k] ?? 0.3;
}

export const isLeaf = (n: Arbre): n is string => typeof n === 'string';

export function leavesOf(n: Arbre): string[] {
  return isLeaf(n) ? [n] : n.c.flatMap(leavesOf);
}

export const axeDe = (cote: Cote): Axe => (cote === 'left' || cote === 'right' ? 'row' : 'col');
const somme = (z: readonly number[]) => z.reduce((a, b) => a + b, 0);

interface Panneaux {
  has(k: string): boolean;
}

/**
 * The normal form of a tree: unknown leaves and malformed nodes dropped, the
 * bar weighted 0, other weights > 0 (1 when missing), same-orientation
 * children flattened into their parent, nodes of one child replaced by it;
 * null when nothing is left.
 */
export function layNorm(n: unknown, P: Panneaux): Arbre | null {
  if (typeof n === 'string') return P.has(n) ? n : null;
  if (typeof n !== 'object' || n === null) return null;
  const o = n as { t?: unknown; c?: unknown; z?: unknown };
  if ((o.t !== 'row' && o.t !== 'col') || !Array.isArray(o.c)) return null;
  const t = o.t;
  const zs = Array.isArray(o.z) ? o.z : [];
  const c: Arbre[] = [];
  const z: number[] = [];
  o.c.forEach((enfant, i) => {
    const m = layNorm(enfant, P);
    if (m === null) return;
    const brut = zs[i];
    const w = m === BAR ? 0 : typeof brut === 'number' && brut > 0 && Number.isFinite(brut) ? brut : 1;
    if (!isLeaf(m) && m.t === t) {
      const s = somme(m.z) || 1;
      m.c.forEach((petit, j) => {
        c.push(petit);
        z.push(petit === BAR ? 0 : (w * (m.z[j] ?? 0)) / s);
      });
    } else {
      c.push(m);
      z.push(w);
    }
  });
  if (c.length === 0) return null;
  if (c.length === 1) return c[0]!;
  return { t, c, z };
}

/** A deep copy through JSON (null when the value does not copy). */
function copie(v: unknown): unknown {
  try {
    return JSON.parse(JSON.stringify(v)) as unknown;
  } catch {
    return null;
  }
}

/**
 * The tree to use for a stored value: the stored one normalised when it is an
 * inner node holding exactly the panels `cles`, else the normalised default.
 */
export function layLire(stocke: unknown, cles: readonly string[], def: () => Arbre): Arbre {
  const P = new Set(cles);
  const m = stocke === null || stocke === undefined ? null : layNorm(copie(stocke), P);
  if (m !== null && !isLeaf(m)) {
    const f = leavesOf(m);
    if (f.length === cles.length && cles.every((k) => f.includes(k))) return m;
  }
  return layNorm(def(), P) ?? def();
}

const borne = (v: number, a: number, b: number) => Math.min(b, Math.max(a, v));

/** What the player's default reads of the settings and the window. */
export interface Anciens {
  dock?: unknown;
  waveHf?: unknown;
  vizWf?: unknown;
  hauteur: number;
}

/** The player's default arrangement, from the old visualisation place and sizes. */
export function layDefault(a: Anciens): Arbre {
  const vh = typeof a.waveHf === 'number' ? borne((a.waveHf * a.hauteur) / Math.max(300, a.hauteur - 230), 0.12, 0.7) : 0.33;
  const vw = typeof a.vizWf === 'number' ? borne(a.vizWf, 0.2, 0.6) : 0.38;
  const m: Noeud = { t: 'row', c: ['tree', 'list'], z: [0.22, 0.78] };
  switch (a.dock) {
    case 'bottom':
      return { t: 'col', c: [m, BAR, 'viz'], z: [1 - vh, 0, vh] };
    case 'left':
      return { t: 'row', c: ['viz', { t: 'col', c: [BAR, m], z: [0, 1] }], z: [vw, 1 - vw] };
    case 'right':
      return { t: 'row', c: [{ t: 'col', c: [BAR, m], z: [0, 1] }, 'viz'], z: [1 - vw, vw] };
    default:
      return { t: 'col', c: ['viz', BAR, m], z: [vh, 0, 1 - vh] };
  }
}

export function layAtelierDefault(): Arbre {
  return {
    t: 'row',
    c: ['lib', { t: 'col', c: ['prev', BAR], z: [1, 0] }, { t: 'col', c: ['layers', 'props'], z: [0.36, 0.64] }],
    z: [0.16, 0.56, 0.28],
  };
}

/** The fixed arrangements of a window 720 pixels wide or less. */
export function layEtroit(atelier: boolean, avecMeta: boolean): Arbre {
  if (atelier) return { t: 'col', c: ['prev', BAR, 'layers', 'props', 'lib'], z: [0.36, 0, 0.18, 0.34, 0.12] };
  const m: Noeud = { t: 'row', c: ['tree', 'list'], z: [0.32, 0.68] };
  return avecMeta ? { t: 'col', c: ['viz', BAR, m, 'meta'], z: [0.26, 0, 0.74, 0.36] } : { t: 'col', c: ['viz', BAR, m], z: [0.26, 0, 0.74] };
}

export const ETROIT_PX = 720;

/**
 * A player's tree (stored or default) that has the four panels of the player
 * but no metadata panel gets it to the right of the list; others unchanged.
 */
export function avecMeta(n: unknown): unknown {
  const P = new Set(['viz', BAR, 'tree', 'list', 'meta']);
  const m = n === null || n === undefined ? null : layNorm(copie(n), P);
  if (m === null || isLeaf(m)) return n;
  const f = leavesOf(m);
  if (f.includes('meta') || !['viz', BAR, 'tree', 'list'].every((k) => f.includes(k))) return n;
  return layPlace(m, 'meta', 'list', 'right', P);
}

/** The node that holds `k` as a direct child, with its index. */
function parentDe(n: Arbre, k: string): { p: Noeud; i: number } | null {
  if (isLeaf(n)) return null;
  const i = n.c.indexOf(k);
  if (i >= 0) return { p: n, i };
  for (const c of n.c) {
    const r = parentDe(c, k);
    if (r) return r;
  }
  return null;
}

function sans(n: Arbre, k: string): Arbre | null {
  if (isLeaf(n)) return n === k ? null : n;
  const c: Arbre[] = [];
  const z: number[] = [];
  n.c.forEach((e, i) => {
    const m = sans(e, k);
    if (m !== null) {
      c.push(m);
      z.push(n.z[i] ?? 1);
    }
  });
  return { t: n.t, c, z };
}

function echanger(n: Arbre, a: string, b: string): Arbre {
  if (isLeaf(n)) return n === a ? b : n === b ? a : n;
  return { t: n.t, c: n.c.map((e) => echanger(e, a, b)), z: [...n.z] };
}

/**
 * A new tree with panel `id` placed against `target` (a panel key or "root"
 * for the window's edge) on `side`, or swapped with `target`.
 */
export function layPlace(n: Arbre, id: string, target: string, side: Lieu, P: Panneaux): Arbre {
  const arbre = layNorm(copie(n), P) ?? n;
  if (id === target) return arbre;
  if (side === 'swap') return layNorm(echanger(arbre, id, target), P) ?? arbre;
  const axe = axeDe(side);
  const first = side === 'left' || side === 'top';

  // Siblings along the side's axis: only the order changes.
  if (target !== 'root') {
    const pi = parentDe(arbre, id);
    const pt = parentDe(arbre, target);
    if (pi && pt && pi.p === pt.p && pi.p.t === axe) {
      const p = pi.p;
      const [w] = p.z.splice(pi.i, 1);
      p.c.splice(pi.i, 1);
      const j = p.c.indexOf(target) + (first ? 0 : 1);
      p.c.splice(j, 0, id);
      p.z.splice(j, 0, w ?? 1);
      return layNorm(arbre, P) ?? arbre;
    }
  }

  const sh = share(axe, id);
  const m = layNorm(sans(arbre, id), P);
  if (m === null) return arbre;
  const agrandi = (z: readonly number[]) => ((somme(z) || 1) * sh) / (1 - sh);
  let r: Arbre;
  if (target === 'root' || isLeaf(m)) {
    if (!isLeaf(m) && m.t === axe) {
      const w = id === BAR ? 0 : agrandi(m.z);
      r = { t: axe, c: first ? [id, ...m.c] : [...m.c, id], z: first ? [w, ...m.z] : [...m.z, w] };
    } else {
      const [wi, wm] = id === BAR ? [0, 1] : m === BAR ? [1, 0] : [sh, 1 - sh];
      r = { t: axe, c: first ? [id, m] : [m, id], z: first ? [wi, wm] : [wm, wi] };
    }
  } else {
    const pt = parentDe(m, target);
    if (!pt) return arbre;
    const { p, i } = pt;
    const tw = p.z[i] ?? 1;
    if (p.t === axe) {
      let wn: number;
      if (id === BAR) wn = 0;
      else if (tw === 0) wn = agrandi(p.z);
      else {
        wn = tw * sh;
        p.z[i] = tw * (1 - sh);
      }
      const j = first ? i : i + 1;
      p.c.splice(j, 0, id);
      p.z.splice(j, 0, wn);
    } else {
      const wi = id === BAR ? 0 : sh;
      const wt = target === BAR ? 0 : 1 - sh;
      const neuf: Noeud = { t: axe, c: first ? [id, target] : [target, id], z: first ? [wi, wt] : [wt, wi] };
      p.c[i] = neuf;
      p.z[i] = tw === 0 ? agrandi(p.z) : tw;
    }
    r = m;
  }
  return layNorm(r, P) ?? arbre;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Zone = { target: string; side: Lieu } | null;

/**
 * The drop zone under the pointer during a panel drag: an edge of the box,
 * the middle of another panel (swap) or its nearest side; null for none;
 * undefined between panels, where the previous zone stays.
 */
export function zoneDepot(x: number, y: number, boite: Rect, panneaux: readonly { k: string; r: Rect }[], tire: string): Zone | undefined {
  const dl = x - boite.left;
  const dr = boite.left + boite.width - x;
  const dt = y - boite.top;
  const db = boite.top + boite.height - y;
  const mn = Math.min(dl, dr, dt, db);
  if (mn < -18) return null;
  if (mn < 26) {
    const side: Cote = mn === dt ? 'top' : mn === db ? 'bottom' : mn === dl ? 'left' : 'right';
    return { target: 'root', side };
  }
  for (const { k, r } of panneaux) {
    if (x < r.left || x > r.left + r.width || y < r.top || y > r.top + r.height) continue;
    if (k === tire) return null;
    const u = r.width > 0 ? (x - r.left) / r.width : 0.5;
    const v = r.height > 0 ? (y - r.top) / r.height : 0.5;
    if (u > 0.3 && u < 0.7 && v > 0.3 && v < 0.7) return { target: k, side: 'swap' };
    const d: [Cote, number][] = [
      ['left', u],
      ['right', 1 - u],
      ['top', v],
      ['bottom', 1 - v],
    ];
    let best = d[0]!;
    for (const e of d) if (e[1] < best[1]) best = e;
    return { target: k, side: best[0] };
  }
  return undefined;
}

/**
 * The default split of two neighbours `a` and `b` (panel keys, or null for a
 * container) whose weights sum to `ws`: the weights of a and b.
 */
export function partageDefaut(axe: Axe, a: string | null, b: string | null, ws: number): [number, number] {
  const ra = a !== null ? share(axe, a) : b !== null ? 1 - share(axe, b) : 0.5;
  return [ws * ra, ws - ws * ra];
}

/** Sum of the absolute changes of left, top, width and height. */
export function ecartRect(a: Rect, b: Rect): number {
  return Math.abs(a.left - b.left) + Math.abs(a.top - b.top) + Math.abs(a.width - b.width) + Math.abs(a.height - b.height);
}

/** Small blocks and their slots. */
export const WG = ['trk', 'ctl', 'vsel', 'vol'] as const;
export const SLOTS = ['l', 'c', 'r', 'head'] as const;
export type Slot = (typeof SLOTS)[number];
export type Placement = Record<Slot, string[]>;

export function widDef(): Placement {
  return { l: ['trk'], c: ['ctl'], r: ['vsel', 'vol'], head: [] };
}

/** A stored placement when its four slots together hold the four blocks exactly once, else null. */
export function widValide(v: unknown): Placement | null {
  if (typeof v !== 'object' || v === null) return null;
  const o = v as Record<string, unknown>;
  const tous: string[] = [];
  for (const s of SLOTS) {
    const l = o[s];
    if (!Array.isArray(l) || !l.every((x) => typeof x === 'string')) return null;
    tous.push(...(l as string[]));
  }
  if (tous.length !== WG.length || !WG.every((k) => tous.includes(k))) return null;
  return { l: [...(o['l'] as string[])], c: [...(o['c'] as string[])], r: [...(o['r'] as string[])], head: [...(o['head'] as string[])] };
}

/** The placement with `k` moved into slot `s` at `idx` (clamped; at the end when absent). */
export function widDeplacer(w: Placement, k: string, s: Slot, idx?: number): Placement {
  const r: Placement = { l: w.l.filter((x) => x !== k), c: w.c.filter((x) => x !== k), r: w.r.filter((x) => x !== k), head: w.head.filter((x) => x !== k) };
  const l = r[s];
  l.splice(idx === undefined ? l.length : borne(idx, 0, l.length), 0, k);
  return r;
}
