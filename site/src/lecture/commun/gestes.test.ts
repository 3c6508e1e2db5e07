import { describe, expect, it } from 'vitest';
import { estClic, tempsMolette } from './gestes.ts';

describe('the wheel over the time', () => {
  it.each<[string, number, number, number, number | null]>([
    ['one notch up goes 2 s forward', 10, 60, 1, 12],
    ['one notch down goes 2 s back', 10, 60, -1, 8],
    ['three notches at once', 10, 60, 3, 16],
    ['back past the start stops at 0', 1.5, 60, -1, 0],
    ['forward past the end stops at the end', 59, 60, 1, 60],
    ['an unknown position counts as 0', Number.NaN, 60, 1, 2],
    ['no notch: nothing moves', 10, 60, 0, null],
    ['no known duration: nothing moves', 10, Number.NaN, 1, null],
    ['a zero duration: nothing moves', 0, 0, 1, null],
  ])('%s', (_n, position, duree, n, attendu) => {
    expect(tempsMolette(position, duree, n)).toBe(attendu);
  });
});

describe('a middle click', () => {
  it.each<[number, number, boolean]>([
    [0, 0, true],
    [4, 0, true],
    [3, 3, false],
    [0, -5, false],
  ])('moved %i, %i px: a click %s', (dx, dy, attendu) => {
    expect(estClic(dx, dy)).toBe(attendu);
  });
});
