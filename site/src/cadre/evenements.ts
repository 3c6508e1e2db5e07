// The frame's events: what every area may hear from the frame.

import { creerBus } from './commun/bus.ts';
import type { CleReglage } from './commun/reglages.ts';

/** What is open, as the status summary names it: the rows shown and the display path of the folder. */
export interface Ouvert {
  n: number;
  chemin: string;
}

export interface EvenementsCadre {
  /** The interface language changed while the page runs (not at start-up): each area redraws the texts it builds. */
  langue: void;
  /** Settings were set back (undo, redo): each area re-applies what these keys need. */
  reglagesRemis: ReadonlySet<CleReglage>;
  /**
   * The panels are being laid over their places: the area that owns the help bar
   * sets `gauche`, the client x from which a panel touching the layout's bottom
   * reaches down to the window's bottom (null: none does).
   */
  basFenetre: { gauche: number | null };
  /** A tab is being shown (`atelier`: the Atelier's, else the player's), before the page changes. */
  onglet: { atelier: boolean };
  /** The panels of this box were laid out again: its gutters are marked again. */
  dispositionRendue: HTMLElement;
  /** The track title was placed; its scale. */
  titrePlace: number;
  /** The settings panel was opened: each area refreshes what it shows there. */
  reglagesOuverts: void;
  /** The settings panel was closed. */
  reglagesFermes: void;
  /** An entry was added to the dropout journal. */
  journalCoupure: void;
  /** The desktop's appearance is dark (true) or light: the stylesheet's light values follow it. */
  apparenceBureau: boolean;
  /** The theme was applied: the resolved colours changed, each drawing redraws. */
  couleurs: void;
  /** One setting was written through `reglerCfg`. */
  reglage: { cle: CleReglage; valeur: unknown };
  /**
   * The status summary is being written: the area that shows a folder fills
   * `ouvert`, the others append their items (tape speed, sleep timer, queue…).
   */
  resume: { ouvert: Ouvert | null; extras: string[] };
  /**
   * An order from outside the window (remote control, global shortcut, MIDI) that the
   * order executor does not carry out itself: the area that owns the feature (speed,
   * visualisations, listening modes, markers, slices, ratings, sleep timer…) does it
   * and sets `pris`.
   */
  ordreDistant: { nom: string; a: string | undefined; b: string | undefined; pris: boolean };
  /** The remote state is being built: the areas that own its fields write them into `champs`. */
  etatDistant: { champs: Record<string, unknown> };
}

export const busCadre = creerBus<EvenementsCadre>((e) => console.error(e));
