// The page's own decoding of a file for its waveform: which files it decodes whole,
// which it refuses as too long, and the long MP3 files it decodes in 1 MiB slices so
// that memory stays at the file plus one slice. Times are seconds, sizes bytes.

import { PICS_N, type Canal, type Pics } from './onde.ts';

/** Longer than this, a track is long. */
export const LONG_S = 20 * 60;
/** An MP3 of unknown duration larger than this is long. */
export const MP3_LONG_OCTETS = 24 * 1024 * 1024;
/** Bytes of one decoded slice of a long MP3. */
export const TRANCHE_OCTETS = 1024 * 1024;
/** Skipped at the start of every slice but the first, and at the end of every slice but the last: the decoder's resynchronisation click. */
export const SAUT_DEBUT_S = 0.15;
export const SAUT_FIN_S = 0.03;

const PCM = new Set(['wav', 'wave', 'aif', 'aiff']);

/**
 * How the page decodes a file of extension `ext`, `taille` bytes and `duree` seconds
 * (0 or less when unknown; plain PCM counts as unknown, bounded by its size): whole,
 * in slices (a long MP3), or not at all (another long file).
 */
export function modeDecodage(ext: string, taille: number, duree: number): 'entier' | 'tranches' | 'tropLong' {
  const e = ext.toLowerCase();
  const d = PCM.has(e) ? 0 : duree;
  const mp3 = e === 'mp3';
  const long = d > LONG_S || (mp3 && !(d > 0) && taille > MP3_LONG_OCTETS);
  if (!long) return 'entier';
  return mp3 ? 'tranches' : 'tropLong';
}

/** The peaks gathered slice by slice: `B` buckets of up to two channels, the decoded seconds, the slices decoded. */
export interface AccuTranches {
  B: number;
  ch: Canal[];
  canaux: number;
  secondes: number;
  decodees: number;
}

export function accuTranches(B = PICS_N): AccuTranches {
  return { B, ch: [], canaux: 0, secondes: 0, decodees: 0 };
}

/**
 * Adds one decoded slice: the bytes [`debut`, `debut` + `octets`) of a file of `taille`
 * bytes gave `donnees` (one array per channel) at `freq` Hz. Its samples fall into the
 * buckets by their place in the file; the first 0.15 s of every slice but the first and
 * the last 0.03 s of every slice but the last are left out.
 */
export function pkTranche(acc: AccuTranches, donnees: readonly Float32Array[], freq: number, debut: number, octets: number, taille: number): void {
  const len = donnees[0]?.length ?? 0;
  if (len === 0 || !(taille > 0) || !(freq > 0)) return;
  acc.decodees++;
  acc.secondes += len / freq;
  acc.canaux = Math.max(acc.canaux, donnees.length);
  const nc = Math.min(2, donnees.length);
  while (acc.ch.length < nc) {
    // A second channel appearing late starts as a copy of the first, so earlier slices still draw in it.
    const prem = acc.ch[0];
    acc.ch.push(prem ? { mn: prem.mn.slice(), mx: prem.mx.slice() } : { mn: new Float32Array(acc.B).fill(1), mx: new Float32Array(acc.B).fill(-1) });
  }
  const b0 = (debut / taille) * acc.B;
  const k = ((octets / taille) * acc.B) / len;
  const i0 = debut > 0 ? Math.min(len, Math.round(SAUT_DEBUT_S * freq)) : 0;
  const i1 = debut + octets < taille ? Math.max(i0, len - Math.round(SAUT_FIN_S * freq)) : len;
  for (let c = 0; c < acc.ch.length; c++) {
    const s = donnees[Math.min(c, donnees.length - 1)]!;
    const { mn, mx } = acc.ch[c]!;
    for (let i = i0; i < i1; i++) {
      const b = Math.min(acc.B - 1, Math.floor(b0 + i * k));
      const v = s[i]!;
      if (v < mn[b]!) mn[b] = v;
      if (v > mx[b]!) mx[b] = v;
    }
  }
}

/**
 * The whole-file peaks of the slices added: an empty bucket copies its nearest filled
 * neighbour (the previous one, else the next one); the duration is `dureeConnue` when
 * known, else the slices' sum. Null when no slice was decoded.
 */
export function pkTranchesFin(acc: AccuTranches, dureeConnue: number): Pics | null {
  if (acc.decodees === 0 || acc.ch.length === 0) return null;
  for (const { mn, mx } of acc.ch) {
    let prec = -1;
    for (let b = 0; b < acc.B; b++) {
      if (mx[b]! >= mn[b]!) prec = b;
      else if (prec >= 0) {
        mn[b] = mn[prec]!;
        mx[b] = mx[prec]!;
      }
    }
    const premier = mx.findIndex((v, b) => v >= mn[b]!);
    for (let b = 0; b < premier; b++) {
      mn[b] = mn[premier]!;
      mx[b] = mx[premier]!;
    }
  }
  const duree = dureeConnue > 0 ? dureeConnue : acc.secondes;
  return { B: acc.B, ch: acc.ch, duration: duree, channels: acc.canaux, a: 0, b: duree, vue: false };
}
