import { describe, expect, it } from 'vitest';
import { fmtLu, luBlock, luFeed, luNew, lufs, luSaut, TP_H } from './sonie.ts';
import { sinus } from './essai_signal.ts';

/** Feeds a stereo signal in 60 Hz frames, as the loop does. */
function nourrir(sr: number, L: Float32Array, R: Float32Array) {
  const lu = luNew(sr);
  const pas = Math.round(sr / 60);
  for (let d = 0; d < L.length; d += pas) luFeed(lu, L, R, d, Math.min(pas, L.length - d));
  return lu;
}

describe('loudness of the frames', () => {
  it.each([44100, 48000])('a 1 kHz sine at −20 dBFS in both channels reads −20.0 LUFS at %s Hz', (sr) => {
    const x = sinus(sr * 3, sr, 1000, 0.1);
    const lu = nourrir(sr, x, x);
    expect(lu.M).toBeGreaterThan(-20.1);
    expect(lu.M).toBeLessThan(-19.9);
    expect(lu.I).toBeGreaterThan(-20.1);
    expect(lu.I).toBeLessThan(-19.9);
    expect(fmtLu(lu.I, ',')).toBe('−20,0');
  });

  it('momentary is known from the fourth sub-block, short-term from the thirtieth', () => {
    const sr = 48000;
    const x = sinus(sr * 0.35, sr, 1000, 0.1);
    const lu = nourrir(sr, x, x);
    expect(lu.nb).toBe(3);
    expect(lu.I).toBe(-Infinity);
    luFeed(lu, x, x, 0, 4800);
    expect(lu.M).toBeCloseTo(-20, 0);
    expect(lu.LRA).toBeNull();
  });

  it('a sample peak of 0.9 between two samples of opposite sign reads above it in true peak', () => {
    const sr = 48000;
    // A quarter-rate sine at 45°: every sample is ±0.9, the wave itself reaches 0.9 × √2.
    const x = sinus(sr, sr, sr / 4, 0.9 * Math.SQRT2, Math.PI / 4);
    const lu = nourrir(sr, x, x);
    expect(lu.tp).toBeGreaterThan(20 * Math.log10(0.9) + 2.5);
    expect(lu.tp).toBeLessThan(20 * Math.log10(0.9 * Math.SQRT2) + 0.1);
    // A low tone reads its sample peak within a few hundredths of a dB.
    const y = sinus(sr, sr, 997, 0.5);
    expect(nourrir(sr, y, y).tp).toBeCloseTo(20 * Math.log10(0.5), 1);
  });

  it('the true peak is the highest interpolated value, whatever the pieces the samples come in', () => {
    // Noise whose level swells and falls (most pieces quieter than the peak so far, which
    // the measure may pass over), then a quiet tail with one louder inter-sample peak.
    const sr = 48000;
    const n = 3 * sr;
    const L = new Float32Array(n);
    const R = new Float32Array(n);
    let g = 7;
    const bruit = () => ((g = (g * 1103515245 + 12345) >>> 0) / 2 ** 32) * 2 - 1;
    for (let i = 0; i < n; i++) {
      const env = i < 2 * sr ? 0.1 + 0.6 * Math.abs(Math.sin(i / 7000)) ** 6 : 0.05;
      L[i] = env * bruit();
      R[i] = env * bruit() * 0.5;
    }
    const k = Math.round(2.5 * sr);
    // A quarter-rate burst at 45°: its samples stay under the noise's, its wave does not.
    for (let i = 0; i < 64; i++) R[k + i] = 0.9 * Math.sin((Math.PI / 2) * i + Math.PI / 4);
    // The reference: every phase of the interpolator at every sample of both channels.
    let attendu = 0;
    for (const x of [L, R])
      for (let i = 12; i < n; i++)
        for (let p = 0; p < 4; p++) {
          let y = 0;
          for (let j = 0; j < 12; j++) y += TP_H[p + 4 * j]! * x[i - j]!;
          attendu = Math.max(attendu, Math.abs(y));
        }
    for (const pas of [1, 441, 800, 4800, 7919, n]) {
      const lu = luNew(sr);
      luSaut(lu);
      for (let d = 0; d < n; d += pas) luFeed(lu, L, R, d, Math.min(pas, n - d));
      luBlock(lu, 1e-3);
      expect(lu.tp, `in pieces of ${pas}`).toBeCloseTo(20 * Math.log10(attendu), 9);
    }
  });

  it('a break in the samples (frames lost) is not read as a true peak', () => {
    const sr = 48000;
    const a = sinus(sr, sr, 1000, 0.1);
    // The first sine stops at a zero crossing, the second starts at its trough.
    const b = sinus(sr, sr, 1000, 0.1, -Math.PI / 2);
    const x = new Float32Array(2 * sr);
    const cut = sr / 2;
    x.set(a.subarray(0, cut), 0);
    x.set(b, cut);
    const lu = luNew(sr);
    luFeed(lu, x, x, 0, cut);
    luSaut(lu);
    luFeed(lu, x, x, cut, sr);
    luBlock(lu, 1e-3);
    expect(lu.tp).toBeLessThan(-19.9);
    // Without the mark, the jump from the sine's zero to its crest overshoots.
    const sans = luNew(sr);
    luFeed(sans, x, x, 0, cut + sr);
    expect(sans.tp).toBeGreaterThan(-19.9);
  });

  it('integrated loudness ignores blocks under −70 LUFS, then those more than 10 LU under the rest', () => {
    const z = (l: number) => 10 ** ((l + 0.691) / 10);
    const lu = luNew(48000);
    for (let i = 0; i < 600; i++) luBlock(lu, z(-23));
    const seul = lu.I;
    expect(seul).toBeCloseTo(-23, 1);
    for (let i = 0; i < 3000; i++) luBlock(lu, z(-80));
    expect(lu.I).toBeCloseTo(-23, 1);
    for (let i = 0; i < 600; i++) luBlock(lu, z(-40));
    expect(lu.I).toBeCloseTo(-23, 1);
    // Within 10 LU of the mean, a quieter part counts.
    for (let i = 0; i < 600; i++) luBlock(lu, z(-28));
    expect(lu.I).toBeLessThan(-24);
  });

  it('a track longer than two hours keeps its start in the integrated value', () => {
    const z = (l: number) => 10 ** ((l + 0.691) / 10);
    const lu = luNew(48000);
    // One hour at −12 LUFS, then two at −18: the mean energy of all blocks.
    for (let i = 0; i < 36000; i++) luBlock(lu, z(-12));
    for (let i = 0; i < 72000; i++) luBlock(lu, z(-18));
    const attendu = lufs((z(-12) + 2 * z(-18)) / 3);
    expect(lu.I).toBeCloseTo(attendu, 1);
    expect(lu.hM.length).toBeLessThanOrEqual(3000);
    expect(lu.hStep).toBeGreaterThan(0.1);
  });

  it('the range is refreshed once a second from the short-term values', () => {
    const z = (l: number) => 10 ** ((l + 0.691) / 10);
    const lu = luNew(48000);
    for (let i = 0; i < 300; i++) luBlock(lu, z(-20));
    for (let i = 0; i < 300; i++) luBlock(lu, z(-30));
    expect(lu.LRA).toBeGreaterThan(8);
    expect(lu.LRA).toBeLessThan(11);
  });

  it.each([
    [-20, ',', 1, '−20,0'],
    [-14.04, '.', 1, '−14.0'],
    [-0.04, ',', 1, '0,0'],
    [3.25, ',', 2, '3,25'],
    [-70, ',', 1, '—'],
    [-Infinity, ',', 1, '—'],
    [NaN, ',', 1, '—'],
  ])('fmtLu(%s, %s, %s) is %s', (v, dec, d, t) => {
    expect(fmtLu(v, dec, d)).toBe(t);
  });
});
