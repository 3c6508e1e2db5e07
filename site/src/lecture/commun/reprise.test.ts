import { describe, expect, it } from 'vitest';
import { etatReprise, lireReprise, positionReprise } from './reprise.ts';

describe('resume record written', () => {
  it.each<[string, string | null, number, number, boolean, number | null]>([
    ['a position rounded to hundredths', '/m/a.flac', 12.3456, 200, false, 12.35],
    ['within 1 s of the end', '/m/a.flac', 199.5, 200, false, 0],
    ['just over 1 s before the end', '/m/a.flac', 198.9, 200, false, 198.9],
    ['a finished track', '/m/a.flac', 200, 200, true, 0],
    ['an unknown duration', '/m/a.flac', 42, Number.NaN, false, 42],
    ['a time that is not a number', '/m/a.flac', Number.NaN, 200, false, 0],
    ['no path', '', 12, 200, false, null],
  ])('%s', (_cas, chemin, t, duree, fini, attendu) => {
    const r = etatReprise(chemin, t, duree, fini);
    expect(r === null ? null : r.t).toBe(attendu);
    if (r) expect(r).toEqual({ v: 1, chemin, t: attendu });
  });
});

describe('resume record read back', () => {
  it.each([
    ['{"v":1,"chemin":"/m/a.flac","t":12.5}', { chemin: '/m/a.flac', t: 12.5 }],
    ['{"v":1,"chemin":"/m/a.flac"}', { chemin: '/m/a.flac', t: 0 }],
    ['{"v":2,"chemin":"/m/a.flac","t":1}', null],
    ['{"v":1,"chemin":"","t":1}', null],
    ['{"chemin":"/m/a.flac","t":3}', null],
    ['[1]', null],
    ['pas du json', null],
    [null, null],
  ])('%j', (texte, attendu) => {
    expect(lireReprise(texte)).toEqual(attendu);
  });

  it.each([
    [12.5, 200, 12.5],
    [0.9, 200, null],
    [1, 200, 1],
    [199.96, 200, null],
    [199.9, 200, 199.9],
    [30, Number.NaN, 30],
  ])('time %d of %d is restored as %j', (t, duree, attendu) => {
    expect(positionReprise(t, duree)).toBe(attendu);
  });
});
