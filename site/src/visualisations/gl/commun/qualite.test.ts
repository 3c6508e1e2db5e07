import { describe, expect, it } from 'vitest';
import { borne, creerRegulateur, lireSonde, NIVEAU_MAX, NIVEAUX, niveauInitial, noterImage, REGLE, type Regulateur } from './qualite.ts';

/** `n` frames of `cout` ms, one every 16.7 ms from `t0`; returns the instant after the last. */
function images(r: Regulateur, n: number, cout: number, t0: number): number {
  let t = t0;
  for (let i = 0; i < n; i++) noterImage(r, cout, (t += 1000 / 60));
  return t;
}

describe('quality regulator', () => {
  it.each([
    // cost of every frame, level reached after one window from the top
    [REGLE.budget * 0.8, NIVEAU_MAX],
    [REGLE.budget * 1.2, NIVEAU_MAX - 1],
    [REGLE.budget * 3, NIVEAU_MAX - 2],
  ])('a window of %s ms frames leaves the top level at %s', (cout, niveau) => {
    const r = creerRegulateur();
    images(r, REGLE.images, cout, 0);
    expect(r.niveau).toBe(niveau);
  });

  it('late frames bring it down to the lowest level and no further', () => {
    const r = creerRegulateur();
    images(r, REGLE.images * 10, 200, 0);
    expect(r.niveau).toBe(0);
  });

  it('a few slow frames among cheap ones do not move it', () => {
    const r = creerRegulateur();
    let t = 0;
    for (let i = 0; i < REGLE.images * 5; i++) noterImage(r, i % 5 === 0 ? 300 : 4, (t += 16.7));
    expect(r.niveau).toBe(NIVEAU_MAX);
  });

  it('rises only after the wait and several cheap windows, one level at a time', () => {
    const r = creerRegulateur();
    let t = images(r, REGLE.images, 30, 0);
    expect(r.niveau).toBe(NIVEAU_MAX - 1);
    const chute = t;
    // Cheap frames inside the wait: the level holds.
    while (t < chute + REGLE.attente - 1000) t = images(r, REGLE.images, 2, t);
    expect(r.niveau).toBe(NIVEAU_MAX - 1);
    // After the wait, the next cheap windows in a row raise it by one.
    t = images(r, REGLE.images * REGLE.bonnes, 2, chute + REGLE.attente);
    expect(r.niveau).toBe(NIVEAU_MAX);
  });

  it('frames in the band between cheap and late hold the level and reset the count', () => {
    const r = creerRegulateur(2);
    const milieu = REGLE.budget * 0.75;
    let t = images(r, REGLE.images * (REGLE.bonnes - 1), 2, 0);
    t = images(r, REGLE.images, milieu, t);
    t = images(r, REGLE.images * (REGLE.bonnes - 1), 2, t);
    expect(r.niveau).toBe(2);
    images(r, REGLE.images, 2, t);
    expect(r.niveau).toBe(3);
  });

  it('a cost that is not a number is ignored', () => {
    const r = creerRegulateur();
    for (let i = 0; i < REGLE.images * 2; i++) noterImage(r, NaN, i);
    expect(r.couts.length).toBe(0);
  });
});

describe('quality levels', () => {
  it('every part grows from the lowest level to the top, which is the full setting', () => {
    for (let i = 1; i < NIVEAUX.length; i++)
      for (const k of ['echelle', 'pas', 'classes', 'flous'] as const) expect(NIVEAUX[i]![k]).toBeGreaterThanOrEqual(NIVEAUX[i - 1]![k]);
    expect(NIVEAUX[NIVEAU_MAX]).toMatchObject({ echelle: 1, pas: 1, classes: 1, flous: 1 });
  });

  it.each([
    [12, 1 / 3, 4],
    [4, 0.25, 1],
    [5, 0.2, 1],
    [1, 0.01, 1],
    [6, 1, 6],
  ])('borne(%s, %s) = %s', (max, part, n) => expect(borne(max, part)).toBe(n));
});

describe('software GL probe', () => {
  it.each([
    // ms for the large passes, ms for the one-pixel passes, million pixels, software
    [25, 1, 4.6, true],
    [1.2, 0.9, 4.6, false],
    [0.5, 0.9, 4.6, false],
  ])('%s ms against %s ms over %s Mpx: software %s', (grand, petit, mpx, logiciel) => {
    const s = lireSonde(grand, petit, mpx);
    expect(s.logiciel).toBe(logiciel);
    expect(s.msParMpx).toBeGreaterThanOrEqual(0);
    expect(niveauInitial(s)).toBe(logiciel ? NIVEAU_MAX - 1 : NIVEAU_MAX);
  });
});
