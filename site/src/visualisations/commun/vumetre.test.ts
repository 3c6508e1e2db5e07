import { describe, expect, it } from 'vitest';
import { marquesVumetre, temoinClips, texteCreteVumetre } from './vumetre.ts';

describe('level meter figures', () => {
  it.each<[string, number, number[]]>([
    ['a tall meter writes every mark', 600, [-6, -12, -24, -48]],
    // 60 px for 60 dB: -6 at 6, -12 at 12 (6 px: skipped), -24 at 24, -48 at 48.
    ['a short one skips a mark too close to the one above', 60, [-6, -24, -48]],
    // 20 px: -6 at 2, -24 at 8 (skipped), -48 at 16.
    ['a very short one keeps those 13 px apart', 20, [-6, -48]],
  ])('%s', (_cas, hauteur, attendu) => {
    expect(marquesVumetre((db) => (-db / 60) * hauteur)).toEqual(attendu);
  });

  it.each<[number, number, string, string, boolean]>([
    [-12.34, -20, '.', '−12.3', false],
    [-30, -3.06, ',', '−3,1', false],
    [-0.5, -70, '.', '−0.5', true],
    [-1, -1, '.', '−1.0', false],
    [-0.04, -0.04, '.', '0.0', true],
    [-59, -60, '.', '−∞', false],
    [-58.96, -80, '.', '−59.0', false],
    [Number.NEGATIVE_INFINITY, Number.NaN, '.', '−∞', false],
  ])('peak %d / %d', (g, d, dec, texte, danger) => {
    expect(texteCreteVumetre(g, d, dec)).toEqual({ texte, danger });
  });

  it.each<[number, boolean, string, string]>([
    [0, false, '', 'lo.clip.t0'],
    [1, true, '1', 'lo.clip.tn'],
    [99, true, '99', 'lo.clip.tn'],
    [100, true, '99+', 'lo.clip.tn'],
    [12345, true, '99+', 'lo.clip.tn'],
    [Number.NaN, false, '', 'lo.clip.t0'],
  ])('clip indicator for %d clips', (n, allume, texte, cle) => {
    expect(temoinClips(n)).toEqual({ allume, texte, cle });
  });
});
