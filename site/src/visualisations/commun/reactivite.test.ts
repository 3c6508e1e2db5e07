import { describe, expect, it } from 'vitest';
import { creerReactivite, feel, hitsHM } from './reactivite.ts';
import { sinus, trameA } from './essai_signal.ts';
import { creerTrame } from './trame.ts';

const SR = 48000;
const PAS = SR / 60;

/** A constant pad at 440 Hz with kicks (55 Hz, decaying in 80 ms) starting at the given seconds. */
function morceau(secondes: number, coups: number[]): Float32Array {
  const n = Math.round(SR * secondes);
  const x = sinus(n, SR, 440, 0.08);
  for (const t of coups) {
    const d = Math.round(t * SR);
    for (let i = 0; i < 0.3 * SR && d + i < n; i++) x[d + i] = x[d + i]! + 0.8 * Math.exp(-i / (0.08 * SR)) * Math.sin((2 * Math.PI * 55 * i) / SR);
  }
  return x;
}

/** The times (ms from the start) of the steps where `P.boom` and `P.mo` were set. */
function ecouter(x: Float32Array) {
  const A = creerTrame();
  A.sr = SR;
  const P = creerReactivite();
  const booms: number[] = [];
  const mos: number[] = [];
  for (let fin = PAS, k = 0; fin <= x.length; fin += PAS, k++) {
    trameA(A, x, x, fin);
    const now = 1000 + (fin * 1000) / SR;
    feel(A, P, now, null);
    hitsHM(A, P, now);
    if (P.boom) booms.push(now - 1000);
    if (P.mo > 0) mos.push(now - 1000);
  }
  return { booms, mos, P };
}

describe('kicks and attacks', () => {
  it('a kick on a track of constant level is confirmed after holding 30 ms', () => {
    const { booms } = ecouter(morceau(3, [1.505]));
    expect(booms.length).toBe(1);
    // The candidate appears at the first frame that holds the kick.
    const premiere = Math.ceil(1505 / (1000 / 60)) * (1000 / 60);
    expect(booms[0]! - premiere).toBeGreaterThanOrEqual(30);
    expect(booms[0]! - premiere).toBeLessThan(60);
  });

  it('a second kick within 190 ms is ignored; one 400 ms later counts', () => {
    expect(ecouter(morceau(3, [1.5, 1.62])).booms.length).toBe(1);
    expect(ecouter(morceau(3, [1.5, 1.9])).booms.length).toBe(2);
  });

  it('a sustained chord onset gives a mid attack but no kick', () => {
    const n = SR * 3;
    const x = new Float32Array(n);
    for (const fr of [261.63, 329.63, 392]) {
      const s = sinus(n, SR, fr, 0.2);
      for (let i = SR * 1.5; i < n; i++) x[i] = x[i]! + s[i]!;
    }
    // A quiet floor before the chord, as a real recording has.
    const bruit = sinus(n, SR, 2000, 0.003);
    for (let i = 0; i < n; i++) x[i] = x[i]! + bruit[i]!;
    const { booms, mos } = ecouter(x);
    expect(booms).toEqual([]);
    expect(mos.length).toBe(1);
    expect(mos[0]! - 1500).toBeGreaterThanOrEqual(30);
  });

  it('silence moves nothing and produces no NaN', () => {
    const { booms, P } = ecouter(new Float32Array(SR));
    expect(booms).toEqual([]);
    for (const v of [P.kick, P.loud, P.hit, P.bass, P.lbAvg, P.lbVar, P.rAvg]) expect(Number.isFinite(v)).toBe(true);
  });
});
