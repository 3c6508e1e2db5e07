// A polyline rasterised by hand into 32-bit pixels: a stroke with round joins, anti-aliased,
// in the colour of each column. The canvas stroker's cost grows with the points and their
// joins (2,400 points across 1,248 columns: 5.6 ms); this one's with the pixels of the rows
// the line spans. Pixels are 32-bit words with red in the low byte (little-endian RGBA, the
// layout of ImageData seen through a Uint32Array), not premultiplied.

import { ecartValeurs } from './courbe_log.ts';
import { colonnesTrace } from './vues.ts';

/** Sub-columns per pixel column. */
export const SOUS = 4;
/** Width of the column tiles the line is drawn in. */
export const TUILE = 64;

/** The rows per sub-column: crossed by the line, then widened by the pen; reused across drawings. */
export interface TamponsTrait {
  lo: Float32Array;
  hi: Float32Array;
  lo2: Float32Array;
  hi2: Float32Array;
}

export const tamponsTrait = (): TamponsTrait => ({ lo: new Float32Array(0), hi: new Float32Array(0), lo2: new Float32Array(0), hi2: new Float32Array(0) });

/**
 * Rasterises the polyline through (j / (n - 1) x w, y[j]), j < n, as a stroke `largeur`
 * pixels wide into `px` (w x h words, row after row): the rows the line crosses in each
 * sub-column, widened by a round pen (each sub-column takes the rows of its neighbours
 * within the pen's radius, minus the pen's height there), give each pixel the mean of its
 * sub-columns' overlap. Column x takes the colour `couleur[x]` (alpha bits zero) at alpha
 * `alpha[x]` (0 to 255) times that coverage.
 *
 * The pixels go by tiles of `TUILE` columns, each over the rows the line spans in it alone
 * (a line that rises in a few columns does not make the whole width that tall): each
 * tile's rectangle is cleared, then drawn. `tuiles` receives x0, y0, x1, y1 (end
 * exclusive) per tile drawn, at least 4 x ceil(w / TUILE) entries; returns their count.
 * Pixels outside the tiles are left as they were.
 */
export function rasteriserTrait(
  b: TamponsTrait,
  y: ArrayLike<number>,
  n: number,
  w: number,
  h: number,
  largeur: number,
  couleur: Uint32Array,
  alpha: ArrayLike<number>,
  px: Uint32Array,
  tuiles: Int32Array,
): number {
  const ws = w * SOUS;
  if (w < 1 || h < 1) return 0;
  if (b.lo.length < ws) {
    b.lo = new Float32Array(ws);
    b.hi = new Float32Array(ws);
    b.lo2 = new Float32Array(ws);
    b.hi2 = new Float32Array(ws);
  }
  const { lo, hi, lo2, hi2 } = b;
  colonnesTrace(y, n, ws, lo, hi);
  const rayon = largeur / 2;
  const K = Math.floor(rayon * SOUS);
  // The pen's half height at each sub-column offset, the same for every column.
  const demi = new Float64Array(2 * K + 1);
  for (let k = -K; k <= K; k++) demi[k + K] = Math.sqrt(Math.max(0, rayon * rayon - (k / SOUS) ** 2));
  // An empty sub-column holds +Infinity above -Infinity: it widens nothing.
  for (let i = 0; i < ws; i++) {
    let a = Infinity;
    let z = -Infinity;
    const k0 = i - K < 0 ? -i : -K;
    const k1 = i + K >= ws ? ws - 1 - i : K;
    for (let k = k0; k <= k1; k++) {
      const e = demi[k + K]!;
      const l = lo[i + k]! - e;
      const m = hi[i + k]! + e;
      if (l < a) a = l;
      if (m > z) z = m;
    }
    lo2[i] = a;
    hi2[i] = z;
  }
  let nt = 0;
  for (let x0 = 0; x0 < w; x0 += TUILE) {
    const x1 = Math.min(w, x0 + TUILE);
    let a = Infinity;
    let z = -Infinity;
    for (let i = x0 * SOUS; i < x1 * SOUS; i++) {
      if (lo2[i]! < a) a = lo2[i]!;
      if (hi2[i]! > z) z = hi2[i]!;
    }
    if (!(z >= a)) continue;
    const ty0 = Math.max(0, Math.floor(a));
    const ty1 = Math.min(h, Math.ceil(z));
    if (ty1 <= ty0) continue;
    for (let r = ty0; r < ty1; r++) px.fill(0, r * w + x0, r * w + x1);
    for (let x = x0; x < x1; x++) {
      const s = x * SOUS;
      const a0 = lo2[s]!;
      const a1 = lo2[s + 1]!;
      const a2 = lo2[s + 2]!;
      const a3 = lo2[s + 3]!;
      const b0 = hi2[s]!;
      const b1 = hi2[s + 1]!;
      const b2 = hi2[s + 2]!;
      const b3 = hi2[s + 3]!;
      // The four sub-columns (SOUS) in locals. The rows every sub-column covers whole, and those some cover in part.
      const plein0 = Math.max(a0, a1, a2, a3);
      const plein1 = Math.min(b0, b1, b2, b3);
      const u0 = Math.min(a0, a1, a2, a3);
      const u1 = Math.max(b0, b1, b2, b3);
      if (!(u1 > u0)) continue;
      const r0 = Math.max(ty0, Math.floor(u0));
      const r1 = Math.min(ty1 - 1, Math.ceil(u1) - 1);
      const fond = couleur[x]!;
      const ca = alpha[x]!;
      const plein = fond | (Math.round(ca) << 24);
      for (let r = r0, o = r0 * w + x; r <= r1; r++, o += w) {
        if (r >= plein0 && r + 1 <= plein1) {
          px[o] = plein;
          continue;
        }
        const r2 = r + 1;
        let cov = 0;
        let v = (b0 < r2 ? b0 : r2) - (a0 > r ? a0 : r);
        if (v > 0) cov += v;
        v = (b1 < r2 ? b1 : r2) - (a1 > r ? a1 : r);
        if (v > 0) cov += v;
        v = (b2 < r2 ? b2 : r2) - (a2 > r ? a2 : r);
        if (v > 0) cov += v;
        v = (b3 < r2 ? b3 : r2) - (a3 > r ? a3 : r);
        if (v > 0) cov += v;
        px[o] = fond | (Math.round((cov / SOUS) * ca) << 24);
      }
    }
    tuiles[nt * 4] = x0;
    tuiles[nt * 4 + 1] = ty0;
    tuiles[nt * 4 + 2] = x1;
    tuiles[nt * 4 + 3] = ty1;
    nt++;
  }
  return nt;
}

/** True when the first n values of `a` and `b` are the same (a trace drawn again unchanged). */
export function memesValeurs(a: ArrayLike<number>, b: ArrayLike<number>, n: number): boolean {
  return a.length >= n && b.length >= n && ecartValeurs(a, b, n) === null;
}
