import { describe, expect, it } from 'vitest';
import { couvre, estVirtuelle, fenetre, Hauteurs } from './fenetre.ts';
import { colDeplacer, colOrdre, motifsNoms, seuilTag, zoomPas } from './colonnes.ts';

describe('virtualisation window', () => {
  it.each([
    [1500, false],
    [1501, true],
    [0, false],
  ])('%d records virtualised: %s', (n, v) => expect(estVirtuelle(n)).toBe(v));

  const h = new Hauteurs(20000, 28);
  it.each([
    // y0, visible, a, b
    [0, 560, 0, 33],
    [28 * 100, 560, 88, 133],
    [28 * 100 + 27, 560, 88, 133],
    [28 * 19990, 560, 19978, 20000],
    [-50, 560, 0, 31],
    [28 * 30000, 560, 19987, 20000],
  ])('scroll %d, visible %d: rows %d to %d', (y0, vis, a, b) => {
    expect(fenetre(h, y0, vis)).toEqual({ a, b });
  });

  it.each([
    // built a, b, y0, visible, still held
    [88, 133, 28 * 100, 560, true],
    [88, 133, 28 * 94, 560, true],
    [88, 133, 28 * 93, 560, false],
    [88, 133, 28 * 106, 560, true],
    [88, 133, 28 * 107, 560, false],
    [0, 33, 0, 560, true],
    [19978, 20000, 28 * 19990, 560, true],
    [0, 0, 0, 560, false],
    [88, 133, 28 * 5000, 560, false],
  ])('rows %d to %d built, scroll %d, visible %d: held %s', (a, b, y0, vis, tenu) => {
    expect(couvre(h, { a, b }, y0, vis)).toBe(tenu);
  });

  it('measured heights move the rows below them and are found by bisection', () => {
    const k = new Hauteurs(10, 20);
    expect(k.poser(3, 20.1)).toBe(0);
    expect(k.poser(3, 50)).toBe(30);
    expect([k.haut(3), k.haut(4), k.total()]).toEqual([60, 110, 230]);
    expect([k.ligneA(59.9), k.ligneA(60), k.ligneA(109), k.ligneA(110), k.ligneA(1e9)]).toEqual([2, 3, 3, 4, 9]);
    expect(new Hauteurs(0, 20).ligneA(10)).toBe(0);
    expect(fenetre(new Hauteurs(0, 20), 0, 100)).toEqual({ a: 0, b: 0 });
  });
});

describe('columns and zoom', () => {
  it.each([
    [null, ['name', 'note', 'titre', 'artiste', 'album', 'bpm', 'ton', 'duration', 'ext', 'size']],
    [
      ['name', 'titre', 'artiste', 'album', 'bpm', 'ton', 'duration', 'ext', 'size'],
      ['name', 'note', 'titre', 'artiste', 'album', 'bpm', 'ton', 'duration', 'ext', 'size'],
    ],
    [
      ['size', 'x', 'size', 'duration'],
      ['name', 'note', 'titre', 'artiste', 'album', 'bpm', 'ton', 'size', 'duration', 'ext'],
    ],
    [
      ['duration', 'name'],
      ['duration', 'ext', 'size', 'name', 'note', 'titre', 'artiste', 'album', 'bpm', 'ton'],
    ],
  ])('saved order %j', (sauve, attendu) => expect(colOrdre(sauve)).toEqual(attendu));

  it('moves a column before or after another', () => {
    expect(colDeplacer(['a', 'b', 'c'], 'a', 'c', true)).toEqual(['b', 'c', 'a']);
    expect(colDeplacer(['a', 'b', 'c'], 'c', 'a', false)).toEqual(['c', 'a', 'b']);
  });

  it.each([
    [9, 2],
    [3, 1],
    [0, 1],
    [10, 2],
    [11, 3],
  ])('%d records need %d tagged ones', (n, s) => expect(seuilTag(n)).toBe(s));

  it.each([
    [1, 1, 1.1],
    [1, -1, 0.9],
    [1.2, 1, 1.25],
    [1.2, -1, 1.1],
    [3, 1, 3],
    [0.5, -1, 0.5],
    [7, -1, 2.5],
    ['x', 1, 1.1],
    [1.5, 0, 1],
  ])('zoom %j step %d gives %d', (v, d, z) => expect(zoomPas(v, d)).toBe(z));

  it.each([
    ['*.wav', 'A.WAV', true],
    ['*.wav', 'a.wav.bak', false],
    ['*.wav;kick*', 'Kick 1.flac', true],
    ['k?ck', 'kick', true],
    [' ; ', 'x', false],
  ])('pattern %j on %j', (m, nom, attendu) => expect(motifsNoms(m).some((r) => r.test(nom))).toBe(attendu));
});
