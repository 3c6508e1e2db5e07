import { describe, expect, it } from 'vitest';
import { classer, loNorm, loScore, valeurCurseur, wheelSteps, type EntreeIndex } from './recherche.ts';

describe('loNorm', () => {
  it.each([
    ['Écoute', 'ecoute'],
    ['  Moteur   audio d’Ulma ', "moteur audio d'ulma"],
    ['−20 dB', '-20 db'],
    ['Crépuscule – Forêt', 'crepuscule - foret'],
    ['ＡＢＣ', 'ａｂｃ'],
  ])('%s → %s', (a, b) => expect(loNorm(a)).toBe(b));
});

describe('loScore', () => {
  const s = (texte: string, mots: string, q: string) => loScore(loNorm(texte), loNorm(mots), loNorm(q).split(' '));
  it.each([
    ['Casque stéréo', '', 'casque', 4],
    ['Mode casque', '', 'casque', 3],
    ['Écoute', 'volume, casque', 'casque', 1],
    ['Écoute', 'volume', 'casque', 0],
    // Terms start words: the middle of a word does not match.
    ['Normalisation', '', 'malis', 0],
    // Both words must start a word of the text or the keywords.
    ['Fondu à la pause', '', 'fondu pause', 7],
    ['Fondu à la pause', '', 'fondu arret', 0],
    // Accents typed or not give the same entries.
    ['Écoute', '', 'ecoute', 4],
    ['Ecoute', '', 'écoute', 4],
    // Japanese script matches anywhere.
    ['出力デバイス', '', 'デバイス', 3],
    ['エコー', 'オーディオ出力, 音量', '音量', 1],
  ])('%s [%s] ← %s = %d', (t, k, q, v) => expect(s(t, k, q)).toBe(v));
});

describe('classer', () => {
  const e = (cat: string, posCat: number, texte: string, motsCles = '', element: string | null = 'x'): EntreeIndex<string> => ({
    cat,
    posCat,
    texte,
    motsCles,
    element,
  });
  it('ranks by score, then category, then index order, and drops a category entry repeating a setting', () => {
    const index = [
      e('sortie', 1, 'Périphérique de sortie', 'casque'),
      e('sortie', 1, 'Sortie audio', 'casque, son', null),
      e('ecoute', 2, 'Casque', '', 'c'),
      e('ecoute', 2, 'Casque', 'casque', null),
      e('lecture', 0, 'Lecture', 'vitesse', null),
    ];
    const r = classer(index, loNorm('casque'));
    expect(r.map((x) => [x.cat, x.texte, x.element])).toEqual([
      ['ecoute', 'Casque', 'c'],
      ['sortie', 'Périphérique de sortie', 'x'],
      ['sortie', 'Sortie audio', null],
    ]);
  });
  it('keeps at most 40 results and nothing for an empty query', () => {
    const index = Array.from({ length: 60 }, (_, i) => e('c', 0, `Volume ${i}`));
    expect(classer(index, 'volume')).toHaveLength(40);
    expect(classer(index, '')).toEqual([]);
  });
});

describe('wheel', () => {
  it('a notch in line mode or of 50 units is one step, wheel up raises', () => {
    expect(wheelSteps(-3, true, 0).pas).toBe(1);
    expect(wheelSteps(120, false, 0).pas).toBe(-1);
  });
  it('a touchpad of 20 units three times gives one step and 10 carried', () => {
    let reste = 0;
    const pas: number[] = [];
    for (let k = 0; k < 3; k++) {
      const r = wheelSteps(-20, false, reste);
      pas.push(r.pas);
      reste = r.reste;
    }
    expect(pas).toEqual([0, 0, 1]);
    expect(reste).toBe(-10);
  });
  it.each([
    [0, 1, 0.1, -12, 12, 0.1],
    [11.95, 2, 0.1, -12, 12, 12],
    [0, -3, 0, 0, 100, 0],
    [50, 3, 0, 0, 100, 53],
  ])('slider %d moved %d steps of %d in [%d, %d] → %d', (v, n, p, a, b, r) => expect(valeurCurseur(v, n, p, a, b)).toBe(r));
});
