import { describe, expect, it } from 'vitest';
import { etatTri, trier, triSuivant, type Triable } from './tri.ts';

const coll = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });
const cmp = (a: string, b: string) => coll.compare(a, b);

const r = (name: string, o: Partial<Triable> = {}): Triable => ({
  name,
  ext: name.slice(name.lastIndexOf('.') + 1),
  duration: null,
  size: null,
  tags: null,
  ...o,
});

const noms = (l: Triable[]) => l.map((x) => x.name);

describe('sort keys', () => {
  it('names use French collation: numbers in order, accents and case as base letters', () => {
    const l = ['piste 10.wav', 'Été.wav', 'piste 2.wav', 'ete b.wav', 'Zèbre.wav', 'abc.wav', 'Œuvre.wav'].map((n) => r(n));
    expect(noms(trier(l, { key: 'name', dir: 1 }, cmp))).toEqual(['abc.wav', 'ete b.wav', 'Été.wav', 'Œuvre.wav', 'piste 2.wav', 'piste 10.wav', 'Zèbre.wav']);
    expect(noms(trier(l, { key: 'name', dir: -1 }, cmp))[0]).toBe('Zèbre.wav');
  });

  const l = [r('b.wav', { duration: 5, size: 10 }), r('a.flac', { duration: 5 }), r('c.mp3', { duration: 1, size: 3 }), r('d.wav')];
  it.each([
    ['duration', 1, ['c.mp3', 'a.flac', 'b.wav', 'd.wav']],
    ['duration', -1, ['b.wav', 'a.flac', 'c.mp3', 'd.wav']],
    ['size', 1, ['c.mp3', 'b.wav', 'a.flac', 'd.wav']],
    ['size', -1, ['b.wav', 'c.mp3', 'a.flac', 'd.wav']],
    ['ext', 1, ['a.flac', 'c.mp3', 'b.wav', 'd.wav']],
    ['ext', -1, ['d.wav', 'b.wav', 'c.mp3', 'a.flac']],
  ])('%s direction %d', (key, dir, attendu) => {
    expect(noms(trier(l, { key, dir }, cmp))).toEqual(attendu);
  });

  const t = [
    r('a', { tags: { bpm: 120, artiste: 'Zoé' } }),
    r('b', { tags: { bpm: 92.5, artiste: 'élodie' } }),
    r('c', { tags: null }),
    r('d', { tags: { bpm: 120, artiste: '' } }),
    r('e', { tags: { bpm: null, artiste: 'Anne' } }),
  ];
  it.each([
    ['bpm', 1, ['b', 'a', 'd', 'c', 'e']],
    ['bpm', -1, ['a', 'd', 'b', 'c', 'e']],
    ['artiste', 1, ['e', 'b', 'a', 'c', 'd']],
    ['artiste', -1, ['a', 'b', 'e', 'c', 'd']],
  ])('tag %s direction %d: no value last, ties by name ascending', (key, dir, attendu) => {
    expect(noms(trier(t, { key, dir }, cmp))).toEqual(attendu);
  });

  it('note: best first in direction 1, unrated last both ways, rank read once per record', () => {
    const rangs: Record<string, number> = { a: 0, b: 3, c: 11, d: 3, e: 0 };
    let lus = 0;
    const rang = (x: Triable) => (lus++, rangs[x.name]!);
    const l5 = ['e', 'd', 'c', 'b', 'a'].map((n) => r(n));
    expect(noms(trier(l5, { key: 'note', dir: 1 }, cmp, rang))).toEqual(['c', 'b', 'd', 'a', 'e']);
    expect(lus).toBe(5);
    expect(noms(trier(l5, { key: 'note', dir: -1 }, cmp, rang))).toEqual(['b', 'd', 'c', 'a', 'e']);
  });

  it.each([
    [{ key: 'name', dir: 1 }, 'name', { key: 'name', dir: -1 }],
    [{ key: 'name', dir: -1 }, 'size', { key: 'size', dir: 1 }],
  ])('header click on %j, %s', (avant, cle, apres) => {
    expect(triSuivant(avant, cle)).toEqual(apres);
  });

  it.each([
    [{ key: 'name', dir: 1 }, 'name', 'ascending'],
    [{ key: 'name', dir: -1 }, 'name', 'descending'],
    [{ key: 'note', dir: 1 }, 'note', 'descending'],
    [{ key: 'note', dir: -1 }, 'note', 'ascending'],
    [{ key: 'note', dir: 1 }, 'name', 'none'],
  ])('sort state of %j for %s', (tri, cle, attendu) => {
    expect(etatTri(tri, cle)).toBe(attendu);
  });
});
