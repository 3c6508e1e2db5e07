// The layer list's operations on a creation (solo, paste, duplicate, delete,
// rename, add, reorder), the tags of a row, and the arithmetic of the
// preview's gestures: the points of a hand-drawn stroke, moving a layer by
// dragging, scaling and turning it by the wheel.

import { cvLayer, cvUid, NOM_MAX, TRAIT_NOMBRES_MAX, type Calque, type Creation } from './creation.ts';
import { BLENDS } from './rendu_regles.ts';
import { typeCalque } from './types_calques.ts';

/** The band labels (French, translated through the label table). */
export const BANDES_LAB: Readonly<Record<string, string>> = {
  all: 'Tout',
  sub: 'Sub-basses',
  bass: 'Graves',
  mid: 'Médiums',
  voice: 'Voix',
  high: 'Aigus',
  air: 'Air',
};

const copie = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
const nombre = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const arrondi = (v: number, dec: number): number => {
  const k = 10 ** dec;
  return Math.round(v * k) / k + 0;
};

// ---- a row's name and tags ----

/** The layer's name: the user's, else its type's label (through `tl`). */
export function nomCalque(L: Calque, tl: (lab: string) => string = (x) => x): string {
  const n = typeof L['name'] === 'string' ? L['name'].trim() : '';
  return n || tl(typeCalque(L.type)?.lab ?? L.type);
}

/**
 * The row's tags: the band (types with a band), "×" + kaleidoscope copies above 1,
 * the blend's label up to its parenthesis when not normal, copies in series,
 * echoes, "animé" when a setting is animated. Labels pass through `tl`.
 */
export function tagsCalque(L: Calque, tl: (lab: string) => string = (x) => x): string[] {
  const d = typeCalque(L.type);
  const tags: string[] = [];
  const bande = typeof L['band'] === 'string' ? BANDES_LAB[L['band']] : undefined;
  if (d && !d.noBand && bande) tags.push(tl(bande));
  const kal = Math.round(nombre(L['kal'], 1));
  if (kal > 1) tags.push(`×${kal}`);
  const blend = BLENDS.find((b) => b.id === L['blend']);
  if (blend && blend.id !== 'normal') tags.push(tl(blend.lab).split('(')[0]!.trim());
  const rep = Math.round(nombre(L['rep'], 0));
  if (rep > 0) tags.push(`${tl('série')} ×${rep}`);
  const ec = Math.round(nombre(L['ecN'], 0));
  if (ec > 0) tags.push(`${tl('échos')} ×${ec}`);
  if (L.mods && Object.keys(L.mods).length > 0) tags.push(tl('animé'));
  return tags;
}

/** Hidden in the picture: off, or another layer is solo while this one is not. */
export function calqueCache(c: Creation, L: Calque): boolean {
  if (L['on'] === false) return true;
  return !L['solo'] && c.layers.some((x) => x !== L && x['solo'] === true);
}

// ---- operations ----

/** Solo toggles on `id` and goes off on every other layer; the layer is shown. Whether it is solo now. */
export function basculerSolo(c: Creation, id: string): boolean | null {
  const L = c.layers.find((x) => x.id === id);
  if (!L) return null;
  const solo = L['solo'] !== true;
  for (const x of c.layers) x['solo'] = false;
  L['solo'] = solo;
  L['on'] = true;
  return solo;
}

/** A copy of a layer with a new id and solo off. */
export function copieCalque(L: Calque): Calque {
  return { ...copie(L), id: `l${cvUid()}`, solo: false };
}

/** Where a pasted layer goes: just in front of the selected layer, at the very front with the background selected. */
export function indexCollage(c: Creation, sel: string): number {
  const i = c.layers.findIndex((l) => l.id === sel);
  return i < 0 ? 0 : i;
}

/** Pastes a copy of `clip` in front of the selection; the new layer. */
export function collerCalque(c: Creation, clip: Calque, sel: string): Calque {
  const L = copieCalque(clip);
  c.layers.splice(indexCollage(c, sel), 0, L);
  return L;
}

/** Duplicates layer `id` just in front of itself; the copy, or null. */
export function dupliquerCalque(c: Creation, id: string): Calque | null {
  const i = c.layers.findIndex((l) => l.id === id);
  if (i < 0) return null;
  const L = copieCalque(c.layers[i]!);
  c.layers.splice(i, 0, L);
  return L;
}

/** Removes layer `id`; the removed layer, or null. */
export function supprimerCalque(c: Creation, id: string): Calque | null {
  const i = c.layers.findIndex((l) => l.id === id);
  return i < 0 ? null : c.layers.splice(i, 1)[0]!;
}

/** A new layer of `type` with default settings, just in front of `avant` (at the front without it). */
export function ajouterCalque(c: Creation, type: string, avant?: string | null): Calque {
  const L = cvLayer(type);
  const i = avant ? c.layers.findIndex((l) => l.id === avant) : -1;
  c.layers.splice(Math.max(0, i), 0, L);
  return L;
}

/** Renames a layer: a name left empty or equal to its type's label (`labelType`, as shown) clears the user name. */
export function renommerCalque(L: Calque, texte: string, labelType: string): void {
  const n = texte.slice(0, NOM_MAX).trim();
  L['name'] = n === '' || n === labelType ? '' : n;
}

