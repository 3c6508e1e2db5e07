// Arithmetic of the gutters and of the stepped sizes, without the DOM: how a
// gutter offset is shared among the elements on each side, the bar's zoom
// table, the step rule of every stepped zoom and the bar's row layout.

/** One element on a side of a gutter, nearest first; sizes along the axis in pixels. */
export interface Element {
  /** How far it may shrink (≤ 0). */
  lo: number;
  /** How far it may grow (Infinity for a resizable panel). */
  hi: number;
  /** A title band in front of it, taking its share first. */
  bande?: { lo: number; hi: number };
}

export interface Partage {
  bande: number;
  el: number;
}

export interface Distribution {
  /** The offset after the sides' limits. */
  D: number;
  up: Partage[];
  dn: Partage[];
}

const borne = (v: number, a: number, b: number) => Math.min(b, Math.max(a, v));

function room(els: readonly Element[], sens: 1 | -1): number {
  let r = 0;
  for (const e of els) r += sens > 0 ? e.hi + (e.bande?.hi ?? 0) : e.lo + (e.bande?.lo ?? 0);
  return r;
}

function repartir(els: readonly Element[], v: number): Partage[] {
  let reste = v;
  return els.map((e) => {
    const bande = e.bande ? borne(reste, e.bande.lo, e.bande.hi) : 0;
    reste -= bande;
    const part = borne(reste, e.lo, e.hi);
    reste -= part;
    return { bande: bande + 0, el: part + 0 }; // + 0: no -0
  });
}

/**
 * Shares a gutter offset D (positive: right or down) between the side before
 * the gutter (`up`, which gets +D) and the side after it (`dn`, −D), each from
 * the nearest element outwards, like partitions pushed along.
 */
export function distribuer(D: number, up: readonly Element[], dn: readonly Element[]): Distribution {
  let d = D;
  if (d > 0) d = Math.min(d, room(up, 1), -room(dn, -1));
  else if (d < 0) d = Math.max(d, room(up, -1), -room(dn, 1));
  if (d === 0) d = 0; // no -0
  return { D: d, up: repartir(up, d), dn: repartir(dn, -d) };
}

/** Bar zoom bounds and its measured table: 29 steps of 5 %, 100 % included. */
export const BZ_MIN = 0.6;
export const BZ_MAX = 2;
export const ZOOMS_BARRE: readonly number[] = Array.from({ length: 29 }, (_, i) => BZ_MIN + (1.4 * i) / 28);

/** A stored bar zoom: a number in [.6, 2], else 1. */
export function barZoomLu(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) && v >= BZ_MIN && v <= BZ_MAX ? v : 1;
}

/** Zoom kept for storage: 1 within .005 of 1, else three decimals. */
export function arrondiZoom(z: number): number {
  return Math.abs(z - 1) <= 0.005 ? 1 : Math.round(z * 1000) / 1000;
}

export interface Mesure {
  z: number;
  px: number;
}

/** While dragging: the largest zoom whose size is ≤ T + .5 (the smallest when none). */
export function zoomSousTaille(table: readonly Mesure[], T: number): Mesure {
  let r: Mesure | undefined;
  for (const m of table) if (m.px <= T + 0.5 && (!r || m.z > r.z)) r = m;
  return r ?? table.reduce((a, b) => (b.z < a.z ? b : a));
}

/** On release: the zoom whose size is nearest to T (the first in ascending zoom on a tie). */
export function zoomPlusProche(table: readonly Mesure[], T: number): Mesure {
  const tri = [...table].sort((a, b) => a.z - b.z);
  let r = tri[0]!;
  for (const m of tri) if (Math.abs(m.px - T) < Math.abs(r.px - T)) r = m;
  return r;
}

/** Keyboard on a bar gutter: the next zoom in direction `sens` whose size differs by more than 2 px, or null. */
export function zoomSuivant(table: readonly Mesure[], z: number, px: number, sens: 1 | -1): Mesure | null {
  const tri = [...table].sort((a, b) => (a.z - b.z) * sens);
  for (const m of tri) if ((m.z - z) * sens > 1e-6 && Math.abs(m.px - px) > 2) return m;
  return null;
}

/** Step tables of the stepped sizes. */
export const TS_STEPS = [0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;
export const NP_STEPS = [0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4] as const;
export const LZ_STEPS = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;

/**
 * One step of a stepped size from value v: up (d > 0), down (d < 0) or back
 * to 1 (d = 0). A value between two steps goes to the step above or below it.
 */
export function pas(steps: readonly number[], v: number, d: number): number {
  if (d === 0) return 1;
  let i = steps.findIndex((s) => s >= v - 0.001);
  if (i < 0) i = steps.length - 1;
  const j = d > 0 ? (steps[i]! > v + 0.001 ? i : i + 1) : i - 1;
  return steps[borne(j, 0, steps.length - 1)]!;
}

/** A stored stepped value clamped to its bounds (the default when not a number). */
export function lireBorne(v: unknown, a: number, b: number, d = 1): number {
  return typeof v === 'number' && Number.isFinite(v) ? borne(v, a, b) : d;
}

/** Wheel notches of a wheel delta: a line-mode wheel or 50 units and more is one notch. */
export function crans(deltaY: number, modeLigne: boolean, reste: number): { n: number; reste: number } {
  if (modeLigne || Math.abs(deltaY) >= 50) return { n: -Math.sign(deltaY), reste: 0 };
  const r = reste + deltaY;
  const n = Math.trunc(r / 50);
  return { n: -n, reste: r - n * 50 };
}

/** Row layouts of the horizontal playback bar. */
export type Rangs = 'col' | 'trois' | 'un' | 'serre' | 'deux';

/**
 * The bar's row layout: one column for a vertical bar, three rows under 580
 * unzoomed pixels, else the first of one row, one tightened row and two rows
 * that fits (two rows when none does).
 */
export function barRangs(vertical: boolean, largeur: number, tient: (r: 'un' | 'serre') => boolean): Rangs {
  if (vertical) return 'col';
  if (largeur < 580) return 'trois';
  if (tient('un')) return 'un';
  if (tient('serre')) return 'serre';
  return 'deux';
}

/** A box overflows when its content is wider than it by more than one pixel. */
export const deborde = (contenu: number, boite: number): boolean => contenu > boite + 1;

/** Stays of the message bubble, ms. */
export function dureeBulle(texte: string, timed: boolean): number {
  return timed ? Math.min(10000, Math.max(3500, 1800 + 55 * texte.length)) : 15000;
}
