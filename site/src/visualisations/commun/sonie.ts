// The per-frame loudness record: BS.1770-4 momentary, short-term and gated
// integrated loudness, EBU Tech 3342 loudness range, 4× oversampled true
// peak. Fed with the samples new since the previous frame.
//
// The integrated value keeps every 400 ms block above −70 LUFS in a histogram
// of 0.01 LU bins holding their count and summed mean squares, so a track of
// any length is measured from its start (a list of blocks would have to drop
// its oldest entries after some hours).

/** Bins of the integrated histogram: 0.01 LU from −70 to +10 LUFS. */
const GI_PAS = 0.01;
const GI_BAS = -70;
const GI_N = 8000;

export interface Sonie {
  sr: number;
  f1: Float64Array;
  f2: Float64Array;
  /** Filter states: per channel, two per stage (left shelf, left high-pass, right shelf, right high-pass). */
  z: Float64Array;
  /** Samples per 100 ms sub-block. */
  sub: number;
  acc: number;
  accN: number;
  ring: Float64Array;
  nb: number;
  /** Seconds measured (0.1 per sub-block). */
  secs: number;
  /** Gated blocks: count and summed mean squares per 0.01 LU bin, and their totals. */
  giN: Uint32Array;
  giZ: Float64Array;
  giTotN: number;
  giTotZ: number;
  /** Lowest and highest bins holding blocks. */
  giMin: number;
  giMax: number;
  /** Short-term values for the range: 751 counters of 0.1 LU from −70 to +5 LUFS. */
  hist: Uint32Array;
  hN: number;
  hZ: number;
  M: number;
  S: number;
  I: number;
  LRA: number | null;
  /** Highest true peak, dBTP. */
  tp: number;
  /** Linear maximum of the current sub-block. */
  tpNow: number;
  mMax: number;
  sMax: number;
  hM: number[];
  hS: number[];
  hStep: number;
  /** The true-peak interpolator's history: the last 11 samples of each channel, oldest first. */
  xL: Float64Array;
  xR: Float64Array;
  /** Samples still to enter the true-peak history before it measures again (after a break in the samples). */
  tpSkip: number;
  /** Play position when the record was made, s (0 without a track). */
  since: number;
}

/** 48 taps, four phases of 12, each phase of unit gain at 0 Hz (Kaiser window, beta 5). */
export const TP_H: Float64Array = (() => {
  const i0 = (x: number): number => {
    let s = 1;
    let t = 1;
    for (let k = 1; k < 29; k++) {
      t *= (x / 2 / k) ** 2;
      s += t;
    }
    return s;
  };
  const h = new Float64Array(48);
  const c = 23.5;
  for (let k = 0; k < 48; k++) {
    const u = (k - c) / 4;
    const sinc = u === 0 ? 1 : Math.sin(Math.PI * u) / (Math.PI * u);
    const r = (2 * k) / 47 - 1;
    h[k] = (sinc * i0(5 * Math.sqrt(Math.max(0, 1 - r * r)))) / i0(5);
  }
  for (let p = 0; p < 4; p++) {
    let s = 0;
    for (let j = 0; j < 12; j++) s += h[p + 4 * j]!;
    for (let j = 0; j < 12; j++) h[p + 4 * j]! /= s;
  }
  return h;
})();

/** The BS.1770 48 kHz stage `b0 b1 b2 a1 a2` re-derived for `rate`. */
function etage(b0: number, b1: number, b2: number, a1: number, a2: number, rate: number): Float64Array {
  const KoQ = (2 - 2 * a2) / (a2 - a1 + 1);
  const K48 = Math.sqrt((a1 + a2 + 1) / (a2 - a1 + 1));
  const theta = Math.atan(K48);
  const Q = K48 / KoQ;
  const VB = (b0 - b2) / (1 - a2);
  const VH = (b0 - b1 + b2) / (a2 - a1 + 1);
  const VL = (b0 + b1 + b2) / (a1 + a2 + 1);
  const K = Math.tan((theta * 48000) / rate);
  const cf = 1 / (1 + K / Q + K * K);
  return Float64Array.of(
    (VH + (VB * K) / Q + VL * K * K) * cf,
    2 * (VL * K * K - VH) * cf,
    (VH - (VB * K) / Q + VL * K * K) * cf,
    2 * (K * K - 1) * cf,
    (1 - K / Q + K * K) * cf,
  );
}

