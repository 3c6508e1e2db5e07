// Byte fixtures for the tests: the back end's one-bin-per-frame peak replies and its
// 22,050 Hz PCM blob, written as the back end writes them.

/** A one-bin-per-frame peak reply: per channel [minima, maxima]; `n` overrides the bin count written. */
export function reponseCretes(canaux: readonly (readonly [readonly number[], readonly number[]])[], n?: number): ArrayBuffer {
  const m = canaux[0]![0].length;
  const o = new ArrayBuffer(24 + 8 * m * canaux.length);
  const v = new DataView(o);
  v.setFloat64(0, 0, true);
  v.setFloat64(8, 1, true);
  v.setUint32(16, canaux.length, true);
  v.setUint32(20, n ?? m, true);
  canaux.forEach(([mins, maxs], c) => {
    for (let i = 0; i < m; i++) {
      v.setFloat32(24 + 4 * (2 * c * m + i), mins[i]!, true);
      v.setFloat32(24 + 4 * ((2 * c + 1) * m + i), maxs[i]!, true);
    }
  });
  return o;
}

/** A blob header followed by planes; `canaux` is the source's channel count. */
export function bloc(rate: number, canaux: number, plans: readonly (readonly number[])[], echelle: number): Uint8Array {
  const n = plans[0]!.length;
  const o = new Uint8Array(16 + 4 * n);
  const v = new DataView(o.buffer);
  v.setUint32(0, rate, true);
  v.setUint32(4, canaux, true);
  v.setUint32(8, n, true);
  v.setFloat32(12, echelle, true);
  for (let c = 0; c < 2; c++) for (let i = 0; i < n; i++) v.setInt16(16 + 2 * (c * n + i), plans[Math.min(c, plans.length - 1)]![i]!, true);
  return o;
}
