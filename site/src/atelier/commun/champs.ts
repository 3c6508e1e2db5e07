// The arithmetic of the value fields, without the document: shown and stored
// units, the shown text, the fill bar, the steps of the keyboard, wheel and
// drag, typed values, and the colour field's code.

import { hexLire } from '../../cadre/commun/index.ts';
import { calc } from './calc.ts';
import type { Bornes } from './types_calques.ts';
import type { Unite } from './modulations.ts';

/** What the arithmetic needs of a field. */
export interface MesureChamp {
  min: number;
  max: number;
  step: number;
  u?: Unite | undefined;
  /** Bounds of typed and dragged values; without them, none beyond the range's own use. */
  hard?: Bornes | undefined;
}

/** Shown value per stored value: 100 for "%", else 1. */
export const facteur = (u: Unite | undefined): number => (u === '%' ? 100 : 1);

/**
 * Decimals shown: 0 when a step is at least 1 shown unit, 1 from 0.1, 2 from
 * 0.01, else 3; more (3 at most) when the step itself needs them, so that a
 * step of 0.25 shows 0,25 and not 0,3.
 */
export function decimales(step: number, u: Unite | undefined): number {
  const p = step * facteur(u);
  const d = p >= 1 ? 0 : p >= 0.1 ? 1 : p >= 0.01 ? 2 : 3;
  let pas = d;
  while (pas < 3 && Math.abs(Number(p.toFixed(pas)) - p) > 1e-9) pas++;
  return pas;
}

/** The shown number without its unit, with the interface's decimal separator; never "−0". */
export function nombreAffiche(v: number, step: number, u: Unite | undefined, dec: string): string {
  const d = decimales(step, u);
  let s = (v * facteur(u)).toFixed(d);
  if (/^-0(\.0*)?$/.test(s)) s = s.slice(1);
  return dec === '.' ? s : s.replace('.', dec);
}

/** The unit after a shown number: " %", "°" directly, a space and the unit otherwise, nothing without a unit. */
export function suffixeUnite(u: Unite | undefined): string {
  if (!u) return '';
  return u === '°' ? '°' : ` ${u}`;
}

/** The field's text: the shown number and its unit. */
export const texteValeur = (v: number, step: number, u: Unite | undefined, dec: string): string => nombreAffiche(v, step, u, dec) + suffixeUnite(u);

/** The fill bar, as fractions of the field's width: from the zero point when the range straddles 0, else from the left. */
export function barre(v: number, min: number, max: number): { de: number; a: number } {
  const place = (x: number) => (max > min ? Math.min(1, Math.max(0, (x - min) / (max - min))) : 0);
  const p = place(v);
  if (min < 0 && max > 0) {
    const z = place(0);
    return { de: Math.min(z, p), a: Math.max(z, p) };
  }
  return { de: 0, a: p };
}

/** A value outside the range (typed or animated values may be). */
export const horsPlage = (v: number, min: number, max: number): boolean => v < min || v > max;

/** Round to a step's grid, to 6 decimals. */
export function arrondiPas(v: number, pas: number): number {
  const r = pas > 0 ? Math.round(v / pas) * pas : v;
  return Number(r.toFixed(6));
}

/** Within the hard limits when the field has them. */
export const dansDures = (v: number, hard: Bornes | undefined): number => (hard ? Math.min(hard[1], Math.max(hard[0], v)) : v);

/** The snap step (Ctrl): 15 for angles, 0.05 for "%", a twentieth of the range otherwise (whole or one significant digit). */
export function pasAimant(c: MesureChamp): number {
  if (c.u === '°' || c.u === '°/s') return 15;
  if (c.u === '%') return 0.05;
  const etendue = c.max - c.min;
  if (c.step >= 1) return Math.max(1, Math.round(etendue / 20));
  const brut = etendue / 20;
  if (!(brut > 0)) return c.step;
  return Number(brut.toPrecision(1));
}

export interface Touches {
  shift: boolean;
  /** Ctrl or Cmd. */
  ctrl: boolean;
}

/** One step of the arrows and of a wheel notch: Shift the step; Ctrl the snap step; else the step, × 5 under 1. */
export function pasClavier(c: MesureChamp, t: Touches): number {
  if (t.shift) return c.step;
  if (t.ctrl) return pasAimant(c);
  return c.step < 1 ? c.step * 5 : c.step;
}

/** The value after n keyboard or wheel steps (positive: up), kept as a drag keeps it. */
export function valeurPas(c: MesureChamp, v: number, n: number, t: Touches): number {
  const lo = Math.min(c.min, v);
  const hi = Math.max(c.max, v);
  const brut = Math.min(hi, Math.max(lo, v + n * pasClavier(c, t)));
  return dansDures(Number(brut.toFixed(6)), c.hard);
}

/** Pixels the pointer moves before a press becomes a drag. */
export const SEUIL_GLISSER = 3;

/**
 * The value of a drag: `dx` pixels from a start value, the whole range over the
 * field's width (at least 60 px), a tenth of it with Shift; kept between the
 * range and the start value (a value beyond the range stays reachable), on the
 * snap step with Ctrl or the step otherwise, within the hard limits.
 */
export function valeurGlissee(c: MesureChamp, depart: number, dx: number, largeur: number, t: Touches): number {
  const etendue = c.max - c.min;
  const brut = depart + (dx / Math.max(60, largeur)) * etendue * (t.shift ? 0.1 : 1);
  const v = Math.min(Math.max(c.max, depart), Math.max(Math.min(c.min, depart), brut));
  return dansDures(arrondiPas(v, t.ctrl ? pasAimant(c) : c.step), c.hard);
}

/** What a typed text gives: nothing for an empty text, a value in stored units, or the text that could not be read. */
export type Saisie = { genre: 'vide' } | { genre: 'valeur'; v: number } | { genre: 'illisible'; texte: string };

/** Reads a typed text in the field's shown units: a typed 50 in a "%" field is 0.5; clamped to the hard limits. */
export function lireSaisie(texte: string, c: Pick<MesureChamp, 'u' | 'hard'>): Saisie {
  const net = texte.trim();
  if (net === '') return { genre: 'vide' };
  const v = calc(net);
  if (v === null) return { genre: 'illisible', texte: net };
  return { genre: 'valeur', v: dansDures(v / facteur(c.u), c.hard) };
}

/** Longest colour code of the colour field. */
export const CODE_COULEUR_MAX = 7;

/** A typed colour code: "#" (optional) and 3 or 6 hexadecimal digits, any case; 3 digits are doubled. Null otherwise. */
export const lireCouleur = (texte: string): string | null => hexLire(texte);
