// The rhythm of the visualisation chooser's first-run glow while it pulses.

/** The glow's levels in the order they are shown, one every `LUEUR_MS` ms. */
export const LUEUR_NIVEAUX = ['0', '1', '2', '1'] as const;
export const LUEUR_MS = 800;
/** How much longer a due level waits for a step that repaints anyway (ms). */
export const LUEUR_ATTENTE_MS = 250;

/**
 * Whether the glow takes its next level at a step of the drawing loop, `ecoule` ms after
 * its last one: once `LUEUR_MS` passed, at a step that changes pixels anyway (`libre`: the
 * change then costs the web view no rendering update of its own), at the latest
 * `LUEUR_ATTENTE_MS` later.
 */
export function lueurDue(ecoule: number, libre: boolean): boolean {
  return ecoule >= LUEUR_MS && (libre || ecoule >= LUEUR_MS + LUEUR_ATTENTE_MS);
}
