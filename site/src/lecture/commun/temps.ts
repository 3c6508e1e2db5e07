// When the running position's text is written while a file plays.

/** Shortest gap between two writes of a position shown in hundredths (ms). */
export const PAS_TEMPS_MS = 200;

/**
 * Whether the running position waits: a file shorter than 10 s shows hundredths, which
 * would change at every look at the player, so its position is written at most every
 * `PAS_TEMPS_MS` while it plays; any other text (seconds) is written whenever it changes,
 * and a paused player shows its position at once. `duree` in s (0 for none), `depuis` ms
 * since the last write.
 */
export function tempsRetenu(duree: number, enPause: boolean, depuis: number): boolean {
  return !enPause && duree > 0 && duree < 10 && depuis < PAS_TEMPS_MS;
}
