// The drawing loop's step clock: 60 steps a second on any display rate, at
// most one step per display frame, no burst after a stall. Times in ms.

export const PERIODE = 1000 / 60;

export interface Cadence {
  /** Time owed to the steps, ms: never more than two periods, never more than half a period ahead. */
  acc: number;
  /** Time of the previous display frame, NaN when none. */
  raf: number;
  /** The current step's instant on the regular grid, NaN when none. */
  virt: number;
}

export const creerCadence = (): Cadence => ({ acc: 0, raf: NaN, virt: NaN });

/** Would a step be due at `now`? (no side effect) */
export function pasDu(c: Cadence, now: number): boolean {
  const raf = Number.isNaN(c.raf) ? now - PERIODE : c.raf;
  return c.acc + Math.max(0, now - raf) >= PERIODE - 1;
}

/** Advances the clock to the display frame at `now` while playing; true when a step runs in it. */
export function avancer(c: Cadence, now: number): boolean {
  const raf = Number.isNaN(c.raf) ? now - PERIODE : c.raf;
  const du = pasDu(c, now);
  c.acc = Math.min(2 * PERIODE, c.acc + Math.max(0, now - raf));
  c.raf = now;
  if (!du) return false;
  c.acc = Math.max(-PERIODE / 2, c.acc - PERIODE);
  c.virt = now - c.acc;
  return true;
}

/** Not playing: the clock forgets its frames. */
export function arreter(c: Cadence): void {
  c.acc = 0;
  c.raf = NaN;
  c.virt = NaN;
}
