// The waveform view: the track's waveform and what the extraction area draws over it
// (selection, markers, play heads), by the painters it registers. The panel is painted
// only when what they would draw changed, and only the strip the play heads crossed when
// nothing else did (the web view then repaints that strip alone).

import { pasTete, TETE_SAUT_MAX, type Rect } from '../commun/index.ts';
import { vue, type Surface } from './contrat.ts';

/**
 * What a waveform frame shows: its key but the play head, the play head's column (device
 * px, NaN for none), and when it changes by itself while playing: in `attente` ms, then
 * every `periode` ms (0: at any display frame; Infinity: never).
 */
export interface CleVague {
  fixe: string;
  tete: number;
  attente: number;
  periode: number;
}

/**
 * What draws the waveform view: its base image (once per change) and its overlays. `cle`
 * runs the frame's step and tells what `cadre` would draw now.
 */
export interface PeintreVague {
  base(c: CanvasRenderingContext2D): void;
  cle(): CleVague;
  cadre(c: CanvasRenderingContext2D): void;
}

const vagues: PeintreVague[] = [];
/** `p` draws the `wave` view from now on. */
export function surVague(p: PeintreVague): void {
  vagues.push(p);
}

interface EtatOnde {
  /** Key of the frame on screen but its play heads; '' after a change of the base image. */
  cle: string;
  tetes: number[];
}

/** The columns (device px) that hold the play heads at `avant` and at `apres`, with the head's width on each side; null when a head comes or goes. */
function bandeTetes(s: Readonly<Surface>, avant: readonly number[], apres: readonly number[]): Rect | null {
  const toutes = [...avant, ...apres];
  if (avant.length !== apres.length || !toutes.every(Number.isFinite)) return null;
  const marge = Math.ceil(2 * s.dpr) + 1;
  const x = Math.max(0, Math.min(...toutes) - marge);
  return { x, y: 0, w: Math.min(s.w, Math.max(...toutes) + marge) - x, h: s.h };
}

/** Runs `f` for every painter; the first error is thrown once all have run. */
function chacun(f: (p: PeintreVague) => void): void {
  let erreur: unknown = null;
  for (const p of vagues) {
    try {
      f(p);
    } catch (e) {
      erreur ??= e;
    }
  }
  if (erreur !== null) throw erreur;
}

export const ONDE = vue<EtatOnde>({
  id: 'wave',
  cle: 'viz.l.wave',
  genre: 'mesure',
  entrees: [],
  palette: null,
  icone: '<path d="M2 12h2l2-6 3 12 3-9 3 6 2-3h5"/>',
  vignette: false,
  regle: false,
  progres: false,
  pointeur: true,
  etat: () => ({ cle: '', tetes: [] }),
  fond(c, { etat }) {
    etat.cle = '';
    chacun((p) => p.base(c));
  },
  dessin(c) {
    for (const p of vagues) {
      c.save();
      try {
        p.cadre(c);
      } finally {
        c.restore();
      }
    }
  },
  /**
   * Runs the painters' step and tells what the panel must paint: 'rien' when the frame and
   * its heads are those on screen, or when a slow head moved too little to show yet; the
   * heads' strip when only they moved; null (the whole panel) otherwise.
   */
  repeint({ s, etat }, autour) {
    const cles = vagues.map((p) => p.cle());
    const fixe = `${s.w}x${s.h}|${cles.map((k) => k.fixe).join('|')}|${autour.cle}`;
    const tetes = cles.map((k) => k.tete);
    const prochain = Math.min(Infinity, ...cles.map((k) => k.attente));
    const periode = Math.min(Infinity, ...cles.map((k) => k.periode));
    let bandes: Rect[] | null = null;
    if (fixe === etat.cle) {
      const rien = { bandes: 'rien' as const, prochain, periode, bouge: false };
      if (tetes.every((t, i) => Object.is(t, etat.tetes[i]))) return rien;
      // A slow head moves a few times a second, by a few columns, or with the step's other change; a seek shows at once.
      const saut = tetes.some((t, i) => !(Math.abs(t - etat.tetes[i]!) <= TETE_SAUT_MAX + 1));
      if (!saut && !autour.peint && autour.dessine - autour.bouge < pasTete(periode)) return rien;
      const b = bandeTetes(s, etat.tetes, tetes);
      bandes = b && [b];
    }
    etat.cle = fixe;
    etat.tetes = tetes;
    return { bandes, prochain, periode, bouge: true };
  },
});
