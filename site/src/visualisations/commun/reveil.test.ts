import { describe, expect, it } from 'vitest';
import { pasTete, REVEIL_MAX_MS, REVEIL_SIGNAL_CACHE_MS, REVEIL_SIGNAL_MS, reveilBoucle, TETE_PAS_MS } from './reveil.ts';

describe('reveilBoucle', () => {
  it.each([
    ['a view that moves at every frame', { chaqueImage: true, signal: Infinity, prochain: Infinity, periode: Infinity }, 'image'],
    ['a play head that crosses a column at every frame', { chaqueImage: false, signal: Infinity, prochain: 10, periode: 20 }, 'image'],
    ['a gesture', { chaqueImage: false, signal: Infinity, prochain: 0, periode: 0 }, 'image'],
    ['an unknown period', { chaqueImage: false, signal: Infinity, prochain: 50, periode: NaN }, 'image'],
    ['a head that moves every 150 ms', { chaqueImage: false, signal: Infinity, prochain: 150, periode: 150 }, 150],
    ['its next column due at once', { chaqueImage: false, signal: Infinity, prochain: 3, periode: 150 }, 3],
    ['its column just passed', { chaqueImage: false, signal: Infinity, prochain: -2, periode: 150 }, 0],
    [
      'the mini spectrum alone reads the signal ten times a second',
      { chaqueImage: false, signal: REVEIL_SIGNAL_MS, prochain: 150, periode: 150 },
      REVEIL_SIGNAL_MS,
    ],
    ['the mini spectrum beside a head due sooner', { chaqueImage: false, signal: REVEIL_SIGNAL_MS, prochain: 40, periode: 150 }, 40],
    [
      'the mini spectrum with the panel out of the layout',
      { chaqueImage: false, signal: REVEIL_SIGNAL_CACHE_MS, prochain: Infinity, periode: Infinity },
      REVEIL_SIGNAL_CACHE_MS,
    ],
    ['nothing due', { chaqueImage: false, signal: Infinity, prochain: Infinity, periode: Infinity }, REVEIL_MAX_MS],
    ['a head slower than the longest wait', { chaqueImage: false, signal: Infinity, prochain: 4000, periode: 4000 }, REVEIL_MAX_MS],
  ] as const)('%s', (_, b, attendu) => {
    expect(reveilBoucle(b)).toBe(attendu);
  });
});

describe('pasTete', () => {
  it.each([
    ['a head that follows the display', 20, 0],
    ['a gesture', 0, 0],
    ['a head that never moves by itself', Infinity, 0],
    ['an unknown period', NaN, 0],
    ['a head just slower than a frame and a half: four columns at a time', 26, 104],
    ['a 120 s track across 1,550 columns: five moves a second', 77, TETE_PAS_MS],
    ['a head slower than the step', 4000, TETE_PAS_MS],
  ] as const)('%s', (_, periode, attendu) => {
    expect(pasTete(periode)).toBe(attendu);
  });
});
