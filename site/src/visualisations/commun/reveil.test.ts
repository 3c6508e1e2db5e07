import { describe, expect, it } from 'vitest';
import { PERIODE } from './cadence.ts';
import { REVEIL_MAX_MS, reveilBoucle } from './reveil.ts';

describe('reveilBoucle', () => {
  it.each([
    ['a view that moves at every frame', { chaqueImage: true, signal: false, prochain: Infinity, periode: Infinity }, 'image'],
    ['a play head that crosses a column at every frame', { chaqueImage: false, signal: false, prochain: 10, periode: 20 }, 'image'],
    ['a gesture', { chaqueImage: false, signal: false, prochain: 0, periode: 0 }, 'image'],
    ['an unknown period', { chaqueImage: false, signal: false, prochain: 50, periode: NaN }, 'image'],
    ['a head that moves every 150 ms', { chaqueImage: false, signal: false, prochain: 150, periode: 150 }, 150],
    ['its next column due at once', { chaqueImage: false, signal: false, prochain: 3, periode: 150 }, 3],
    ['its column just passed', { chaqueImage: false, signal: false, prochain: -2, periode: 150 }, 0],
    ['the signal read at every step', { chaqueImage: false, signal: true, prochain: 150, periode: 150 }, PERIODE],
    ['nothing due', { chaqueImage: false, signal: false, prochain: Infinity, periode: Infinity }, REVEIL_MAX_MS],
    ['a head slower than the longest wait', { chaqueImage: false, signal: false, prochain: 4000, periode: 4000 }, REVEIL_MAX_MS],
  ] as const)('%s', (_, b, attendu) => {
    expect(reveilBoucle(b)).toBe(attendu);
  });
});
