// Columns of the file list: their order, minimum and default widths, when a
// tag column shows, and the zoom steps of the list.

export const COL_ORDRE0 = ['name', 'note', 'titre', 'artiste', 'album', 'bpm', 'ton', 'duration', 'ext', 'size'] as const;

export const COL_MIN: Record<string, number> = { note: 96, name: 90, titre: 48, artiste: 48, album: 48, bpm: 40, ton: 40, duration: 48, ext: 48, size: 52 };
export const COL_DEF: Record<string, number> = { note: 104, titre: 200, artiste: 160, album: 160, bpm: 58, ton: 62, duration: 80, ext: 76, size: 84 };
export const COL_MAX = 1600;
/** Width of the play-indicator, px at zoom 1. */
export const COL_IND = 24;

export const colMin = (k: string): number => COL_MIN[k] ?? 48;
export const colDef = (k: string): number => COL_DEF[k] ?? 160;

/** The saved order kept once per known key; each missing key goes just after its predecessor of the default order. */
export function colOrdre(sauve: unknown): string[] {
  const connues = new Set<string>(COL_ORDRE0);
  const ordre: string[] = [];
  if (Array.isArray(sauve)) for (const k of sauve) if (typeof k === 'string' && connues.has(k) && !ordre.includes(k)) ordre.push(k);
  COL_ORDRE0.forEach((k, i) => {
    if (ordre.includes(k)) return;
    if (i === 0) ordre.unshift(k);
    else ordre.splice(ordre.indexOf(COL_ORDRE0[i - 1]!) + 1, 0, k);
  });
  return ordre;
}

/** Moves `cle` before (`apres` false) or after the column `cible`. */
export function colDeplacer(ordre: readonly string[], cle: string, cible: string, apres: boolean): string[] {
  if (cle === cible) return [...ordre];
  const o = ordre.filter((k) => k !== cle);
  const i = o.indexOf(cible);
  if (i < 0) return [...ordre];
  o.splice(apres ? i + 1 : i, 0, cle);
  return o;
}

/** A tag column shows when at least max(1, ⌈n / 5⌉) of the n records have the tag. */
export const seuilTag = (n: number): number => Math.max(1, Math.ceil(n / 5));

/** A width dragged: start + movement ÷ zoom, clamped to [minimum, widest]. */
export function largeurTiree(cle: string, depart: number, dx: number, zoom: number): number {
  return Math.min(COL_MAX, Math.max(colMin(cle), depart + dx / zoom));
}

export const LZ_STEPS = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;

/** The zoom after a step d (+1, −1, 0 resets to 1) from the saved value. */
export function zoomPas(sauve: unknown, d: number): number {
  if (d === 0) return 1;
  const v = Math.min(3, Math.max(0.5, typeof sauve === 'number' && Number.isFinite(sauve) ? sauve : 1));
  let i = LZ_STEPS.findIndex((s) => s >= v - 0.001);
  if (i < 0) i = LZ_STEPS.length - 1;
  const j = d > 0 ? (LZ_STEPS[i]! > v + 0.001 ? i : i + 1) : i - 1;
  return LZ_STEPS[Math.max(0, Math.min(LZ_STEPS.length - 1, j))]!;
}

/** Files chosen by patterns ("*" any run, "?" one character, ";" between patterns), whole name, case ignored. */
export function motifsNoms(texte: string): RegExp[] {
  return texte
    .split(';')
    .map((m) => m.trim())
    .filter((m) => m !== '')
    .map(
      (m) =>
        new RegExp(
          '^' +
            m
              .replace(/[.+^${}()|[\]\\]/g, '\\$&')
              .replace(/\*/g, '.*')
              .replace(/\?/g, '.') +
            '$',
          'is',
        ),
    );
}
