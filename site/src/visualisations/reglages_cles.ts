// The visualisation area's settings keys and their types.

declare module '../cadre/commun/reglages.ts' {
  interface Reglages {
    /** The chooser's order and the removed views, by view id; null: the default. */
    vizOrdre?: string[] | null;
    vizRetirees?: string[] | null;
    /** Colour choices by view id (see `commun/palette.ts`); null: none. */
    vzCol?: Record<string, unknown> | null;
    /** The playhead's colour. */
    headCol?: string;
    /** The view of the Synapses network: its rotation, nine numbers row by row. */
    svVue?: number[];
  }
}

export {};
