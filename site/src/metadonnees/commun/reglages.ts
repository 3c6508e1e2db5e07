// The metadata area's settings: the folded groups of the panel.

import { declarerReglages, listeRegle, type TableReglages } from '../../cadre/commun/index.ts';

declare module '../../cadre/commun/reglages.ts' {
  interface Reglages {
    /** Keys of the panel's folded groups. */
    mfFermes: string[];
  }
}

export const REGLES_METADONNEES: TableReglages<'mfFermes'> = {
  mfFermes: listeRegle(),
};

declarerReglages(REGLES_METADONNEES);
