// The renderer's rules that need no canvas: blend modes, the player's
// automatic quality, the timing and fading of echoes, the copies of a layer,
// its opacity and placement, and the thumbnails' cache.

import type { Calque, Creation } from './creation.ts';
import { typeCalque } from './types_calques.ts';

/** Blend modes: id, label, canvas composite operation. */
export const BLENDS: readonly { id: string; lab: string; op: string }[] = [
  { id: 'normal', lab: 'Normal', op: 'source-over' },
  { id: 'add', lab: 'Lumière (addition)', op: 'lighter' },
  { id: 'screen', lab: 'Écran', op: 'screen' },
  { id: 'multiply', lab: 'Produit', op: 'multiply' },
  { id: 'difference', lab: 'Différence', op: 'difference' },
  { id: 'overlay', lab: 'Incrustation', op: 'overlay' },
  { id: 'lighten', lab: 'Éclaircir', op: 'lighten' },
  { id: 'exclusion', lab: 'Exclusion', op: 'exclusion' },
  { id: 'mask', lab: 'Masque (le dessous ne reste que dans sa forme)', op: 'destination-in' },
  { id: 'cut', lab: 'Découpe (sa forme efface le dessous)', op: 'destination-out' },
];
const OPS = new Map(BLENDS.map((b) => [b.id, b.op]));
/** The composite operation of a blend mode id (normal for an unknown one). */
export const opMelange = (id: unknown): string => (typeof id === 'string' && OPS.get(id)) || 'source-over';

const num = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const clamp = (v: number, a: number, b: number): number => Math.min(b, Math.max(a, v));

// ---- the player's automatic quality ----

export interface Qualite {
  /** Resolution factor: 1, 0.75 or 0.5. */
  q: number;
  /** Frame intervals collected since the last median, ms. */
  iv: number[];
  /** Reference interval, ms (99 before the first median). */
  R: number;
  /** The last median, ms. */
  m: number;
  /** Good medians in a row. */
  bons: number;
  /** Time (ms) before which quality may not rise. */
  bloque: number;
  /** Medians taken. */
  n: number;
}

export const QUALITE_MIN = 0.5;
export const QUALITE_PAS = 0.25;
/** Intervals per median, and the window (ms) of those counted. */
export const QUALITE_LOT = 60;
export const QUALITE_IV_MAX = 100;
/** No rise this long after a drop, ms. */
export const QUALITE_ATTENTE = 20000;

export function cqNew(): Qualite {
  return { q: 1, iv: [], R: 99, m: 0, bons: 0, bloque: 0, n: 0 };
}

/** Back to full quality (the visualisation changed). */
export function cqReset(Q: Qualite): void {
  Object.assign(Q, cqNew());
}

/** Counts one frame interval at `now` ms; true when the quality changed. */
export function cqFrame(Q: Qualite, intervalle: number, now: number): boolean {
  if (!(intervalle >= 0 && intervalle <= QUALITE_IV_MAX)) return false;
  Q.iv.push(intervalle);
  if (Q.iv.length < QUALITE_LOT) return false;
  const s = Q.iv.sort((a, b) => a - b);
  const m = (s[(QUALITE_LOT >> 1) - 1]! + s[QUALITE_LOT >> 1]!) / 2;
  Q.iv = [];
  Q.m = m;
  Q.R = Math.min(17.5, m, Q.R * 1.005);
  Q.n++;
  if (Q.n < 2) return false;
  if (m > 1.4 * Q.R && Q.q > QUALITE_MIN) {
    Q.q = Math.max(QUALITE_MIN, Q.q - QUALITE_PAS);
    Q.bloque = now + QUALITE_ATTENTE;
    Q.bons = 0;
    return true;
  }
  if (m < 1.12 * Q.R) {
    Q.bons++;
    if (Q.bons >= 4 && now >= Q.bloque && Q.q < 1) {
      Q.q = Math.min(1, Q.q + QUALITE_PAS);
      Q.bons = 0;
      return true;
    }
    return false;
  }
  Q.bons = 0;
  return false;
}

// ---- echoes ----

/** Echoes of a layer: their count. */
export const echoNombre = (L: Calque): number => clamp(Math.round(num(L.ecN, 0)), 0, 12);

/** True when a new snapshot is due at `t` s, the last taken at `dernier` (NaN: none). */
export function echoDu(dernier: number, t: number, gap: unknown): boolean {
  if (!Number.isFinite(dernier) || t < dernier) return true;
  return t - dernier >= Math.max(0.02, num(gap, 0.12));
}

/** Opacities of `n` snapshots, newest first: (1 − 0.85 × fade), then its powers by age. */
export function echoOpacites(n: number, fade: unknown): number[] {
  const a = clamp(1 - 0.85 * num(fade, 0.45), 0, 1);
  return Array.from({ length: n }, (_, i) => Math.pow(a, i + 1));
}

// ---- a layer's copies and opacity ----

