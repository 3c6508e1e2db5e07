import { describe, expect, it } from 'vitest';
import { creerColonnes, geometrieColonnes, suivreColonnes } from './canaux.ts';

const SIX = ['L', 'R', 'C', 'LFE', 'Ls', 'Rs'];
const niveaux = (pk: number, rms: number) => ({ noms: SIX, cretes: SIX.map(() => pk), rms: SIX.map(() => rms) });

describe('per-channel meter ballistics', () => {
  it('a peak rises at once and falls by 24 dB/s; the RMS rises by min(1, 30·dt) of the gap', () => {
    const c = creerColonnes();
    suivreColonnes(c, niveaux(-60, -60), 0);
    suivreColonnes(c, niveaux(-6, -12), 0.01);
    expect(c.crete[0]).toBe(-6);
    expect(c.rms[0]).toBeCloseTo(-60 + 0.3 * 48, 9);
    suivreColonnes(c, niveaux(-40, -12), 0.11);
    expect(c.crete[0]).toBeCloseTo(-6 - 2.4, 9);
  });

  it('the RMS falls by at most 20 dB/s, and a frame counts for at most 0.1 s', () => {
    const c = creerColonnes();
    suivreColonnes(c, niveaux(0, 0), 0);
    suivreColonnes(c, niveaux(0, 0), 0.05);
    const avant = c.rms[0]!;
    suivreColonnes(c, niveaux(-60, -60), 5);
    expect(c.rms[0]).toBeCloseTo(avant - 2, 9);
  });

  it('a held peak stays 1.5 s, then follows the falling peak', () => {
    const c = creerColonnes();
    suivreColonnes(c, niveaux(-3, -20), 0);
    for (let t = 0.1; t <= 1.45; t += 0.1) suivreColonnes(c, niveaux(-50, -20), t);
    expect(c.tenue[0]).toBe(-3);
    suivreColonnes(c, niveaux(-50, -20), 1.6);
    expect(c.tenue[0]).toBe(c.crete[0]);
  });

  it('when playback stops every value falls towards −60', () => {
    const c = creerColonnes();
    suivreColonnes(c, niveaux(-1, -1), 0);
    for (let t = 0.1; t < 6; t += 0.1) suivreColonnes(c, null, t);
    expect(c.crete.every((v) => v === -60)).toBe(true);
    expect(c.rms.every((v) => v < -59)).toBe(true);
  });

  it('levels out of range are held to −60..0, and new channel names start from the floor', () => {
    const c = creerColonnes();
    suivreColonnes(c, { noms: SIX, cretes: [3, -120, NaN, 0, -1, -2], rms: SIX.map(() => -70) }, 0);
    expect(c.crete).toEqual([0, -60, -60, 0, -1, -2]);
    suivreColonnes(c, { noms: ['L', 'R', 'C'], cretes: [-5, -5, -5], rms: [-5, -5, -5] }, 0.01);
    expect(c.noms).toEqual(['L', 'R', 'C']);
    expect(c.tenue).toEqual([-5, -5, -5]);
  });

  it.each<[number, number, { colonne: number; barre: number }]>([
    [6, 1, { colonne: 18, barre: 8 }],
    [8, 2, { colonne: 36, barre: 16 }],
    [12, 1, { colonne: 13, barre: 6 }],
  ])('%i channels at ratio %i', (n, dpr, g) => expect(geometrieColonnes(n, dpr)).toEqual(g));
});