export const lufs = (z: number): number => (z > 0 ? -0.691 + 10 * Math.log10(z) : -Infinity);

export function luNew(sr: number, since = 0): Sonie {
  return {
    sr,
    f1: etage(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585, sr),
    f2: etage(1, -2, 1, -1.99004745483398, 0.99007225036621, sr),
    z: new Float64Array(8),
    sub: Math.max(1, Math.round(sr / 10)),
    acc: 0,
    accN: 0,
    ring: new Float64Array(30),
    nb: 0,
    secs: 0,
    giN: new Uint32Array(GI_N),
    giZ: new Float64Array(GI_N),
    giTotN: 0,
    giTotZ: 0,
    giMin: GI_N,
    giMax: -1,
    hist: new Uint32Array(751),
    hN: 0,
    hZ: 0,
    M: -Infinity,
    S: -Infinity,
    I: -Infinity,
    LRA: null,
    tp: -Infinity,
    tpNow: 0,
    mMax: -Infinity,
    sMax: -Infinity,
    hM: [],
    hS: [],
    hStep: 0.1,
    xL: new Float64Array(11),
    xR: new Float64Array(11),
    tpSkip: 0,
    since,
  };
}

/**
 * The next samples do not follow the previous ones (frames were lost): the
 * interpolator's history is refilled before it measures, so the jump is not
 * read as a true peak.
 */
export function luSaut(lu: Sonie): void {
  lu.tpSkip = 12;
}

/** Each phase's taps, newest sample first, and the largest gain any phase can have (the sum of its taps' magnitudes). */
const TP_PHASES: Float64Array[] = [0, 1, 2, 3].map((p) => Float64Array.from({ length: 12 }, (_, j) => TP_H[p + 4 * j]!));
const TP_GAIN = Math.max(...TP_PHASES.map((c) => c.reduce((a, x) => a + Math.abs(x), 0)));

/** The interpolator's input: 11 samples of history, then the segment being measured (grown as needed). */
let tpBufL = new Float64Array(11 + 8192);
let tpBufR = new Float64Array(11 + 8192);

/** Highest magnitude the four phases reach at the samples `b[d …e − 1]` (d ≥ 11), each window ending at its sample. */
function crete4(b: Float64Array, d: number, e: number, haut: number): number {
  for (let p = 0; p < 4; p++) {
    const c = TP_PHASES[p]!;
    const c0 = c[0]!,
      c1 = c[1]!,
      c2 = c[2]!,
      c3 = c[3]!,
      c4 = c[4]!,
      c5 = c[5]!;
    const c6 = c[6]!,
      c7 = c[7]!,
      c8 = c[8]!,
      c9 = c[9]!,
      c10 = c[10]!,
      c11 = c[11]!;
    for (let k = d; k < e; k++) {
      // The same sum, in the same order, as a tap-by-tap loop from the newest sample.
      let y = c0 * b[k]!;
      y += c1 * b[k - 1]!;
      y += c2 * b[k - 2]!;
      y += c3 * b[k - 3]!;
      y += c4 * b[k - 4]!;
      y += c5 * b[k - 5]!;
      y += c6 * b[k - 6]!;
      y += c7 * b[k - 7]!;
      y += c8 * b[k - 8]!;
      y += c9 * b[k - 9]!;
      y += c10 * b[k - 10]!;
      y += c11 * b[k - 11]!;
      if (y < 0) y = -y;
      if (y > haut) haut = y;
    }
  }
  return haut;
}

/**
 * The true peak of samples `a` to `a + n − 1` into `lu.tpNow`, the history moved on. A
 * segment whose loudest sample times the largest phase gain stays under the peak the
 * track already holds cannot change it and is not interpolated.
 */
