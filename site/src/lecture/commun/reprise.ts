// The resume record: what is written for the current track, and how a record
// read back at start-up is taken.

export interface EtatReprise {
  v: 1;
  chemin: string;
  /** Seconds with two decimals; 0 when the track is finished or within 1 s of its end. */
  t: number;
}

/** The record of a track at `t` seconds of `duree` (NaN when unknown), or null without a path. */
export function etatReprise(chemin: string | null | undefined, t: number, duree: number, fini: boolean): EtatReprise | null {
  if (!chemin) return null;
  let s = Number.isFinite(t) && t > 0 ? Math.round(t * 100) / 100 : 0;
  if (fini || (Number.isFinite(duree) && s > duree - 1)) s = 0;
  return { v: 1, chemin, t: s };
}

/** A record read back: its path and time when it is a version-1 record with a path, else null. */
export function lireReprise(texte: string | null | undefined): { chemin: string; t: number } | null {
  if (typeof texte !== 'string') return null;
  let r: unknown;
  try {
    r = JSON.parse(texte);
  } catch {
    return null;
  }
  if (typeof r !== 'object' || r === null) return null;
  const { v, chemin, t } = r as { v?: unknown; chemin?: unknown; t?: unknown };
  if (v !== 1 || typeof chemin !== 'string' || chemin === '') return null;
  return { chemin, t: typeof t === 'number' && Number.isFinite(t) ? t : 0 };
}

/** The position to restore once the duration is known, or null: at least 1 s, and before the end minus 0.05 s. */
export function positionReprise(t: number, duree: number): number | null {
  if (!(t >= 1)) return null;
  if (Number.isFinite(duree) && !(t < duree - 0.05)) return null;
  return t;
}
