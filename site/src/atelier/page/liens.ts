// What the Atelier tab's panels ask of each other. Each panel fills its own entries when
// it is built; until then an entry does nothing, so that a panel can be built and tried
// alone. The Studio (studio.ts) owns the collection and the preview canvas.

import type { Atelier } from '../commun/index.ts';

export const LIENS = {
  /** The creations' collection (set by the Studio). */
  at: null as Atelier | null,
  /** The preview canvas (set by the Studio). */
  apercu: (): HTMLCanvasElement | null => null,
  /** The preview's next frame starts from a fresh render state (another creation, another format). */
  nouveauRendu: (): void => {},
  /** Redraws the creations list, the preview's heading and every panel below (the Studio). */
  rendre: (): void => {},

  // ---- the layer list and the drawing mode ----
  rendreCalques: (): void => {},
  /** Starts the drawing mode on a drawing layer. */
  dessinDebut: (_id: string): void => {},
  /** Ends it; `quiet`: without a status line. */
  dessinFin: (_quiet?: boolean): void => {},
  /** The layer being drawn on, or null. */
  dessinEnCours: (): string | null => null,

  // ---- the settings panel, the formats, the player ----
  rendreReglages: (): void => {},
  /** Opens the format menu under `ancre`. */
  formats: (_ancre: HTMLElement): void => {},
  /** Shows the edited creation in the player. */
  utiliser: (): void => {},
  /** The same, in the stage mode. */
  voirEnGrand: (): void => {},

  // ---- generators: templates, dice, palettes, variants ----
  /** Opens the template menu ("Nouvelle") under `ancre`. */
  modeles: (_ancre: HTMLElement): void => {},
  /** Opens the palette menu under `ancre`. */
  palettes: (_ancre: HTMLElement): void => {},
  variante: (): void => {},
  /** The dice of the settings panel's heading: the selected layer, or the background and effects. */
  desSelection: (): void => {},
  /** Reset of the selected layer, or of the background and effects. */
  retablirSelection: (): void => {},
  /** A section's dice (`section`: the section's key: shape, pos, rep, echo, col, trail, cam). */
  desSection: (_section: string): void => {},
  /** Random settings for one layer (the layer menu's "Réglages au hasard"). */
  desCalque: (_id: string): void => {},
};
