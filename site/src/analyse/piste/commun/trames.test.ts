import { describe, expect, it } from 'vitest';
import { imageDemitons, nettoyerAllumes } from './trames.ts';

const SR = 22050;

/** Harmonics [multiple, amplitude] of f0 for `s` seconds. */
function ton(f0: number, harmoniques: [number, number][], s: number): Float32Array {
  const x = new Float32Array(Math.round(s * SR));
  for (let i = 0; i < x.length; i++) for (const [k, a] of harmoniques) x[i] = x[i]! + a * Math.sin((2 * Math.PI * k * f0 * i) / SR);
  return x;
}

describe('the semitone picture', () => {
  it.each([
    ['a lit run of 2 pictures disappears', [0, 9, 9, 0, 0, 0], [0, 0, 0, 0, 0, 0]],
    ['a gap of 2 pictures inside a lit run is filled', [7, 8, 9, 0, 0, 5, 5], [7, 8, 9, 9, 9, 5, 5]],
    ['a gap of 3 pictures stays', [7, 8, 9, 0, 0, 0, 5, 5, 5], [7, 8, 9, 0, 0, 0, 5, 5, 5]],
    ['a run of 3 pictures stays', [0, 4, 4, 4, 0], [0, 4, 4, 4, 0]],
  ])('%s', (_n, avant, apres) => {
    const v = Uint8Array.from(avant);
    nettoyerAllumes(v, v.length, 1, 0);
    expect(Array.from(v)).toEqual(apres);
  });

  it('lights a C3 with strong 2nd and 3rd harmonics as C3 alone among the notes, brighter by a quarter of them', () => {
    const im = imageDemitons(
      ton(
        440 * 2 ** ((48 - 69) / 12),
        [
          [1, 0.3],
          [2, 0.25],
          [3, 0.2],
        ],
        2,
      ),
    );
    const i = 60; // one second in
    const L = (p: number) => im.sgL[i * 72 + p - 28]!;
    const N = (p: number) => im.sgN[i * 72 + p - 28]!;
    expect([L(48) > 0, L(60) > 0, L(67) > 0]).toEqual([true, true, true]);
    expect([N(60), N(67)]).toEqual([0, 0]);
    expect(N(48)).toBe(Math.min(255, Math.round(L(48) + L(60) / 4 + L(67) / 4)));
    for (let p = 28; p < 100; p++) if (p !== 48) expect(N(p)).toBe(0);
  });

  it('finds no low-region hit for a hi-hat alone in silence', () => {
    const x = new Float32Array(3 * SR);
    let a = 7;
    for (let t = 0.25; t < 2.8; t += 0.25) {
      const i0 = Math.round(t * SR);
      let p1 = 0,
        p2 = 0;
      for (let i = 0; i < 0.15 * SR; i++) {
        a = (a * 1103515245 + 12345) >>> 0;
        const n = (a / 4294967296) * 2 - 1;
        // Twice differenced noise: its energy lies high.
        x[i0 + i] = 0.5 * (n - 2 * p1 + p2) * Math.exp((-i / SR) * 60);
        p2 = p1;
        p1 = n;
      }
    }
    const im = imageDemitons(x);
    let bas = 0,
      haut = 0;
    for (let i = 0; i < im.sgK.length; i += 3) ((bas += im.sgK[i]!), (haut += im.sgK[i + 2]!));
    expect(haut).toBeGreaterThan(0);
    expect(bas).toBe(0);
  });
});
