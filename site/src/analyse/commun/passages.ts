// The sound the analyses read, as bytes: the limits of a whole decode, the start read's
// byte count, the 22,050 Hz PCM blob of the back end, and the back end's peak replies asked
// with one bin per sample frame. DOM-free, so that the page and the workers read the same.

/** Extensions sent straight to the back end (lower case). */
export const VT_NATIF_SEUL: ReadonlySet<string> = new Set(['wma', 'wmv', 'aif', 'aiff', 'aifc', 'ape', 'wv', 'dsf', 'dff', 'avi', 'ac3', 'amr', 'caf']);

/** Slice asked of the back end's 22,050 Hz decoding, bytes. */
export const PCM_TRANCHE = 2_097_152;

export const VT_LIMITES = {
  /** A whole decode is refused above this size, bytes (200 MiB). */
  octets: 200 * 1_048_576,
  /** … or above this duration, s (25 minutes). */
  secondes: 1500,
  /** Files under this size are read at once, without waiting for the sound to start. */
  petit: 3_145_728,
  /** The start read: default, then clamped to [debutMin, debutMax], bytes. */
  debutMin: 716_800,
  debutMax: 4_194_304,
  /** Seconds of the file the start read aims at. */
  debutSecondes: 9,
  /** Frames per one-bin-per-frame request. */
  passage: 65_536,
} as const;

/** The extension is decoded by the back end only (matched without case). */
export function estNatifSeul(ext: string): boolean {
  return VT_NATIF_SEUL.has(ext.toLowerCase());
}

/** Why a whole decode is refused from what the record knows, or null. */
export function refusEntier(taille: number | null, duree: number | null): 'taille' | 'duree' | null {
  if (taille !== null && taille > VT_LIMITES.octets) return 'taille';
  if (duree !== null && duree > VT_LIMITES.secondes) return 'duree';
  return null;
}

/**
 * Bytes of the start read: 9 s of the file when size and duration are known, clamped to
 * [716,800, 4,194,304]; null for a file small enough to be decoded whole soon (under
 * max(1,048,576, 1.5 × that count)).
 */
export function octetsDebut(taille: number | null, duree: number | null): number | null {
  let n: number = VT_LIMITES.debutMin;
  if (taille !== null && duree !== null && taille > 0 && duree > 0) {
    const voulu = Math.round((taille / duree) * VT_LIMITES.debutSecondes);
    n = Math.min(VT_LIMITES.debutMax, Math.max(VT_LIMITES.debutMin, voulu));
  }
  if (taille !== null && taille < Math.max(1_048_576, 1.5 * n)) return null;
  return n;
}

/** Header of a BlocPcm: u32 rate, u32 source channels, u32 frames n, f32 scale. */
export interface EnteteBloc {
  rate: number;
  canaux: number;
  n: number;
  echelle: number;
  /** 16 + 4n bytes. */
  total: number;
}

/** The header of a blob's first slice, or null when it is not a usable one. */
export function enteteBloc(o: Uint8Array): EnteteBloc | null {
  if (o.byteLength < 16) return null;
  const v = new DataView(o.buffer, o.byteOffset, 16);
  const rate = v.getUint32(0, true),
    canaux = v.getUint32(4, true),
    n = v.getUint32(8, true),
    echelle = v.getFloat32(12, true);
  if (rate < 3000 || n === 0 || !(echelle > 0)) return null;
  return { rate, canaux, n, echelle, total: 16 + 4 * n };
}

/** Channel count of the sound a blob gives: 2 when the source had more than one, else 1. */
export function canauxSortie(e: EnteteBloc): 1 | 2 {
  return e.canaux > 1 ? 2 : 1;
}

/** Plane c of a whole blob, each sample × scale, into `sortie` (n values). */
export function lirePlan(o: Uint8Array, e: EnteteBloc, c: number, sortie: Float32Array): void {
  const v = new DataView(o.buffer, o.byteOffset, o.byteLength);
  const base = 16 + 2 * e.n * c;
  for (let i = 0; i < e.n; i++) sortie[i] = v.getInt16(base + 2 * i, true) * e.echelle;
}

/** A request of `extraction_cretes`: range in seconds and bin count. */
export interface RequeteCretes {
  debut: number;
  fin: number;
  n: number;
}

/** The rate probe: one bin from 0 to 1e-9 s; its reply's end is one sample period. */
export const SONDE_CADENCE: RequeteCretes = { debut: 0, fin: 1e-9, n: 1 };

/** The source rate from the probe's reply, or null when the back end cannot read the file. */
export function cadenceDeSonde(o: ArrayBuffer | null): number | null {
  if (!o || o.byteLength < 24) return null;
  const fin = new DataView(o).getFloat64(8, true);
  if (!(fin > 0) || !Number.isFinite(fin)) return null;
  const r = Math.round(1 / fin);
  return r > 0 ? r : null;
}

/**
 * The requests that read frames i..i + m of a file at `rate` one frame per bin: at most
 * 65,536 frames each, each range a quarter frame inside its first and last frame.
 */
export function requetesPassage(i: number, m: number, rate: number): RequeteCretes[] {
  const r: RequeteCretes[] = [];
  for (let k = 0; k < m; k += VT_LIMITES.passage) {
    const n = Math.min(VT_LIMITES.passage, m - k),
      a = i + k;
    r.push({ debut: (a + 0.25) / rate, fin: (a + n - 0.25) / rate, n });
  }
  return r;
}

/** Bin count of a peak reply (u32 at byte 20), 0 for a reply without header. */
export function binsDe(o: ArrayBuffer): number {
  return o.byteLength < 24 ? 0 : new DataView(o).getUint32(20, true);
}

/**
 * Left and right of one-bin-per-frame replies, in order, each asked for `attendus[k]` bins.
 * The second channel's planes are read only when a reply says two channels and holds
 * 24 + 16m bytes; a bin without data (minimum above maximum) is silence. A reply that is
 * shorter than 24 + 8m bytes or has another bin count gives null.
 */
export function stereoDesCretes(reponses: readonly ArrayBuffer[], attendus: readonly number[]): { g: Float32Array; d: Float32Array } | null {
  if (reponses.length !== attendus.length) return null;
  let total = 0;
  for (const m of attendus) total += m;
  const g = new Float32Array(total),
    d = new Float32Array(total);
  let o = 0;
  for (let k = 0; k < reponses.length; k++) {
    const rep = reponses[k]!,
      m = attendus[k]!;
    if (rep.byteLength < 24 + 8 * m || binsDe(rep) !== m) return null;
    const v = new DataView(rep);
    const deux = v.getUint32(16, true) > 1 && rep.byteLength >= 24 + 16 * m;
    for (let i = 0; i < m; i++) {
      const min1 = v.getFloat32(24 + 4 * i, true),
        max1 = v.getFloat32(24 + 4 * (m + i), true);
      if (!(max1 >= min1)) continue;
      g[o + i] = min1;
      d[o + i] = deux ? v.getFloat32(24 + 4 * (2 * m + i), true) : min1;
    }
    o += m;
  }
  return { g, d };
}

/** The replies hold exactly the bins asked (the note reader's worker reads them as they are). */
export function reponsesCompletes(reponses: readonly ArrayBuffer[], attendus: readonly number[]): boolean {
  if (reponses.length !== attendus.length) return false;
  return reponses.every((r, k) => binsDe(r) === attendus[k] && r.byteLength >= 24 + 8 * attendus[k]!);
}
