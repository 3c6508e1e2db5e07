import { describe, expect, it } from 'vitest';
import { ajouter, badge, cleFile, deplacer, places, retirer, reviser, tirer, type EntreeFile } from './file.ts';

const r = (id: string, path = `/m/${id}.mp3`): EntreeFile => ({ id, path });

describe('play queue', () => {
  it.each([
    [[1], '1'],
    [[1, 2], '1, 2'],
    [[1, 2, 5], '1, 2…'],
  ])('places %j show as %s', (p, t) => expect(badge(p)).toBe(t));

  it('the same file queued three times has three places; "Lire ensuite" goes in front', () => {
    const a = r('a');
    const b = r('b');
    let f = ajouter([], [a, a], false);
    f = ajouter(f, [b], true);
    f = ajouter(f, [a], false);
    expect(f.map((x) => x.id)).toEqual(['b', 'a', 'a', 'a']);
    expect(places(f).get(cleFile(a))).toEqual([2, 3, 4]);
  });

  it('keys by exact path: Song.mp3 and song.mp3 are two entries', () => {
    const f = [r('x', '/m/Song.mp3'), r('y', '/m/song.mp3')];
    expect(retirer(f, [r('z', '/m/song.mp3')])).toBe(1);
    expect(f.map((x) => x.id)).toEqual(['x']);
  });

  it('a re-read file is found again by its path; a file gone to the Trash leaves', () => {
    const neuf = r('a2', '/m/a.mp3');
    const f = [r('a'), r('b'), r('c')];
    const vivant = (e: EntreeFile) => (e.path === '/m/b.mp3' ? null : e.path === '/m/a.mp3' ? neuf : e);
    expect(reviser(f, vivant)).toBe(true);
    expect(f.map((x) => x.id)).toEqual(['a2', 'c']);
    expect(reviser(f, vivant)).toBe(false);
  });

  it('takes from the front until a live entry', () => {
    const f = [r('a'), r('b'), r('c')];
    expect(tirer(f, (e) => (e.id === 'a' ? null : e))?.id).toBe('b');
    expect(f.map((x) => x.id)).toEqual(['c']);
    expect(tirer([r('a')], () => null)).toBeNull();
  });

  it.each([
    [0, 2, 'bca'],
    [2, 0, 'cab'],
    [1, 1, 'abc'],
  ])('moves %i to %i', (de, vers, attendu) => {
    const f = ['a', 'b', 'c'];
    deplacer(f, de, vers);
    expect(f.join('')).toBe(attendu);
  });
});