/** Moves the layer at `de` to index `vers` (an index among the other layers); whether the order changed. */
export function deplacerCalque(c: Creation, de: number, vers: number): boolean {
  if (de < 0 || de >= c.layers.length) return false;
  const [L] = c.layers.splice(de, 1) as [Calque];
  const j = Math.max(0, Math.min(c.layers.length, vers));
  c.layers.splice(j, 0, L);
  return j !== de;
}

/** The reorder's target: the count of the other rows whose vertical middle lies above `y`. */
export function cibleOrdre(milieux: readonly number[], y: number): number {
  let n = 0;
  for (const m of milieux) if (m < y) n++;
  return n;
}

/** Auto-scroll speed near an edge, px/s: 150 + 1,050 × depth into the 44 px band (capped at 1); 0 outside. */
export const BANDE_DEFILEMENT = 44;
export function vitesseDefilement(distanceBord: number): number {
  if (distanceBord >= BANDE_DEFILEMENT) return 0;
  const p = Math.min(1, Math.max(0, (BANDE_DEFILEMENT - distanceBord) / BANDE_DEFILEMENT));
  return 150 + 1050 * p;
}

// ---- drawing strokes ----

/** Shortest distance between two recorded points, canvas px. */
export const ECART_POINTS = 2.5;

/**
 * A point of a stroke: canvas position (X, Y) on a w × h canvas, relative to the layer's
 * anchor (x, y: fractions of the width and of the height from the bottom), in units of
 * the smaller side, 4 decimals.
 */
export function pointTrait(X: number, Y: number, w: number, h: number, x: number, y: number): [number, number] {
  const m = Math.max(1, Math.min(w, h));
  return [arrondi((X - w * x) / m, 4), arrondi((Y - h * (1 - y)) / m, 4)];
}

/** A stroke being drawn: its numbers and the canvas position of its last point. */
export interface TraitEnCours {
  pts: number[];
  X: number;
  Y: number;
}

export function debutTrait(X: number, Y: number, w: number, h: number, x: number, y: number): TraitEnCours {
  return { pts: pointTrait(X, Y, w, h, x, y), X, Y };
}

/** Appends the point when it lies 2.5 px or more from the last one and the stroke holds fewer than 8,000 numbers. */
export function prolongerTrait(t: TraitEnCours, X: number, Y: number, w: number, h: number, x: number, y: number): boolean {
  if (t.pts.length >= TRAIT_NOMBRES_MAX || Math.hypot(X - t.X, Y - t.Y) < ECART_POINTS) return false;
  t.pts.push(...pointTrait(X, Y, w, h, x, y));
  t.X = X;
  t.Y = Y;
  return true;
}

/** The finished stroke: a single point gets a second one 0.001 to the right, so that it draws as a dot. */
export function finTrait(t: TraitEnCours): number[] {
  const p = t.pts.slice(0, TRAIT_NOMBRES_MAX);
  if (p.length === 2) p.push(arrondi(p[0]! + 0.001, 4), p[1]!);
  return p;
}

/** The heart of the drawing type's thumbnail: 65 points round the circle, 3 decimals. */
export function traitCoeur(): number[] {
  const p: number[] = [];
  for (let k = 0; k <= 64; k++) {
    const t = (k / 64) * 2 * Math.PI;
    p.push(arrondi(0.3 * Math.sin(t) ** 3, 3), arrondi((-0.3 * (13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t))) / 16, 3));
  }
  return p;
}

// ---- moving, scaling and turning on the preview ----

/** Travel before a move starts, px. */
export const SEUIL_DEPLACEMENT = 3;

/**
 * The offsets after a travel of (dx, dy) px on a w × h preview from (ox0, oy0): right and
 * up are positive; Shift keeps only the axis of the larger travel; Ctrl rounds to 0.05; 3 decimals.
 */
export function decalageDeplace(
  ox0: number,
  oy0: number,
  dx: number,
  dy: number,
  w: number,
  h: number,
  shift: boolean,
  ctrl: boolean,
): { ox: number; oy: number } {
  let ox = ox0 + dx / Math.max(1, w);
  let oy = oy0 - dy / Math.max(1, h);
  if (shift) {
    if (Math.abs(dx) >= Math.abs(dy)) oy = oy0;
    else ox = ox0;
  }
  if (ctrl) {
    ox = Math.round(ox / 0.05) * 0.05;
    oy = Math.round(oy / 0.05) * 0.05;
  }
  return { ox: arrondi(ox, 3), oy: arrondi(oy, 3) };
}

export const ECHELLE_MIN = 0.01;
export const ECHELLE_MAX = 30;

/** The scale after `n` wheel notches (positive: up): × 1.06 per notch, within 0.01..30, 3 decimals. */
export function echelleMolette(scale: number, n: number): number {
  const s = nombre(scale, 1) * 1.06 ** n;
  return arrondi(Math.min(ECHELLE_MAX, Math.max(ECHELLE_MIN, s)), 3);
}

/** The angle after `n` notches with Shift: 5° more per notch down, 5° less per notch up. */
export function angleMolette(angle: number, n: number): number {
  return arrondi(nombre(angle, 0) - 5 * n, 3);
}
