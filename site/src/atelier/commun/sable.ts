// The Chladni figures of the sand layer: the twelve of the player's sand scene,
// one per pitch class in circle-of-fifths order, the simpler ones for small
// plates, and the figure a layer shows.

/** (n, m) of f = cos(nπx)cos(mπy) − cos(mπx)cos(nπy), one per place on the circle of fifths. */
export const SAB_MODES: readonly (readonly [number, number])[] = [
  [2, 5],
  [3, 4],
  [1, 6],
  [3, 7],
  [2, 7],
  [4, 5],
  [1, 8],
  [3, 8],
  [5, 6],
  [2, 9],
  [4, 9],
  [5, 8],
];
/** The same for plates under 320 layout px. */
export const SAB_LO: readonly (readonly [number, number])[] = [
  [1, 2],
  [2, 3],
  [1, 4],
  [3, 4],
  [2, 5],
  [1, 3],
  [3, 5],
  [4, 5],
  [1, 5],
  [2, 7],
  [3, 7],
  [4, 7],
];

/** The figures for a plate of `cote` layout px. */
export const sabModes = (cote: number): readonly (readonly [number, number])[] => (cote < 320 ? SAB_LO : SAB_MODES);

/** The place of a pitch class (0 = C) on the circle of fifths, 0..11. */
export const placeQuintes = (pc: number): number => (((Math.round(pc) * 7) % 12) + 12) % 12;

/**
 * The figure shown: the fixed numbers (equal numbers would make f vanish
 * everywhere, so m + 1 is used), else the playing note's figure; with no note,
 * `avant` (the figure shown so far) or the first.
 */
export function figureSable(
  fixe: boolean,
  n: number,
  m: number,
  notePc: number,
  cote: number,
  avant: readonly [number, number] | null = null,
): [number, number] {
  if (fixe) {
    const a = Math.max(1, Math.round(n));
    const b = Math.max(1, Math.round(m));
    return [a, a === b ? b + 1 : b];
  }
  const liste = sabModes(cote);
  if (notePc >= 0 && notePc < 12) {
    const f = liste[placeQuintes(notePc)]!;
    return [f[0], f[1]];
  }
  return avant ? [avant[0], avant[1]] : [liste[0]![0], liste[0]![1]];
}

/** The plate's function at (x, y) in 0..1. */
export function chladni(n: number, m: number, x: number, y: number): number {
  return Math.cos(n * Math.PI * x) * Math.cos(m * Math.PI * y) - Math.cos(m * Math.PI * x) * Math.cos(n * Math.PI * y);
}
