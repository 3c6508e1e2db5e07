// When a small canvas is drawn again: only when what it would show differs
// from what it shows. Each repaint costs the web view a raster and a composite
// of the window, far more than the step's arithmetic.

/** The mini spectrum's bar count. */
export const N_MINI = 32;

/**
 * The heights in canvas pixels of the mini spectrum's bars for a canvas `h`
 * pixels high, into `out` (0: the bar is not drawn).
 */
export function hauteursMini(mini: ArrayLike<number>, h: number, out: Int32Array): Int32Array {
  for (let i = 0; i < N_MINI; i++) {
    const v = mini[i]!;
    out[i] = v > 0 ? Math.max(1, Math.round(v * (h - 2))) : 0;
  }
  return out;
}

/** What a small canvas shows: its size, its colours and integer shapes (bar heights). */
export interface Empreinte {
  w: number;
  h: number;
  couleurs: string;
  formes: Int32Array;
  /** False until a drawing is recorded, and again after the canvas was cleared. */
  valide: boolean;
}

export function creerEmpreinte(n: number): Empreinte {
  return { w: 0, h: 0, couleurs: '', formes: new Int32Array(n), valide: false };
}

/**
 * True when a drawing of `formes` at w × h in `couleurs` would differ from the
 * one `e` records; then `e` records it (the caller draws). False: nothing to draw.
 */
export function aChange(e: Empreinte, w: number, h: number, couleurs: string, formes: ArrayLike<number>): boolean {
  let pareil = e.valide && e.w === w && e.h === h && e.couleurs === couleurs && e.formes.length === formes.length;
  for (let i = 0; pareil && i < formes.length; i++) pareil = e.formes[i] === formes[i];
  if (pareil) return false;
  e.w = w;
  e.h = h;
  e.couleurs = couleurs;
  if (e.formes.length !== formes.length) e.formes = new Int32Array(formes.length);
  e.formes.set(formes);
  e.valide = true;
  return true;
}
