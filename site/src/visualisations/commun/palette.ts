// Colours per visualisation, DOM-free (each view declares its entries): the
// stored choice records (`cfg.vzCol`), what a choice changes (colour-set
// fields, the visualisation's own colours, the 12 note colours), the
// conversion of older records into palette mode, and the spectrogram table
// under a choice.

import { hexNorm, mixRgb, paDer, vcReteinte, vzxMixOk, type ValeurCouleurs } from './couleurs.ts';
import type { EntreePalette } from './modules.ts';
import { SG_PAL } from './vues.ts';

/** The colour-set fields a choice may replace. */
export const PA_STD = ['a', 'b', 'wa', 'wb', 'head', 'acc'] as const;
export type ChampCouleur = (typeof PA_STD)[number];
export type JeuCouleurs = Record<ChampCouleur, string>;

/** A stored choice: mode "p" (entries in `s`) or an older mode ("o", "app", "une", "deux", "notes"). */
export interface ChoixViz {
  m: string;
  s?: Record<string, string | string[]>;
  a?: string;
  b?: string;
  n?: string[];
  fl?: string[];
  fl2?: string[];
  flDeux?: boolean;
}

const MODES = new Set(['p', 'o', 'app', 'une', 'deux', 'notes']);

/** The record of `id` in `vzCol` read with care: invalid colours dropped entry by entry; null for none. */
export function lireChoix(vzCol: unknown, id: string): ChoixViz | null {
  if (!vzCol || typeof vzCol !== 'object') return null;
  const r = (vzCol as Record<string, unknown>)[id];
  if (!r || typeof r !== 'object') return null;
  const o = r as Record<string, unknown>;
  const m = typeof o['m'] === 'string' && MODES.has(o['m']) ? o['m'] : 'p';
  const c: ChoixViz = { m };
  const s = o['s'];
  if (s && typeof s === 'object') {
    c.s = {};
    for (const [k, v] of Object.entries(s as Record<string, unknown>)) {
      if (Array.isArray(v)) {
        const n = v.map(hexNorm);
        if (n.length === 12 && n.every((x) => x)) c.s[k] = n as string[];
      } else {
        const h = hexNorm(v);
        if (h) c.s[k] = h;
      }
    }
  }
  const a = hexNorm(o['a']);
  const b = hexNorm(o['b']);
  if (a) c.a = a;
  if (b) c.b = b;
  if (Array.isArray(o['n'])) {
    const n = o['n'].map(hexNorm);
    if (n.length === 12 && n.every((x) => x)) c.n = n as string[];
  }
  for (const k of ['fl', 'fl2'] as const) if (Array.isArray(o[k])) c[k] = (o[k] as unknown[]).map(hexNorm).filter((x): x is string => !!x);
  if (typeof o['flDeux'] === 'boolean') c.flDeux = o['flDeux'];
  return c;
}

/** What a choice changes while its visualisation draws. */
export interface EffetChoix {
  /** Colour-set fields to replace. */
  cols: Partial<JeuCouleurs>;
  /** The visualisation's own colours, by entry id. */
  cust: Record<string, string>;
  /** Two colours (older modes) or 12 note colours: a, b, m (their mix) and the notes. */
  v: (ValeurCouleurs & { m: string }) | null;
}

/** The effect of a choice for entries `entrees`, with the colour set `jeu` (for mode "app"). */
export function vcCalc(c: ChoixViz | null, entrees: readonly EntreePalette[], jeu: JeuCouleurs): EffetChoix {
  const r: EffetChoix = { cols: {}, cust: {}, v: null };
  if (!c) return r;
  // The Singularité's flare colours travel as own colours "fl.i", "fl2.i" and "flDeux".
  c.fl?.forEach((x, i) => (r.cust[`fl.${i}`] = x));
  c.fl2?.forEach((x, i) => (r.cust[`fl2.${i}`] = x));
  if (c.flDeux) r.cust['flDeux'] = '1';
  if (c.m === 'o') return r;
  if (c.m === 'p') {
    for (const e of entrees) {
      const x = c.s?.[e.id];
      if (x === undefined) continue;
      if (e.cible === 'notes') {
        if (Array.isArray(x) && x.length === 12) r.v = { a: x[0]!, b: x[7]!, m: x[4]!, notes: x };
      } else if (typeof x === 'string') {
        if (e.cible) r.cols[e.cible as ChampCouleur] = x;
        else r.cust[e.id] = x;
      }
    }
    return r;
  }
  if (c.m === 'notes') {
    if (c.n) r.v = { a: c.n[0]!, b: c.n[7]!, m: c.n[4]!, notes: c.n };
    return r;
  }
  const a = c.m === 'app' ? jeu.a : (c.a ?? jeu.a);
  const b = c.m === 'app' ? jeu.b : c.m === 'une' ? a : (c.b ?? a);
  r.v = { a, b, m: vzxMixOk(a, b, 0.5) };
  return r;
}

