// Sable's settings: which bands of the sound reach the vibrator (1 lows, 2 mids, 4 highs),
// the two crossovers (Hz) and the plate's shape; their types and the rules the load applies.

import { declarerReglages, parmi, type TableReglages } from '../cadre/commun/index.ts';

declare module '../cadre/commun/reglages.ts' {
  interface Reglages {
    /** Bands on: 1 lows, 2 mids, 4 highs, any sum; 7 all. */
    sabBandes?: number;
    /** Low crossover, Hz, 40..800. */
    sabF1?: number;
    /** High crossover, Hz, 1,000..12,000, never below twice the low one. */
    sabF2?: number;
    sabPlaque?: 'large' | 'carree';
  }
}

const entier = (min: number, max: number, defaut: number) => ({
  defaut,
  valide: (v: unknown) => typeof v === 'number' && Number.isFinite(v) && v >= min && v <= max,
});

export const REGLES_SABLE: TableReglages<'sabBandes' | 'sabF1' | 'sabF2' | 'sabPlaque'> = {
  sabBandes: { ...entier(1, 7, 7), valide: (v) => Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 7, siPresent: true },
  sabF1: { ...entier(40, 800, 250), siPresent: true },
  sabF2: { ...entier(1000, 12000, 4000), siPresent: true },
  sabPlaque: { ...parmi<'large' | 'carree'>(['large', 'carree'], 'large'), siPresent: true },
};

declarerReglages(REGLES_SABLE);
