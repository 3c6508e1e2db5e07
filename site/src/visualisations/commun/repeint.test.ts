import { describe, expect, it } from 'vitest';
import { aChange, creerEmpreinte, hauteursMini, N_MINI } from './repeint.ts';
import { apresLecture, creerTrame } from './trame.ts';

const barres = (...v: number[]): Int32Array => {
  const t = new Int32Array(N_MINI);
  t.set(v);
  return t;
};

describe('mini spectrum bar heights', () => {
  it.each([
    ['silence draws no bar', 0, 40, 0],
    ['a negative value draws no bar', -0.2, 40, 0],
    ['a trace of sound keeps one pixel', 0.001, 40, 1],
    ['full scale stops two pixels short of the top', 1, 40, 38],
    ['halfway, rounded', 0.5, 41, 20],
  ])('%s', (_nom, v, h, attendu) => {
    const mini = new Float32Array(N_MINI).fill(v);
    expect(hauteursMini(mini, h, new Int32Array(N_MINI))[7]).toBe(attendu);
  });
});

describe('a canvas is drawn again only when its picture changes', () => {
  const base = barres(3, 9, 12);
  it.each([
    ['the same bars, size and colours', 40, 20, 'a b', barres(3, 9, 12), false],
    ['one bar one pixel taller', 40, 20, 'a b', barres(3, 10, 12), true],
    ['a bar gone', 40, 20, 'a b', barres(3, 9, 0), true],
    ['another width', 41, 20, 'a b', barres(3, 9, 12), true],
    ['another height', 40, 21, 'a b', barres(3, 9, 12), true],
    ['other colours', 40, 20, 'a c', barres(3, 9, 12), true],
  ])('%s', (_nom, w, h, couleurs, formes, attendu) => {
    const e = creerEmpreinte(N_MINI);
    expect(aChange(e, 40, 20, 'a b', base)).toBe(true);
    expect(aChange(e, w, h, couleurs, formes)).toBe(attendu);
    // Once recorded, the same picture again draws nothing.
    expect(aChange(e, w, h, couleurs, formes)).toBe(false);
  });

  it('a cleared canvas (resized) is drawn again with the same bars', () => {
    const e = creerEmpreinte(N_MINI);
    aChange(e, 40, 20, 'a b', base);
    e.valide = false;
    expect(aChange(e, 40, 20, 'a b', base)).toBe(true);
  });

  it('the recorded bars are a copy: changing the caller’s array afterwards is seen', () => {
    const e = creerEmpreinte(N_MINI);
    const h = barres(1, 2, 3);
    aChange(e, 40, 20, 'a b', h);
    h[1] = 5;
    expect(aChange(e, 40, 20, 'a b', h)).toBe(true);
  });

  it('a steady tone settles the mini spectrum: after its first frames the button draws nothing', () => {
    const A = creerTrame();
    A.freq.fill(-120);
    for (let k = 36; k < 40; k++) A.freq[k] = -20;
    const e = creerEmpreinte(N_MINI);
    const h = new Int32Array(N_MINI);
    const dessins: boolean[] = [];
    for (let i = 0; i < 120; i++) {
      apresLecture(A, 1000 + i * 16.7, 48000);
      dessins.push(aChange(e, 60, 40, 'a b', hauteursMini(A.mini, 40, h)));
    }
    expect(dessins[0]).toBe(true);
    expect(dessins.slice(60).some(Boolean)).toBe(false);
  });
});
