// The About area's settings: the update check.

declare module '../cadre/commun/reglages.ts' {
  interface Reglages {
    /** Check for updates at start-up; the offer was made once; the version last shown. */
    majAuto?: boolean;
    majProposee?: boolean;
    majVue?: string | null;
  }
}

export {};
