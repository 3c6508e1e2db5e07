// The rules of the transport's pointer gestures, without the page.

/** Seconds a wheel notch over the position or duration time moves the playback. */
export const PAS_MOLETTE_S = 2;

/**
 * Where a wheel turn of `n` notches (positive upward) over the time moves
 * the playback from `position`: 2 s a notch, upward forward, kept within
 * [0, `duree`]. Null when nothing moves (no notch, or no known duration).
 */
export function tempsMolette(position: number, duree: number, n: number): number | null {
  if (n === 0 || !Number.isFinite(duree) || duree <= 0) return null;
  const depart = Number.isFinite(position) ? position : 0;
  return Math.min(duree, Math.max(0, depart + PAS_MOLETTE_S * n));
}

/** A middle press released this close (px) to where it started is a click, not a drag. */
export const CLIC_MILIEU_PX = 4;

export function estClic(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) <= CLIC_MILIEU_PX;
}
