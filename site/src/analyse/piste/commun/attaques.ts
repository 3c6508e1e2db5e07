// The attack strength of a sound from its short-window band levels: OD[f] (f ≥ 2) = Σ over
// bands of the positive part of SB[f][b] − max(SB[f − 2][b − 1..b + 1]); the same positive
// parts summed per register give OZ[f][z].

import { BANDES, registreBande, type Bandes } from '../../commun/bandes.ts';

/** Register (0 low .. 3 high) of each band. */
export const REGISTRES: Uint8Array = Uint8Array.from({ length: BANDES.nb }, (_, b) => registreBande(b));

export interface Attaques {
  /** Attack strength per frame, divided by its 97th percentile (at least 1e-6). */
  OD: Float32Array;
  /** Per frame and register, 4 values a frame. */
  OZ: Float32Array;
  /** Each register's 97th percentile of OZ (at least 1e-6). */
  echelles: Float64Array;
}

function p97(v: Float32Array, pas = 1, o = 0): number {
  const n = Math.floor((v.length - o + pas - 1) / pas);
  if (n <= 0) return 0;
  const t = new Float64Array(n);
  for (let i = 0; i < n; i++) t[i] = v[o + i * pas]!;
  t.sort();
  const x = 0.97 * (n - 1),
    i = Math.floor(x),
    j = Math.min(i + 1, n - 1);
  return t[i]! + (t[j]! - t[i]!) * (x - i);
}

export function attaques({ SB, T }: Bandes): Attaques {
  const nb = BANDES.nb;
  const OD = new Float32Array(T),
    OZ = new Float32Array(T * 4);
  for (let t = 2; t < T; t++) {
    const o = t * nb,
      p = (t - 2) * nb;
    let s = 0;
    for (let b = 0; b < nb; b++) {
      let m = SB[p + b]!;
      if (b > 0 && SB[p + b - 1]! > m) m = SB[p + b - 1]!;
      if (b < nb - 1 && SB[p + b + 1]! > m) m = SB[p + b + 1]!;
      const d = SB[o + b]! - m;
      if (d > 0) {
        s += d;
        const z = t * 4 + REGISTRES[b]!;
        OZ[z] = OZ[z]! + d;
      }
    }
    OD[t] = s;
  }
  const e = Math.max(1e-6, p97(OD));
  for (let t = 0; t < T; t++) OD[t] = OD[t]! / e;
  const echelles = new Float64Array(4);
  for (let z = 0; z < 4; z++) echelles[z] = Math.max(1e-6, p97(OZ, 4, z));
  return { OD, OZ, echelles };
}
