// The stereo level meter's figures: the marks of its scale and the held peak written
// above its bars.

/** The scale's marks, dB, from the top down. */
export const MARQUES_VUMETRE = [-6, -12, -24, -48] as const;
/** A mark closer than this to the previous one written is skipped (device pixels). */
export const ECART_MARQUES_PX = 13;

/** The marks written for the row function `y` (dB to device row): each at least 13 px below the last one kept. */
export function marquesVumetre(y: (db: number) => number): number[] {
  const gardees: number[] = [];
  let derniere = Number.NEGATIVE_INFINITY;
  for (const db of MARQUES_VUMETRE) {
    const r = y(db);
    if (r - derniere < ECART_MARQUES_PX) continue;
    gardees.push(db);
    derniere = r;
  }
  return gardees;
}

/**
 * The held peak of the louder channel, one decimal in the language's format `dec` with a
 * true minus sign, "−∞" at −59 dB and below; `danger` above −1 dB.
 */
export function texteCreteVumetre(gauche: number, droite: number, dec: string): { texte: string; danger: boolean } {
  const db = Math.max(Number.isFinite(gauche) ? gauche : -Infinity, Number.isFinite(droite) ? droite : -Infinity);
  if (!(db > -59)) return { texte: '−∞', danger: false };
  const t = Math.abs(db).toFixed(1).replace('.', dec);
  const signe = db < 0 && Number(t.replace(dec, '.')) !== 0 ? '−' : '';
  return { texte: signe + t, danger: db > -1 };
}

/** What the clip indicator shows for `n` clips in this track: off at 0, else lit with the count ("99+" above 99), and its title's text key. */
export function temoinClips(n: number): { allume: boolean; texte: string; cle: 'lo.clip.t0' | 'lo.clip.tn' } {
  const k = Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  if (k === 0) return { allume: false, texte: '', cle: 'lo.clip.t0' };
  return { allume: true, texte: k > 99 ? '99+' : String(k), cle: 'lo.clip.tn' };
}
