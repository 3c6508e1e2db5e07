// The geometry of the log curve's path, free of drawing: which of its pieces a change
// of values moves, and which pieces draw a band of columns. The path runs through n
// points across w pixels (point i at x = i / (n − 1) × w): from point 0, one quadratic
// piece per inner point (the point its control, the midpoints between points its ends),
// then a straight piece to the last point. Piece k (1 ≤ k ≤ n − 1) ends at
// `finPiece(k)`, starts where piece k − 1 ends, and depends on points k − 1 to k + 1.

/** x where piece k ends (k = 0: the start of the path). */
export function finPiece(k: number, n: number, w: number): number {
  if (k <= 0) return 0;
  if (k >= n - 1) return w;
  return ((k + 0.5) / (n - 1)) * w;
}

/** A band of whole pixel columns, x0 included, x1 excluded. */
export interface Bande {
  x0: number;
  x1: number;
}

/**
 * The first and last indices below n where `a` and `b` differ, or null when they hold the
 * same values (NaN differs from everything, as it would draw differently).
 */
export function ecartValeurs(a: ArrayLike<number>, b: ArrayLike<number>, n: number): [number, number] | null {
  let i = 0;
  while (i < n && a[i] === b[i]) i++;
  if (i === n) return null;
  let j = n - 1;
  while (a[j] === b[j]) j--;
  return [i, j];
}

/**
 * The whole columns that a change of points `a` to `b` (of n) can alter: the pieces that
 * depend on them, widened on both sides by `marge` pixels (half the widest line and its
 * edge), clamped to the w columns.
 */
export function bandePoints(a: number, b: number, n: number, w: number, marge: number): Bande {
  const k0 = Math.max(1, a - 1);
  const k1 = Math.min(n - 1, b + 1);
  return {
    x0: Math.max(0, Math.floor(finPiece(k0 - 1, n, w) - marge)),
    x1: Math.min(w, Math.ceil(finPiece(k1, n, w) + marge)),
  };
}

/**
 * The pieces [k0, k1] whose ink (their span `marge` wider on each side) meets the columns
 * [x0, x1): drawn alone under a clip to those columns, they paint there what the whole
 * path paints, and their open ends lie outside.
 */
export function piecesBande(x0: number, x1: number, n: number, w: number, marge: number): [number, number] {
  let k0 = 1;
  while (k0 < n - 1 && finPiece(k0, n, w) + marge < x0) k0++;
  let k1 = n - 1;
  while (k1 > k0 && finPiece(k1 - 1, n, w) - marge > x1) k1--;
  return [k0, k1];
}
