// When the page reports its state: every 150 ms on average while a track plays. A report
// rides on a step of the drawing loop when one comes near its time, so that both share
// one wake-up of the page; a timer a little past the due time covers the gaps between
// steps. Times in ms (performance.now()).

/** A step this much before the due time takes the report. */
export const AVANCE_MS = 50;
/** The timer waits this much past the due time (and past a period after the last report) for a step. */
export const SECOURS_MS = 60;

export interface CadenceRapports {
  /** When the next report is due; NaN while nothing plays. */
  du: number;
}

/** Whether a step at `t` takes the report. */
export function rapportDu(c: CadenceRapports, t: number): boolean {
  return t >= c.du - AVANCE_MS;
}

/**
 * A report went at `t`, carried by a loop step (`parPas`) or by the timer: the next one is
 * due a period after the previous due time, so that early and late reports even out.
 * After a step, no sooner than a period less the advance (steps a little slower than the
 * period keep carrying the reports); after the timer or a long stall, no burst to catch
 * up. Returns the wait before the covering timer.
 */
export function apresRapport(c: CadenceRapports, t: number, periode: number, parPas: boolean): number {
  c.du = Math.max(c.du + periode, t + periode - AVANCE_MS - (parPas ? 0 : SECOURS_MS));
  return c.du + SECOURS_MS - t;
}
