// The user's colour choice per visualisation, as the painters receive it: the
// colour set with the choice in it, and the view's own colours. Read by the
// drawing loop and the palette controls; written only through the palette.

import { cfg } from '../cadre/index.ts';
import {
  hexNorm,
  jeuDeuxCouleurs,
  lireChoix,
  vcCalc,
  type ChoixViz,
  type EffetChoix,
  type EntreePalette,
  type JeuCouleurs,
  type ValeurCouleurs,
} from './commun/index.ts';
import { COL, versionCouleurs, type Couleurs } from './etat.ts';
import { REGISTRE } from './vues/liste.ts';

/** The background is dark (its relative luminance under 0.3). */
export const estSombre = (): boolean => {
  const h = hexNorm(COL.bg) ?? '#000000';
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255).map((x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b! < 0.3;
};

/** The palette entries of visualisation `id` on the current background; none for a view without colour controls. */
export function entreesDe(id: string): EntreePalette[] {
  const sombre = estSombre();
  return (REGISTRE.vue(id)?.palette ?? []).filter((e) => !e.seul || (e.seul === 'sombre') === sombre);
}

/** The view has colour controls (the waveform and the creations have none). */
export const aDesCouleurs = (id: string): boolean => !!REGISTRE.vue(id)?.palette;

export const jeu = (): JeuCouleurs => ({ a: COL.a, b: COL.b, wa: COL.wa, wb: COL.wb, head: COL.head, acc: COL.accent });

export const choixDe = (id: string): ChoixViz | null => lireChoix(cfg['vzCol'], id);

/** Per view, the effect of its choice and what it was computed from. */
const EFFETS = new Map<string, { vzCol: unknown; version: number; ef: EffetChoix | null; col: Couleurs }>();

/** The effect of the user's choice for view `id` and the colour set with it in it; computed again only when the choice or the colours changed. */
export function choixVue(id: string): { ef: EffetChoix | null; col: Readonly<Couleurs> } {
  if (!aDesCouleurs(id)) return { ef: null, col: COL };
  // The choices are written as a new record each time (through the settings' setter), and the colour set only by its reading.
  const vzCol = cfg['vzCol'];
  const version = versionCouleurs();
  const vu = EFFETS.get(id);
  if (vu && vu.vzCol === vzCol && vu.version === version) return vu;
  const c = choixDe(id);
  const ef = c ? vcCalc(c, entreesDe(id), jeu()) : null;
  const col = { ...COL };
  if (ef) {
    const j = ef.v && !ef.v.notes ? jeuDeuxCouleurs(ef.v) : { ...ef.cols };
    for (const k of ['a', 'b', 'wa', 'wb', 'head'] as const) if (j[k]) col[k] = j[k];
    if (j.acc) col.accent = j.acc;
  }
  const r = { vzCol, version, ef, col };
  EFFETS.set(id, r);
  return r;
}

/** The effect of the user's choice for view `id`; none for a view without colour controls or without a choice. */
export const effetDe = (id: string): EffetChoix | null => choixVue(id).ef;

/** The colour set with the user's choice for view `id` in it. */
export const couleursDe = (id: string): Readonly<Couleurs> => choixVue(id).col;

/** The two-colour or 12-note value of the choice of the visualisation on screen. */
export function choixCourant(): ValeurCouleurs | null {
  return effetDe(cfg.viz)?.v ?? null;
}

/** A view's own colour: the user's choice for the visualisation on screen, else `d`. */
export function paC(k: string, d: string): string {
  return effetDe(cfg.viz)?.cust[k] ?? d;
}
