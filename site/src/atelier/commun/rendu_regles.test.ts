import { describe, expect, it } from 'vitest';
import { cvLayer, type Creation } from './creation.ts';
import {
  BLENDS,
  CacheVignettes,
  calquesDessines,
  copiesKal,
  copiesSerie,
  cqFrame,
  cqNew,
  echoDu,
  echoOpacites,
  opaciteCalque,
  opacitesSerie,
  opMelange,
  tranche,
  VIGNETTES_GARDEES,
} from './rendu_regles.ts';

/** Feeds `n` medians of intervals `iv` ms, one frame each `iv` ms from `t0`; the time reached. */
function medianes(Q: ReturnType<typeof cqNew>, iv: number, n: number, t0: number): number {
  let t = t0;
  for (let i = 0; i < 60 * n; i++) {
    t += iv;
    cqFrame(Q, iv, t);
  }
  return t;
}

describe("the player's automatic quality", () => {
  it('steps down by 25 % when frames take 40 % longer than the best median, at most to 50 %', () => {
    const Q = cqNew();
    let t = medianes(Q, 16.7, 2, 0);
    expect(Q.q).toBe(1);
    expect(Q.R).toBeCloseTo(16.7);
    t = medianes(Q, 25, 1, t);
    expect(Q.q).toBe(0.75);
    t = medianes(Q, 30, 1, t);
    expect(Q.q).toBe(0.5);
    medianes(Q, 40, 3, t);
    expect(Q.q).toBe(0.5);
  });

  it('rises only after 20 s and four good medians in a row', () => {
    const Q = cqNew();
    let t = medianes(Q, 16.7, 2, 0);
    t = medianes(Q, 25, 1, t);
    expect(Q.q).toBe(0.75);
    const baisse = t;
    // Four good medians come within 20 s: no rise yet.
    t = medianes(Q, 16.7, 4, t);
    expect(t - baisse).toBeLessThan(20000);
    expect(Q.q).toBe(0.75);
    // After 20 s the count of good medians still has to reach 4 in a row.
    while (t - baisse < 20000) t = medianes(Q, 16.7, 1, t);
    expect(Q.q).toBe(1);
    // A median neither good nor bad resets the count.
    const Q2 = cqNew();
    let u = medianes(Q2, 16.7, 2, 0);
    u = medianes(Q2, 25, 1, u);
    u += 30000;
    u = medianes(Q2, 16.7, 3, u);
    u = medianes(Q2, 20, 1, u);
    u = medianes(Q2, 16.7, 3, u);
    expect(Q2.q).toBe(0.75);
    medianes(Q2, 16.7, 1, u);
    expect(Q2.q).toBe(1);
  });

  it('ignores intervals beyond 100 ms and judges nothing at the first median', () => {
    const Q = cqNew();
    for (let i = 0; i < 200; i++) cqFrame(Q, 500, i * 500);
    expect(Q.n).toBe(0);
    medianes(Q, 60, 1, 0);
    expect(Q.q).toBe(1);
    expect(Q.R).toBe(17.5);
  });
});

describe('echoes', () => {
  it('takes a snapshot each gap (at least 0.02 s), and again when time went back', () => {
    expect(echoDu(NaN, 0, 0.12)).toBe(true);
    expect(echoDu(1, 1.1, 0.12)).toBe(false);
    expect(echoDu(1, 1.12, 0.12)).toBe(true);
    expect(echoDu(1, 1.01, 0)).toBe(false);
    expect(echoDu(1, 1.02, 0)).toBe(true);
    expect(echoDu(5, 2, 0.12)).toBe(true);
  });

  it('fades the newest to 1 − 0.85 × fade and each older one by that power', () => {
    const o = echoOpacites(3, 0.4);
    expect(o[0]).toBeCloseTo(0.66);
    expect(o[1]).toBeCloseTo(0.66 ** 2);
    expect(o[2]).toBeCloseTo(0.66 ** 3);
  });
});

