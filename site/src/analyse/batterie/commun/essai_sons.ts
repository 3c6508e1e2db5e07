// Small synthetic sounds at 22,050 Hz for the tests of the drum-hit analysis.

export const SR = 22050;

/** A kick: a sine falling from 150 to 50 Hz within about 30 ms, decaying over 0.25 s, faded out over its last 0.15 s. */
export function kick(duree = 0.45, gain = 0.8): Float32Array {
  const n = Math.round(duree * SR),
    y = new Float32Array(n);
  let ph = 0;
  for (let i = 0; i < n; i++) {
    const t = i / SR;
    ph += (2 * Math.PI * (50 + 100 * Math.exp(-t / 0.03))) / SR;
    y[i] = gain * Math.sin(ph) * Math.exp(-t / 0.25) * Math.min(1, t / 0.001, (duree - t) / 0.15);
  }
  return y;
}

/** A bass note of MIDI pitch p: six harmonics, 5 ms attack, held, 30 ms release. */
export function basse(p: number, duree: number, gain = 0.35): Float32Array {
  const n = Math.round(duree * SR),
    y = new Float32Array(n),
    f = 440 * 2 ** ((p - 69) / 12);
  for (let i = 0; i < n; i++) {
    const t = i / SR;
    let v = 0;
    for (let h = 1; h <= 6; h++) v += Math.sin(2 * Math.PI * f * h * t) / h;
    const env = Math.min(1, t / 0.005) * Math.min(1, (duree - t) / 0.03) * (0.6 + 0.4 * Math.exp(-t / 0.3));
    y[i] = gain * v * env;
  }
  return y;
}

/** Noise through a crude band: a snare-like burst, decaying over `tau` s. */
export function bruit(duree: number, tau: number, gain: number, graine = 1): Float32Array {
  const n = Math.round(duree * SR),
    y = new Float32Array(n);
  let s = graine >>> 0,
    prec = 0;
  for (let i = 0; i < n; i++) {
    s = (s * 1664525 + 1013904223) >>> 0;
    const r = s / 2 ** 32 - 0.5;
    const v = r - prec; // first difference: the highs
    prec = r;
    y[i] = gain * v * Math.exp(-i / SR / tau);
  }
  return y;
}

/** Adds s into x from time t (s). */
export function poser(x: Float32Array, s: Float32Array, t: number): void {
  const a = Math.round(t * SR);
  for (let i = 0; i < s.length && a + i < x.length; i++) if (a + i >= 0) x[a + i]! += s[i]!;
}

export const renverse = (s: Float32Array) => Float32Array.from(s).reverse();
