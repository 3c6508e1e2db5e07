// The published loudness targets of the streaming services, and what each
// does to a track measured at I LUFS with a true peak of tp dBTP.

/** Rows of the block: text key of the name and the target, LUFS. */
export const CIBLES = [
  { cle: 'lu.cib.sp', cible: -14, eleve: false },
  { cle: 'lu.cib.spHaut', cible: -11, eleve: true },
  { cle: 'lu.cib.spBas', cible: -19, eleve: false },
] as const;

/** The effect on the track (a text key under "lu.cib." and its value d, dB); "aucun" before a measure. */
export interface EffetCible {
  cle: 'aucun' | 'ok' | 'baisse' | 'monte' | 'monteLim' | 'pasMonte' | 'monteCrete';
  d: number;
}

/**
 * g = target − I: on target within 0.5 LU; lowered when g < 0; raised
 * otherwise, within the headroom (−1 − tp) except for the loud setting, whose
 * limiter lets it go beyond.
 */
export function effetCible(cible: number, I: number, tp: number, eleve: boolean): EffetCible {
  if (!Number.isFinite(I) || I <= -70) return { cle: 'aucun', d: 0 };
  const g = cible - I;
  if (Math.abs(g) < 0.5) return { cle: 'ok', d: 0 };
  if (g < 0) return { cle: 'baisse', d: -g };
  const marge = Number.isFinite(tp) ? -1 - tp : Infinity;
  if (eleve) return { cle: g > marge ? 'monteLim' : 'monte', d: g };
  const m = Math.min(g, marge);
  if (m < 0.05) return { cle: 'pasMonte', d: 0 };
  if (m < g - 0.05) return { cle: 'monteCrete', d: m };
  return { cle: 'monte', d: g };
}