/** The colour set as a two-colour value substitutes it: played and waveform colours a and b, head and accent b. */
export function jeuDeuxCouleurs(v: { a: string; b: string }): JeuCouleurs {
  return { a: v.a, b: v.b, wa: v.a, wb: v.b, head: v.b, acc: v.b };
}

/** The colour an entry shows under the choice's effect: its default when nothing replaces it. */
export function valeurEntree(
  e: EntreePalette,
  ef: EffetChoix,
  jeu: JeuCouleurs,
  notes0: readonly string[],
  propres0: Record<string, string>,
): string | string[] {
  if (e.cible === 'notes') {
    if (ef.v?.notes) return [...ef.v.notes];
    return ef.v ? notes0.map((h, pc) => vcReteinte(h, pc, ef.v!)) : [...notes0];
  }
  if (e.cible) {
    const k = e.cible as ChampCouleur;
    const base = ef.v && !ef.v.notes ? jeuDeuxCouleurs(ef.v) : jeu;
    return ef.cols[k] ?? (k === 'head' ? base.head || base.acc : base[k]);
  }
  return ef.cust[e.id] ?? propres0[e.id] ?? jeu.a;
}

/**
 * An older record copied entry by entry into palette mode: each entry receives
 * what the older choice gave it, so the image does not change.
 */
export function paMigre(
  c: ChoixViz,
  entrees: readonly EntreePalette[],
  jeu: JeuCouleurs,
  notes0: readonly string[],
  propresSous: (v: ValeurCouleurs) => Record<string, string>,
): ChoixViz {
  if (c.m === 'p') return c;
  const r: ChoixViz = { m: 'p', s: {} };
  for (const k of ['fl', 'fl2', 'flDeux'] as const) if (c[k] !== undefined) (r as unknown as Record<string, unknown>)[k] = c[k];
  if (c.m === 'o') return r;
  const ef = vcCalc(c, entrees, jeu);
  if (!ef.v) return r;
  const propres = propresSous(ef.v);
  for (const e of entrees) r.s![e.id] = valeurEntree(e, ef, jeu, notes0, propres);
  return r;
}

/** Sets (or with null deletes) one entry in palette mode; null when the record is left empty. */
export function ecrireEntree(c: ChoixViz | null, id: string, valeur: string | string[] | null): ChoixViz | null {
  const r: ChoixViz = { ...(c ?? { m: 'p' }), m: 'p', s: { ...(c?.s ?? {}) } };
  if (valeur === null) delete r.s![id];
  else r.s![id] = valeur;
  return vide(r) ? null : r;
}

/** A record without entries and without flare settings. */
export const vide = (c: ChoixViz): boolean => Object.keys(c.s ?? {}).length === 0 && !c.fl?.length && !c.fl2?.length && c.flDeux === undefined;

/**
 * The spectrogram's colour stops under a choice: with two colours, 6 stops
 * (the first palette colour, its mix with a at 0.45, a, m, b, b mixed with
 * white at 0.7); with "faibles", "moyens" or "forts" chosen, they replace
 * palette colours 3, 5, 7, colours 2 and 8 derive from "faibles" and "forts",
 * colours 4 and 6 mix their chosen neighbours or derive from the chosen one.
 */
export function arretsSg(ef: EffetChoix, pal: readonly string[] = SG_PAL): string[] {
  if (ef.v && !ef.v.notes) return [pal[0]!, mixRgb(pal[0]!, ef.v.a, 0.45), ef.v.a, ef.v.m, ef.v.b, mixRgb(ef.v.b, '#ffffff', 0.7)];
  const p = [...pal];
  const f = ef.cust['faibles'];
  const m = ef.cust['moyens'];
  const F = ef.cust['forts'];
  if (f) {
    p[2] = f;
    p[1] = paDer(f, pal[2]!, pal[1]!);
  }
  if (m) p[4] = m;
  if (F) {
    p[6] = F;
    p[7] = paDer(F, pal[6]!, pal[7]!);
  }
  const entre = (i: number, bas: string | undefined, haut: string | undefined): void => {
    if (bas && haut) p[i] = mixRgb(p[i - 1]!, p[i + 1]!, 0.5);
    else if (bas) p[i] = paDer(bas, pal[i - 1]!, pal[i]!);
    else if (haut) p[i] = paDer(haut, pal[i + 1]!, pal[i]!);
  };
  entre(3, f, m);
  entre(5, m, F);
  return p;
}