function tpSegment(lu: Sonie, L: ArrayLike<number>, R: ArrayLike<number>, a: number, n: number): void {
  if (tpBufL.length < 11 + n) {
    tpBufL = new Float64Array(11 + n);
    tpBufR = new Float64Array(11 + n);
  }
  const bl = tpBufL;
  const br = tpBufR;
  const { xL, xR } = lu;
  bl.set(xL);
  br.set(xR);
  let max = 0;
  for (let i = 0; i < 11; i++) {
    const l = bl[i]!;
    const r = br[i]!;
    if (l > max) max = l;
    else if (-l > max) max = -l;
    if (r > max) max = r;
    else if (-r > max) max = -r;
  }
  for (let i = 0; i < n; i++) {
    const l = L[a + i]!;
    const r = R[a + i]!;
    bl[11 + i] = l;
    br[11 + i] = r;
    if (l > max) max = l;
    else if (-l > max) max = -l;
    if (r > max) max = r;
    else if (-r > max) max = -r;
  }
  // Outputs measured: the first `tpSkip` samples after a break only fill the history.
  const saut = Math.min(lu.tpSkip, n);
  lu.tpSkip -= saut;
  const m = n - saut;
  const deja = Math.max(lu.tpNow, Number.isFinite(lu.tp) ? 10 ** (lu.tp / 20) : 0);
  if (m > 0 && TP_GAIN * max >= deja * (1 - 1e-9)) {
    lu.tpNow = crete4(br, 11 + saut, 11 + n, crete4(bl, 11 + saut, 11 + n, lu.tpNow));
  }
  xL.set(bl.subarray(n, n + 11));
  xR.set(br.subarray(n, n + 11));
}

/** Feeds samples `debut` to `debut + n − 1` of both channels. */
export function luFeed(lu: Sonie, L: ArrayLike<number>, R: ArrayLike<number>, debut: number, n: number): void {
  const { f1, f2, z } = lu;
  const [s0, s1, s2, s3, s4] = f1 as unknown as [number, number, number, number, number];
  const [h0, h1, h2, h3, h4] = f2 as unknown as [number, number, number, number, number];
  let i = debut;
  const fin = debut + n;
  while (i < fin) {
    // Up to the end of the current 100 ms sub-block, whose true peak and mean square close together.
    const e = Math.min(fin, i + (lu.sub - lu.accN));
    tpSegment(lu, L, R, i, e - i);
    let acc = lu.acc;
    let z0 = z[0]!,
      z1 = z[1]!,
      z2 = z[2]!,
      z3 = z[3]!,
      z4 = z[4]!,
      z5 = z[5]!,
      z6 = z[6]!,
      z7 = z[7]!;
    for (let k = i; k < e; k++) {
      const l = L[k]!;
      const r = R[k]!;
      // Transposed direct form II: shelf then high-pass, per channel.
      let y = s0 * l + z0;
      z0 = s1 * l - s3 * y + z1;
      z1 = s2 * l - s4 * y;
      let x = y;
      y = h0 * x + z2;
      z2 = h1 * x - h3 * y + z3;
      z3 = h2 * x - h4 * y;
      acc += y * y;
      y = s0 * r + z4;
      z4 = s1 * r - s3 * y + z5;
      z5 = s2 * r - s4 * y;
      x = y;
      y = h0 * x + z6;
      z6 = h1 * x - h3 * y + z7;
      z7 = h2 * x - h4 * y;
      acc += y * y;
    }
    z[0] = z0;
    z[1] = z1;
    z[2] = z2;
    z[3] = z3;
    z[4] = z4;
    z[5] = z5;
    z[6] = z6;
    z[7] = z7;
    lu.accN += e - i;
    lu.acc = acc;
    i = e;
    if (lu.accN >= lu.sub) {
      luBlock(lu, lu.acc / lu.accN);
      lu.acc = 0;
      lu.accN = 0;
    }
  }
}