/** Copies in series (0..64) and kaleidoscope copies (1..24). */
export const copiesSerie = (L: Calque): number => clamp(Math.round(num(L.rep, 0)), 0, 64);
export const copiesKal = (L: Calque): number => clamp(Math.round(num(L.kal, 1)), 1, 24);

/** The layer's opacity at level `lv` (appear with sound, or with calm when negative). */
export function opaciteCalque(L: Calque, lv: number): number {
  const a = clamp(num(L.alpha, 1), 0, 1);
  const ar = num(L.aReact, 0);
  const s = Math.min(1, 1.3 * lv);
  return ar >= 0 ? a * (1 - ar + ar * s) : a * (1 + ar * s);
}

/** Opacities of the copies in series, from the farthest (R) to the layer itself (0); a copy under 0.003 is left out (null). */
export function opacitesSerie(L: Calque, opacite: number): (number | null)[] {
  const R = copiesSerie(L);
  const f = clamp(num(L.repFade, 0.3), 0, 1);
  const sortie: (number | null)[] = [];
  for (let r = R; r >= 0; r--) {
    const a = opacite * Math.pow(1 - f, r);
    sortie.push(a < 0.003 ? null : a);
  }
  return sortie;
}

/** The layer's centre before shake: its offset and its slow drift. */
export function centreCalque(L: Calque, w: number, h: number, t: number): [number, number] {
  const dr = num(L.drift, 0);
  const n = L.id.length;
  return [w / 2 + num(L.ox, 0) * w + Math.sin(0.37 * t + n) * dr * w * 0.2, h / 2 - num(L.oy, 0) * h + Math.cos(0.29 * t + 0.7 * n) * dr * h * 0.2];
}

/** The layer is drawn unchanged: no move, turn, scale, mirror or copy. */
export function sansTransformation(L: Calque, x: number, y: number, w: number, h: number, echelle: number, angle: number): boolean {
  return (
    Math.abs(x - w / 2) < 1e-6 &&
    Math.abs(y - h / 2) < 1e-6 &&
    Math.abs(echelle - 1) < 1e-9 &&
    Math.abs(angle) < 1e-9 &&
    L.flipX !== true &&
    L.flipY !== true &&
    copiesKal(L) === 1 &&
    copiesSerie(L) === 0
  );
}

// ---- which layers are drawn ----

/** The layers drawn, back to front: shown, of a known type, and solo when any shown layer is solo. */
export function calquesDessines(c: Creation): Calque[] {
  const connus = c.layers.filter((L) => typeCalque(L.type) !== null);
  const solo = connus.some((L) => L.solo === true && L.on !== false);
  return connus.filter((L) => L.on !== false && (!solo || L.solo === true)).reverse();
}

// ---- thumbnails ----

export const VIGNETTE_L = 192;
export const VIGNETTE_H = 108;
export const VIGNETTE_IMAGES = 26;
export const VIGNETTE_PAS_MS = 33;
export const VIGNETTE_DEBUT_MS = 4000;
export const VIGNETTES_MAX = 400;
export const VIGNETTES_GARDEES = 300;
/** Longest slice of thumbnail work, and the pause between two, ms. */
export const TRANCHE_MS = 12;
export const ENTRE_TRANCHES_MS = 16;

export const cleModele = (lab: string): string => `tpl:${lab}`;
export const cleType = (id: string): string => `type:${id}`;
/** A creation's key changes with its content's length and its undo position. */
export const cleCreation = (c: Creation, indexHistorique: number): string => `c:${c.id}:${JSON.stringify(c).length}:${indexHistorique}`;

/** Thumbnails by key; at `VIGNETTES_MAX` entries, creations' entries go (the oldest first) until `VIGNETTES_GARDEES` remain. */
export class CacheVignettes {
  readonly m = new Map<string, string>();
  get(cle: string): string | undefined {
    return this.m.get(cle);
  }
  has(cle: string): boolean {
    return this.m.has(cle);
  }
  get size(): number {
    return this.m.size;
  }
  set(cle: string, v: string): void {
    this.m.delete(cle);
    this.m.set(cle, v);
    if (this.m.size < VIGNETTES_MAX) return;
    for (const k of [...this.m.keys()]) {
      if (this.m.size <= VIGNETTES_GARDEES) break;
      if (k.startsWith('c:')) this.m.delete(k);
    }
  }
}

/**
 * Runs `pas` (one step of work; false when nothing is left) while `budget` ms of `horloge`
 * leave room for another step as long as the longest one so far; true when work is left
 * for another slice.
 */
export function tranche(pas: () => boolean, horloge: () => number, budget = TRANCHE_MS): boolean {
  const t0 = horloge();
  let plusLong = 0;
  for (;;) {
    const a = horloge();
    if (!pas()) return false;
    const b = horloge();
    plusLong = Math.max(plusLong, b - a);
    if (b - t0 + plusLong > budget) return true;
  }
}
