// The page's own loudness meter for the browser path (the engine measures
// with its own): BS.1770 K-weighting, 400 ms blocks every 100 ms, the
// absolute gate at −70 LUFS and the relative one at −10 LU, and the 4×
// oversampled true peak below 176.4 kHz (the engine's interpolator).

/**
 * The 4× true-peak interpolator of ITU-R BS.1770-4, Annex 2: its 48 taps as four phases
 * of 12, newest sample first. The engine's meter uses the same table, so both read one
 * peak; a windowed sinc with a shorter transition under-reads peaks whose energy lies
 * near half the rate (white noise: by 0.3 to 0.8 dB).
 */
const PHASES_CRETE: readonly (readonly number[])[] = [
  [
    0.001708984375, 0.010986328125, -0.0196533203125, 0.033203125, -0.0594482421875, 0.1373291015625, 0.97216796875, -0.102294921875, 0.047607421875,
    -0.026611328125, 0.014892578125, -0.00830078125,
  ],
  [
    -0.0291748046875, 0.029296875, -0.0517578125, 0.089111328125, -0.16650390625, 0.465087890625, 0.77978515625, -0.2003173828125, 0.1015625, -0.0582275390625,
    0.0330810546875, -0.0189208984375,
  ],
  [
    -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625, -0.2003173828125, 0.77978515625, 0.465087890625, -0.16650390625, 0.089111328125,
    -0.0517578125, 0.029296875, -0.0291748046875,
  ],
  [
    -0.00830078125, 0.014892578125, -0.026611328125, 0.047607421875, -0.102294921875, 0.97216796875, 0.1373291015625, -0.0594482421875, 0.033203125,
    -0.0196533203125, 0.010986328125, 0.001708984375,
  ],
];

/** One measurement: integrated loudness (null when no block passes the gates) and true peak in dBTP. */
export interface ResultatSonie {
  lufs: number | null;
  creteDbtp: number;
}

/**
 * Measures planar channels at `rate` Hz. Differences from the engine's
 * meter: the rate is not floored at 8 kHz; only complete 100 ms sub-blocks
 * count and blocks start at the fourth; a signal without a complete block is
 * one block over all its frames. An empty signal gives null and −∞.
 */
export function mesurer(canaux: readonly ArrayLike<number>[], rate: number): ResultatSonie {
  const nc = canaux.length;
  const n = nc > 0 ? Math.min(...canaux.map((c) => c.length)) : 0;
  if (nc === 0 || n === 0 || !(rate > 0)) return { lufs: null, creteDbtp: -Infinity };
  const fs = rate;
  // High-shelf pre-filter.
  let K = Math.tan((Math.PI * 1681.974450955533) / fs);
  const Q = 0.7071752369554196;
  const Vh = 10 ** (3.999843853973347 / 20);
  const Vb = Vh ** 0.4996667741545416;
  let a0 = 1 + K / Q + K * K;
  const pb0 = (Vh + (Vb * K) / Q + K * K) / a0;
  const pb1 = (2 * (K * K - Vh)) / a0;
  const pb2 = (Vh - (Vb * K) / Q + K * K) / a0;
  const pa1 = (2 * (K * K - 1)) / a0;
  const pa2 = (1 - K / Q + K * K) / a0;
  // RLB high-pass.
  K = Math.tan((Math.PI * 38.13547087602444) / fs);
  const Q2 = 0.5003270373238773;
  a0 = 1 + K / Q2 + K * K;
  const ha1 = (2 * (K * K - 1)) / a0;
  const ha2 = (1 - K / Q2 + K * K) / a0;
  const phases = PHASES_CRETE;
  const surech = rate < 176_400;
  const poids = canaux.map((_, c) => (nc >= 6 ? (c === 3 ? 0 : c === 4 || c === 5 ? 1.41 : 1) : 1));
  const sousBloc = Math.max(1, Math.round(fs / 10));
  const energie = new Float64Array(nc > 0 ? n : 0);
  let crete = 0;
  for (let c = 0; c < nc; c++) {
    const x = canaux[c]!;
    const w = poids[c]!;
    let s0 = 0;
    let s1 = 0;
    let s2 = 0;
    let s3 = 0;
    const hist = new Float64Array(12);
    let tete = 0;
    for (let i = 0; i < n; i++) {
      const v = Number(x[i]);
      const u = pb0 * v + s0;
      s0 = pb1 * v - pa1 * u + s1;
      s1 = pb2 * v - pa2 * u;
      const y = u + s2;
      s2 = -2 * u - ha1 * y + s3;
      s3 = u - ha2 * y;
      energie[i]! += y * y * w;
      const a = Math.abs(v);
      if (a > crete) crete = a;
      if (surech) {
        // The history is a ring: tete is the newest sample.
        tete = (tete + 11) % 12;
        hist[tete] = v;
        for (let p = 0; p < 4; p++) {
          const ph = phases[p]!;
          let acc = 0;
          for (let j = 0; j < 12; j++) acc += hist[(tete + j) % 12]! * ph[j]!;
          const b = Math.abs(acc);
          if (b > crete) crete = b;
        }
      }
    }
  }
  const blocs: number[] = [];
  const derniers: number[] = [];
  let somme = 0;
  let dans = 0;
  let complets = 0;
  for (let i = 0; i < n; i++) {
    somme += energie[i]!;
    if (++dans === sousBloc) {
      derniers.push(somme);
      if (derniers.length > 4) derniers.shift();
      complets++;
      somme = 0;
      dans = 0;
      if (complets >= 4) blocs.push((derniers[0]! + derniers[1]! + derniers[2]! + derniers[3]!) / (4 * sousBloc));
    }
  }
  if (blocs.length === 0) {
    let tout = 0;
    for (let i = 0; i < n; i++) tout += energie[i]!;
    blocs.push(tout / n);
  }
  const absolu = 1.1724653045822981e-7;
  const gates = blocs.filter((z) => z > absolu);
  let lufs: number | null = null;
  if (gates.length > 0) {
    const seuil = gates.reduce((a, b) => a + b, 0) / gates.length / 10;
    const retenus = gates.filter((z) => z > seuil);
    if (retenus.length > 0) lufs = 10 * Math.log10(retenus.reduce((a, b) => a + b, 0) / retenus.length) - 0.691;
  }
  return { lufs, creteDbtp: crete > 0 ? 20 * Math.log10(crete) : -Infinity };
}
