// The settings panel's rules that need no document: the preview formats and
// the preview's box, the sections' fold state, and which type settings show
// for the values a layer holds.

import { BLENDS } from './rendu_regles.ts';
import type { Calque } from './creation.ts';
import type { TypeCalque } from './types_calques.ts';

/** A choice's options: value and French label (translated through the label table). */
export type OptionsChoix = readonly (readonly [valeur: string, lab: string])[];

// ---- formats ----

/** The preview formats: key, French label, width ÷ height (0: the whole area; null: the player's band). */
export const FMTS: readonly { k: string; lab: string; r: number | null }[] = [
  { k: 'free', lab: 'Libre (toute la place)', r: 0 },
  { k: '169', lab: 'Écran large 16:9 (plein écran, stream)', r: 16 / 9 },
  { k: 'player', lab: 'Comme dans le lecteur (bande)', r: null },
  { k: '11', lab: 'Carré 1:1', r: 1 },
  { k: '916', lab: 'Vertical 9:16 (téléphone)', r: 9 / 16 },
];

/** The player format's ratio before the player's band was ever measured. */
export const RATIO_LECTEUR_DEFAUT = 5;

/** A stored format key, or "free" for anything else. */
export const lireFormat = (v: unknown): string => (typeof v === 'string' && FMTS.some((f) => f.k === v) ? v : 'free');

/** The width ÷ height of format `k` (`lecteur`: the player band's measured ratio, if any); null fills the area. */
export function fmtRatio(k: string, lecteur: number | null): number | null {
  const f = FMTS.find((x) => x.k === k);
  if (!f || f.r === 0) return null;
  if (f.r === null) return lecteur !== null && Number.isFinite(lecteur) && lecteur > 0 ? lecteur : RATIO_LECTEUR_DEFAUT;
  return f.r;
}

/** The preview canvas's place in its area (CSS px), its pixels and the pixel ratio. */
export interface BoiteApercu {
  x: number;
  y: number;
  w: number;
  h: number;
  pw: number;
  ph: number;
  dpr: number;
}

/**
 * The preview's box in an area of `aw` × `ah` CSS px: with a ratio, the largest box of
 * that ratio inside the area, centred; without one, the whole area. The pixel ratio is
 * the device's, at most 1.5; the pixels are the box × that ratio, rounded, at least 1.
 */
export function studioResize(aw: number, ah: number, ratio: number | null, dprAppareil: number): BoiteApercu {
  const dpr = Math.min(dprAppareil > 0 && Number.isFinite(dprAppareil) ? dprAppareil : 1, 1.5);
  const W = Math.max(0, aw);
  const H = Math.max(0, ah);
  let w = W;
  let h = H;
  if (ratio !== null && ratio > 0 && W > 0 && H > 0) {
    if (W / H > ratio) w = H * ratio;
    else h = W / ratio;
  }
  return { x: (W - w) / 2, y: (H - h) / 2, w, h, pw: Math.max(1, Math.round(w * dpr)), ph: Math.max(1, Math.round(h * dpr)), dpr };
}

// ---- choices ----

export const CHOIX_BAND: OptionsChoix = [
  ['all', 'Tout'],
  ['sub', 'Sub-basses'],
  ['bass', 'Graves'],
  ['mid', 'Médiums'],
  ['voice', 'Voix'],
  ['high', 'Aigus'],
  ['air', 'Air'],
];

export const CHOIX_FOND: OptionsChoix = [
  ['grad', 'Dégradé vertical'],
  ['h', 'Dégradé horizontal'],
  ['radial', 'Dégradé rond'],
  ['conic', 'Dégradé qui tourne'],
  ['solid', 'Uni'],
  ['image', 'Une image'],
];

export const CHOIX_CADRAGE: OptionsChoix = [
  ['fit', 'Telle quelle'],
  ['crop', 'Comme en plein écran (recadrée)'],
];

export const CHOIX_SYMETRIE: OptionsChoix = [
  ['none', 'Aucune'],
  ['lr', 'Gauche → droite'],
  ['rl', 'Droite → gauche'],
  ['tb', 'Haut → bas'],
  ['quad', 'Quatre coins'],
];

export const CHOIX_COUPS: OptionsChoix = [
  ['kick', 'La grosse caisse'],
  ['snare', 'La caisse claire'],
  ['hat', 'Les charlestons'],
  ['att', 'Toutes les attaques'],
];

export const CHOIX_COULEURS: OptionsChoix = [
  ['grad', 'Dégradé'],
  ['one', 'Une seule'],
  ['rainbow', 'Arc-en-ciel'],
];

export const CHOIX_MELANGE: OptionsChoix = BLENDS.map((b) => [b.id, b.lab] as const);

/** A choice of at most this many options is a row of toggle buttons; more, a drop-down. */
export const CHOIX_RANGEE_MAX = 3;

// ---- sections ----

/** The sections' keys: the background and effects, then a layer's (its shape folds per type). */
export const SECTIONS_FOND = ['bg', 'trail', 'cam', 'fin'] as const;
export const cleForme = (type: string): string => `shape:${type}`;

/** The stored fold state, kept to its boolean entries. */
export function lirePlis(v: unknown): Record<string, boolean> {
  const r: Record<string, boolean> = {};
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return r;
  for (const [k, x] of Object.entries(v as Record<string, unknown>)) if (typeof x === 'boolean') r[k] = x;
  return r;
}

const nombre = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/**
 * Whether section `cle` is folded: as stored when it was; else unfolded, except the
 * copies (folded unless the layer has copies) and the echoes (folded unless it has echoes).
 */
export function sectionPliee(plis: Readonly<Record<string, boolean>>, cle: string, L: Calque | null): boolean {
  if (Object.hasOwn(plis, cle)) return plis[cle] === true;
  if (cle === 'rep') return !(nombre(L?.['rep']) > 0);
  if (cle === 'echo') return !(nombre(L?.['ecN']) > 0);
  return false;
}

// ---- conditions ----

/** Whether type setting `cle` shows for layer `L`: without a condition, always; else when the named setting holds one of the values. */
export function reglageVisible(d: TypeCalque, cle: string, L: Readonly<Record<string, unknown>>): boolean {
  const w = d.when && Object.hasOwn(d.when, cle) ? d.when[cle] : undefined;
  if (!w) return true;
  const [autre, valeurs] = w;
  const v = Object.hasOwn(L, autre) ? L[autre] : d.def[autre];
  return valeurs.includes(v);
}

/** The settings of a type on which some condition depends (changing one rebuilds the panel). */
export function clesConditions(d: TypeCalque): ReadonlySet<string> {
  return new Set(Object.values(d.when ?? {}).map((w) => w[0]));
}