describe('a layer on the trail', () => {
  it('draws at most 64 copies in series and 24 kaleidoscope copies', () => {
    const L = cvLayer('bars', { rep: 70, kal: 30, repFade: 0 });
    expect(copiesSerie(L)).toBe(64);
    expect(copiesKal(L)).toBe(24);
    // 64 copies plus the layer itself, from the farthest.
    expect(opacitesSerie(L, 1).filter((a) => a !== null)).toHaveLength(65);
    expect(copiesKal(cvLayer('bars', { kal: 0 }))).toBe(1);
  });

  it('leaves out copies fainter than 0.003', () => {
    const a = opacitesSerie(cvLayer('bars', { rep: 10, repFade: 0.5 }), 1);
    expect(a[a.length - 1]).toBe(1);
    expect(a[a.length - 2]).toBe(0.5);
    expect(a[0]).toBeNull(); // 0.5^10 < 0.003
    expect(a[a.length - 9]).toBeCloseTo(0.5 ** 8);
  });

  it.each([
    [1, 0, 0.5, 1],
    [1, 1, 0, 0],
    [1, 1, 1, 1],
    [0.8, 0.5, 0.5, 0.8 * (0.5 + 0.5 * 0.65)],
    [1, -1, 1, 0],
    [1, -0.5, 0.2, 1 - 0.5 * 0.26],
  ])('opacity %f, reaction %f, level %f gives %f', (alpha, aReact, lv, attendu) => {
    expect(opaciteCalque(cvLayer('bars', { alpha, aReact }), lv)).toBeCloseTo(attendu);
  });

  it('has the ten blend modes, normal for an unknown one', () => {
    expect(BLENDS.map((b) => b.id)).toEqual(['normal', 'add', 'screen', 'multiply', 'difference', 'overlay', 'lighten', 'exclusion', 'mask', 'cut']);
    expect(opMelange('mask')).toBe('destination-in');
    expect(opMelange('cut')).toBe('destination-out');
    expect(opMelange('nope')).toBe('source-over');
  });
});

describe('the layers drawn', () => {
  const crea = (layers: Creation['layers']): Creation => ({ id: 'c', name: 'x', bg: {} as Creation['bg'], fx: {}, layers });

  it('draws the solo layers only, when any is solo, back to front', () => {
    const a = cvLayer('bars', { id: 'la', solo: true });
    const b = cvLayer('ring', { id: 'lb' });
    const c = cvLayer('wave', { id: 'lc', solo: true });
    expect(calquesDessines(crea([a, b, c])).map((L) => L.id)).toEqual(['lc', 'la']);
  });

  it('skips hidden layers and types this system lacks', () => {
    const a = cvLayer('bars', { id: 'la', on: false });
    const b = cvLayer('ring', { id: 'lb' });
    const x = { ...cvLayer('bars', { id: 'lx' }), type: 'hologramme' };
    expect(calquesDessines(crea([a, b, x])).map((L) => L.id)).toEqual(['lb']);
    // A hidden solo layer does not silence the others.
    expect(calquesDessines(crea([{ ...a, solo: true }, b])).map((L) => L.id)).toEqual(['lb']);
  });
});

describe('the thumbnails', () => {
  it('drops creations (the oldest first) at 400 entries until 300 remain, keeping templates and types', () => {
    const C = new CacheVignettes();
    for (let i = 0; i < 150; i++) C.set(`type:t${i}`, 'x');
    for (let i = 0; i < 249; i++) C.set(`c:k${i}`, 'x');
    expect(C.size).toBe(399);
    C.set('c:k249', 'x');
    expect(C.size).toBe(VIGNETTES_GARDEES);
    expect(C.has('type:t0')).toBe(true);
    expect(C.has('c:k0')).toBe(false);
    expect(C.has('c:k249')).toBe(true);
  });

  it('works in slices that leave room for one more step within 12 ms', () => {
    let t = 0;
    let faits = 0;
    const pas = (): boolean => {
      t += 3;
      faits++;
      return faits < 100;
    };
    expect(tranche(pas, () => t)).toBe(true);
    expect(t).toBeLessThanOrEqual(12);
    expect(faits).toBe(4);
    let reste = true;
    while (reste) reste = tranche(pas, () => t);
    expect(faits).toBe(100);
  });
});
