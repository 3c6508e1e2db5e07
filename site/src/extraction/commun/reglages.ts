// The extraction area's settings: the output format of an extract.

import { declarerReglages, duType, parmi, type TableReglages } from '../../cadre/commun/index.ts';

declare module '../../cadre/commun/reglages.ts' {
  interface Reglages {
    /** Hz. */
    lbcFreq: number;
    lbcBits: number;
    lbcMono: boolean;
    /** The extraction bar is shown. */
    lbcBande: boolean;
  }
}

export const REGLES_EXTRACTION: TableReglages<'lbcFreq' | 'lbcBits' | 'lbcMono' | 'lbcBande'> = {
  lbcFreq: parmi([44100, 48000, 88200, 96000], 48000),
  lbcBits: parmi([16, 24, 32], 24),
  lbcMono: duType(false),
  lbcBande: duType(true),
};

declarerReglages(REGLES_EXTRACTION);
