// The per-channel meter of files of more than two channels: the ballistics of each
// column (peak, RMS, held peak) and the columns' geometry. Levels in dB over −60..0.

export const CANAUX_PLANCHER = -60;
/** Peak fall, dB per second. */
const CHUTE_CRETE = 24;
/** RMS fall at most, dB per second. */
const CHUTE_RMS = 20;
/** How long a held peak line stays, seconds. */
const TENUE_S = 1.5;

export interface Colonnes {
  noms: string[];
  crete: number[];
  rms: number[];
  tenue: number[];
  /** Seconds (the caller's clock) when each held peak was set. */
  tenueT: number[];
  /** The time of the last step, seconds; null before the first. */
  t: number | null;
}

export const creerColonnes = (): Colonnes => ({ noms: [], crete: [], rms: [], tenue: [], tenueT: [], t: null });

const borne = (db: number): number => (Number.isFinite(db) ? Math.min(0, Math.max(CANAUX_PLANCHER, db)) : CANAUX_PLANCHER);

/**
 * One frame at time `t` (seconds): the levels move towards `cible` (the last reply while
 * playing; null once playback stopped, when every value falls towards −60). A change of
 * channel names starts the columns from the floor.
 */
export function suivreColonnes(c: Colonnes, cible: { noms: string[]; cretes: number[]; rms: number[] } | null, t: number): void {
  if (cible && (cible.noms.length !== c.noms.length || cible.noms.some((n, i) => n !== c.noms[i]))) {
    const n = cible.noms.length;
    c.noms = [...cible.noms];
    c.crete = new Array<number>(n).fill(CANAUX_PLANCHER);
    c.rms = new Array<number>(n).fill(CANAUX_PLANCHER);
    c.tenue = new Array<number>(n).fill(CANAUX_PLANCHER);
    c.tenueT = new Array<number>(n).fill(t);
  }
  const dt = c.t === null ? 0 : Math.min(0.1, Math.max(0, t - c.t));
  c.t = t;
  for (let i = 0; i < c.noms.length; i++) {
    const pk = borne(cible ? cible.cretes[i]! : CANAUX_PLANCHER);
    const rms = borne(cible ? cible.rms[i]! : CANAUX_PLANCHER);
    c.crete[i] = pk >= c.crete[i]! ? pk : Math.max(pk, c.crete[i]! - CHUTE_CRETE * dt);
    const ecart = rms - c.rms[i]!;
    const pas = Math.min(1, 30 * dt) * ecart;
    c.rms[i] = ecart >= 0 ? c.rms[i]! + pas : c.rms[i]! + Math.max(pas, -CHUTE_RMS * dt);
    if (c.crete[i]! >= c.tenue[i]! || t - c.tenueT[i]! > TENUE_S) {
      c.tenue[i] = c.crete[i]!;
      c.tenueT[i] = t;
    }
  }
}

/** Column and bar widths in device pixels for `n` channels at pixel ratio `dpr`. */
export function geometrieColonnes(n: number, dpr: number): { colonne: number; barre: number } {
  const serre = n > 8;
  return { colonne: Math.round((serre ? 13 : 18) * dpr), barre: Math.round((serre ? 6 : 8) * dpr) };
}
