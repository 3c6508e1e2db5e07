import { describe, expect, it } from 'vitest';
import type { EntreePalette } from './modules.ts';
import { arretsSg, ecrireEntree, jeuDeuxCouleurs, lireChoix, paMigre, valeurEntree, vcCalc, type JeuCouleurs } from './palette.ts';
import { SG_PAL } from './vues.ts';

/** Entries as views declare them: targets of the colour set, and own colours with a default. */
const PA_TABLE: Record<string, EntreePalette[]> = {
  log: [
    { id: 'graves', cible: 'wa' },
    { id: 'aigus', cible: 'wb' },
    { id: 'cretes', cible: 'acc' },
  ],
  gonio: [
    { id: 'gauche', def: (c) => c.wa },
    { id: 'droite', def: (c) => c.wb },
    { id: 'jauge', cible: 'acc' },
  ],
  lufs: [
    { id: 'courbe', cible: 'wb' },
    { id: 'bas', cible: 'wa' },
    { id: 'integre', cible: 'a' },
  ],
};

const JEU: JeuCouleurs = { a: '#f5ac4d', b: '#6f1282', wa: '#6546a0', wb: '#2d76ae', head: '#f240a8', acc: '#f240a8' };

describe('a stored choice', () => {
  it('is read entry by entry: invalid colours are dropped, short forms normalised, an unknown mode becomes palette mode', () => {
    const c = lireChoix({ log: { m: '??', s: { graves: '#ABC', aigus: 'rouge', cretes: 12 } } }, 'log');
    expect(c).toEqual({ m: 'p', s: { graves: '#aabbcc' } });
    expect(lireChoix({ log: 'x' }, 'log')).toBeNull();
    expect(lireChoix(null, 'log')).toBeNull();
  });

  it.each([
    [
      'palette mode: a target replaces its field, an own colour goes to the view',
      { m: 'p', s: { gauche: '#111111', jauge: '#222222' } },
      'gonio',
      { cols: { acc: '#222222' }, cust: { gauche: '#111111' }, v: null },
    ],
    ['mode "o": nothing', { m: 'o', a: '#111111' }, 'log', { cols: {}, cust: {}, v: null }],
    ['mode "une": one colour twice', { m: 'une', a: '#ff0000' }, 'log', { v: { a: '#ff0000', b: '#ff0000' } }],
    ['mode "deux": both colours', { m: 'deux', a: '#ff0000', b: '#0000ff' }, 'log', { v: { a: '#ff0000', b: '#0000ff' } }],
    ['mode "app": the two played colours', { m: 'app' }, 'log', { v: { a: JEU.a, b: JEU.b } }],
  ])('%s', (_nom, brut, id, attendu) => {
    const ef = vcCalc(lireChoix({ [id]: brut }, id), PA_TABLE[id]!, JEU);
    expect(ef).toMatchObject(attendu);
  });

  it('in mode "deux" is shown with each entry\'s resulting colour and converted at the first edit without any visible change', () => {
    const c = lireChoix({ lufs: { m: 'deux', a: '#ff0000', b: '#0000ff' } }, 'lufs')!;
    const avant = vcCalc(c, PA_TABLE['lufs']!, JEU);
    const vu = jeuDeuxCouleurs(avant.v!);
    const p = paMigre(c, PA_TABLE['lufs']!, JEU, [], () => ({}));
    expect(p.m).toBe('p');
    const apres = vcCalc(p, PA_TABLE['lufs']!, JEU);
    for (const e of PA_TABLE['lufs']!) expect(apres.cols[e.cible as keyof JeuCouleurs]).toBe(vu[e.cible as keyof JeuCouleurs]);
    for (const e of PA_TABLE['lufs']!) expect(valeurEntree(e, avant, JEU, [], {})).toBe(valeurEntree(e, apres, JEU, [], {}));
  });

  it('deleting its last entry removes the record', () => {
    const c = ecrireEntree(null, 'graves', '#123456');
    expect(c).toEqual({ m: 'p', s: { graves: '#123456' } });
    expect(ecrireEntree(c, 'graves', null)).toBeNull();
  });
});

describe('the spectrogram table under a choice', () => {
  it('with "faibles" alone, palette colours 2, 3 and 4 change and 5 to 8 stay', () => {
    const p = arretsSg({ cols: {}, cust: { faibles: '#ff0000' }, v: null });
    expect(p[2]).toBe('#ff0000');
    for (const i of [1, 3]) expect(p[i]).not.toBe(SG_PAL[i]);
    expect(p[0]).toBe(SG_PAL[0]);
    expect(p.slice(4)).toEqual(SG_PAL.slice(4));
  });

  it('with "moyens" and "forts", colour 6 is the mix of its two chosen neighbours', () => {
    const p = arretsSg({ cols: {}, cust: { moyens: '#000000', forts: '#ffffff' }, v: null });
    expect(p[5]).toBe('#808080');
    expect(p.slice(0, 3)).toEqual(SG_PAL.slice(0, 3));
  });

  it('with two colours has six stops from the first palette colour to b mixed with white', () => {
    const p = arretsSg({ cols: {}, cust: {}, v: { a: '#ff0000', b: '#0000ff', m: '#800080' } });
    expect(p).toHaveLength(6);
    expect([p[0], p[2], p[3], p[4], p[5]]).toEqual([SG_PAL[0], '#ff0000', '#800080', '#0000ff', '#b3b3ff']);
  });
});