/** The integrated loudness of the gated histogram: −70 LUFS absolute gate, then −10 LU relative. */
function integree(lu: Sonie): number {
  if (lu.giTotN === 0) return -Infinity;
  const gate = lufs(lu.giTotZ / lu.giTotN) - 10;
  // A bin counts when its lower edge is above the gate.
  const b0 = Math.max(lu.giMin, Math.ceil((gate - GI_BAS) / GI_PAS - 1e-9));
  let n = 0;
  let s = 0;
  for (let b = b0; b <= lu.giMax; b++) {
    n += lu.giN[b]!;
    s += lu.giZ[b]!;
  }
  return n > 0 ? lufs(s / n) : -Infinity;
}

function moyenne(ring: Float64Array, nb: number, k: number): number {
  const m = Math.min(k, nb);
  let s = 0;
  for (let i = 0; i < m; i++) s += ring[(nb - 1 - i) % 30]!;
  return s / m;
}

/** End of a 100 ms sub-block of mean square `z`. */
export function luBlock(lu: Sonie, z: number): void {
  lu.ring[lu.nb % 30] = z;
  lu.nb++;
  lu.secs += 0.1;
  const z4 = moyenne(lu.ring, lu.nb, 4);
  const z30 = moyenne(lu.ring, lu.nb, 30);
  lu.M = lufs(z4);
  lu.S = lufs(z30);
  if (lu.nb >= 4) {
    lu.mMax = Math.max(lu.mMax, lu.M);
    if (lu.M > -70) {
      const b = Math.min(GI_N - 1, Math.floor((lu.M - GI_BAS) / GI_PAS));
      lu.giN[b]!++;
      if (b < lu.giMin) lu.giMin = b;
      if (b > lu.giMax) lu.giMax = b;
      lu.giZ[b]! += z4;
      lu.giTotN++;
      lu.giTotZ += z4;
    }
  }
  if (lu.nb >= 30) {
    lu.sMax = Math.max(lu.sMax, lu.S);
    if (lu.S > -70) {
      lu.hist[Math.min(750, Math.max(0, Math.round((lu.S + 70) * 10)))]!++;
      lu.hN++;
      lu.hZ += z30;
    }
  }
  lu.I = integree(lu);
  if (lu.nb % 10 === 0 && lu.hN > 0) {
    const gate = lufs(lu.hZ / lu.hN) - 20;
    const b0 = Math.max(0, Math.ceil((gate + 70) * 10));
    let n = 0;
    for (let b = b0; b < 751; b++) n += lu.hist[b]!;
    if (n > 1) {
      let cum = 0;
      let lo = -1;
      let hi = -1;
      for (let b = b0; b < 751; b++) {
        cum += lu.hist[b]!;
        if (lo < 0 && cum >= 0.1 * n) lo = b;
        if (hi < 0 && cum >= 0.95 * n) {
          hi = b;
          break;
        }
      }
      lu.LRA = (hi - lo) / 10;
    }
  }
  if (lu.tpNow > 0) {
    lu.tp = Math.max(lu.tp, 20 * Math.log10(lu.tpNow));
    lu.tpNow = 0;
  }
  lu.hM.push(lu.M);
  lu.hS.push(lu.S);
  if (lu.hM.length > 3000) {
    lu.hM = paires(lu.hM);
    lu.hS = paires(lu.hS);
    lu.hStep *= 2;
  }
}

function paires(v: number[]): number[] {
  const r: number[] = [];
  for (let i = 0; i < v.length; i += 2) r.push(i + 1 < v.length ? Math.max(v[i]!, v[i + 1]!) : v[i]!);
  return r;
}

/**
 * A loudness value with `d` decimals, the language's decimal separator and a
 * typographic minus; an em dash for −70 or less and for non-finite values.
 */
export function fmtLu(v: number, dec: string, d = 1): string {
  if (!Number.isFinite(v) || v <= -70) return '—';
  const t = Math.abs(v).toFixed(d).replace('.', dec);
  return (v < 0 && Number(t.replace(dec, '.')) !== 0 ? '−' : '') + t;
}
