// The playback area's settings: listening, normalisation, the modes' order
// and the MIDI sound bank; their types, and the rules the load applies.

import { declarerReglages, duType, EC_MODES, NORM_CIBLES, parmi, type TableReglages } from '../../cadre/commun/index.ts';
import type { ModeEcoute } from './ecoute.ts';

declare module '../../cadre/commun/reglages.ts' {
  interface Reglages {
    ecMode?: ModeEcoute;
    ecAtt?: boolean;
    ecCf?: boolean;
    /** dB, [−24, 12]. */
    ecGain?: number;
    /** Seconds between tracks, [0, 10]. */
    ecPause?: number;
    norm?: boolean;
    /** LUFS, one of `NORM_CIBLES`. */
    normCible?: number;
    normAlbum?: boolean;
    /** The modes' order and the removed ones; null: the default. */
    ecOrdre?: ModeEcoute[] | null;
    ecRetires?: ModeEcoute[] | null;
    /** The SoundFont chosen for MIDI files; empty: the system's. */
    lhSf: string;
  }
}

export const REGLES_LECTURE: TableReglages<'ecMode' | 'normCible' | 'lhSf'> = {
  ecMode: { ...parmi<ModeEcoute>(EC_MODES, 'stereo'), siPresent: true },
  normCible: { ...parmi<number>(NORM_CIBLES, -18), siPresent: true },
  lhSf: duType(''),
};

declarerReglages(REGLES_LECTURE);
