// The library area's settings: favourites, roots, the last folder, the list's
// columns, the queue and the copy targets; their types, and the rules the load applies.

import { declarerReglages, duType, listeRegle, type TableReglages } from '../../cadre/commun/index.ts';

/** A favourite folder. */
export interface Favori {
  path: string;
  name: string;
}

declare module '../../cadre/commun/reglages.ts' {
  interface Reglages {
    favs?: Favori[];
    favsRetires?: Favori[] | null;
    /** Roots in the user's order, and the removed ones, by path. */
    racOrdre?: string[];
    racRetirees?: string[] | null;
    lastPath?: string;
    /** The list's columns: order, widths in pixels by key, the hidden ones. */
    colOrder?: string[] | null;
    colW?: Record<string, number>;
    colsOff?: string[];
    /** The queue's block is unfolded. */
    cfOuvert?: boolean;
    /** The renaming pattern. */
    rsMotif?: string;
    /** The list filter also searches file names. */
    filtreNoms: boolean;
    /** Copy targets ({chemin, …} records) and whether their block is unfolded. */
    ldCibles: unknown[];
    ldcOuvert: boolean;
    /** The target list's height in pixels chosen by dragging its top edge; absent or null: automatic. */
    ldcH?: number | null;
  }
}

export const REGLES_BIBLIOTHEQUE: TableReglages<'filtreNoms' | 'ldCibles' | 'ldcOuvert' | 'ldcH'> = {
  filtreNoms: duType(false),
  ldCibles: listeRegle(),
  ldcOuvert: duType(true),
  ldcH: { defaut: null, valide: (v) => v === null || (typeof v === 'number' && Number.isFinite(v) && v > 0), siPresent: true },
};

declarerReglages(REGLES_BIBLIOTHEQUE);
