// The note reader's worker, as a message handler without the worker itself: a worker entry
// of the page wraps `traiterMessage` (posting each reply with its transfer list), and the
// tests call it directly. Replies repeat the message's id.

import { lnCadence, lnMono } from './cadence.ts';
import { passe, type Reseau } from './reseau.ts';
import { entree, LNC, percentile, referenceDe, spectre } from './spectre.ts';

export interface Reponse {
  message: Record<string, unknown>;
  transfert: ArrayBuffer[];
}

type Canaux = Float32Array[];

export type MessageLecteur =
  | { id: number; chauffe: 1 }
  | { id: number; mono: 1; vraie: 0 | 1; ch: Canaux; sr: number }
  | { id: number; xr: Float32Array; x?: Float32Array; a: number; b: number; ref?: number }
  | { id: number; x: Float32Array; a: number; b: number; ref: number }
  | { id: number; refp: 1; pcm: ArrayBuffer[]; fs: number }
  | { id: number; pcm: ArrayBuffer[]; fs: number; i0: number; y0: number; ny: number; a: number; b: number; ref: number | null; frappes?: unknown };

/** fr and on of frames a..b (exclusive) of x read with ref. */
export function lireTranche(r: Reseau, x: ArrayLike<number>, a: number, b: number, ref: number): { fr: Float32Array; on: Float32Array } {
  const { S, T } = spectre(x, a, b);
  return passe(r, entree(S, T, ref), T);
}

/**
 * The mono sound of one-bin-per-frame peak replies (f64 start, f64 end, u32 channels, u32
 * n, then four f32 planes of n): (left + right) ÷ 2 of each bin, 0 for a bin without data
 * (minimum above maximum) and nothing past a shortened reply.
 */
export function monoDesCretes(pcm: readonly ArrayBuffer[]): Float32Array {
  const morceaux: Float32Array[] = [];
  let total = 0;
  for (const o of pcm) {
    if (o.byteLength < 24) break;
    const v = new DataView(o),
      n = v.getUint32(20, true);
    if (o.byteLength < 24 + 8 * n) break;
    const deux = v.getUint32(16, true) > 1 && o.byteLength >= 24 + 16 * n;
    const m = new Float32Array(n);
    for (let i = 0; i < n; i++) {
      const min1 = v.getFloat32(24 + 4 * i, true),
        max1 = v.getFloat32(24 + 4 * (n + i), true);
      if (!(max1 >= min1)) continue;
      const min2 = deux ? v.getFloat32(24 + 4 * (2 * n + i), true) : min1;
      m[i] = (min1 + min2) / 2;
    }
    morceaux.push(m);
    total += n;
  }
  const x = new Float32Array(total);
  let o = 0;
  for (const m of morceaux) (x.set(m, o), (o += m.length));
  return x;
}

/** The warm-up: 11,025 samples of 0.1 × sin(0.06 i), 32 frames, ref −20. */
export function chauffer(r: Reseau): void {
  const x = new Float32Array(11025);
  for (let i = 0; i < x.length; i++) x[i] = 0.1 * Math.sin(0.06 * i);
  lireTranche(r, x, 0, 32, -20);
}

const tampon = (a: Float32Array): ArrayBuffer => a.buffer as ArrayBuffer;

/** The replies to one message, in order. */
export function traiterMessage(r: Reseau, m: MessageLecteur): Reponse[] {
  const id = m.id;
  if ('chauffe' in m) {
    chauffer(r);
    return [{ message: { id, chaud: 1 }, transfert: [] }];
  }
  if ('mono' in m) {
    const x = lnMono(m.ch, m.sr);
    const rep: Reponse[] = [{ message: { id, x, ch: m.ch }, transfert: [tampon(x), ...m.ch.map(tampon)] }];
    if (m.vraie) rep.push({ message: { id, fin: 1, ref: referenceDe(x) }, transfert: [] });
    return rep;
  }
  if ('refp' in m) {
    const niveaux: number[] = [];
    for (const o of m.pcm) {
      const xs = monoDesCretes([o]);
      const x = lnCadence(xs, m.fs, 0, 0, Math.floor((xs.length * LNC.sr) / m.fs));
      const T = Math.floor(x.length / LNC.pas) + 1;
      if (T < 40) continue;
      const { S } = spectre(x, 16, T - 16, 2);
      for (let i = 0; i < S.length; i++) niveaux.push(S[i]!);
    }
    return [{ message: { id, ref: niveaux.length ? percentile(niveaux, 99.5) : -20 }, transfert: [] }];
  }
  if ('pcm' in m) {
    const x = lnCadence(monoDesCretes(m.pcm), m.fs, m.i0, m.y0, m.ny);
    let ref = m.ref;
    if (ref === null) {
      const { S } = spectre(x, m.a, m.b);
      ref = percentile(S, 99.5);
    }
    const { fr, on } = lireTranche(r, x, m.a, m.b, ref);
    return [{ message: { id, fr, on, fk: null }, transfert: [tampon(fr), tampon(on)] }];
  }
  if ('xr' in m) {
    const ref = referenceDe(m.xr);
    if (!m.x) return [{ message: { id, ref }, transfert: [] }];
    const { fr, on } = lireTranche(r, m.x, m.a, m.b, ref);
    return [{ message: { id, ref, fr, on }, transfert: [tampon(fr), tampon(on)] }];
  }
  const { fr, on } = lireTranche(r, m.x, m.a, m.b, m.ref);
  return [{ message: { id, ref: m.ref, fr, on }, transfert: [tampon(fr), tampon(on)] }];
}
