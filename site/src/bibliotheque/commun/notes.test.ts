import { describe, expect, it } from 'vitest';
import { appliquerNote, avecCoeur, avecNote, basculerCoeurs, cleNote, ecrireNotes, lireNotes, poserNote, rang, renommerNote } from './notes.ts';

describe('heart and rating codes', () => {
  it('a heart with 3 stars is 11; the heart off leaves 3; the rating off then removes the entry', () => {
    const m = lireNotes(null);
    let v = avecNote(avecCoeur(0, true), 3);
    expect(v).toBe(11);
    poserNote(m, '/m/a.mp3', v, '/m/a.mp3', 10);
    expect(ecrireNotes(m)).toBe('{"/m/a.mp3":[11,"/m/a.mp3",10]}');
    v = avecCoeur(v, false);
    expect(v).toBe(3);
    poserNote(m, '/m/a.mp3', v, '/m/a.mp3', null);
    expect(m.get('/m/a.mp3')).toEqual([3, '/m/a.mp3', 10]);
    poserNote(m, '/m/a.mp3', avecNote(v, 0), '/m/a.mp3', null);
    expect(m.size).toBe(0);
  });

  it.each([
    ['two files rated 4 and 2, Ctrl+4', [4, 2], 4, [4, 4]],
    ['both rated 4 already: the rating goes', [4, 12], 4, [0, 8]],
    ['0 removes every rating, the hearts stay', [13, 2], 0, [8, 0]],
  ])('%s', (_, codes, n, attendu) => {
    expect(appliquerNote(codes, n)).toEqual(attendu);
  });

  it.each([
    ['some hearted: all get it', [8, 3], undefined, [8, 11]],
    ['all hearted: all lose it', [8, 11], undefined, [0, 3]],
    ['forced on', [8, 11], true, [8, 11]],
  ])('hearts: %s', (_, codes, oui, attendu) => {
    expect(basculerCoeurs(codes, oui)).toEqual(attendu);
  });

  it('ranks: rating × 2 + 1 when hearted; the rating read is at most 5', () => {
    expect([0, 8, 3, 11, 7, 15].map(rang)).toEqual([0, 1, 6, 7, 10, 11]);
  });

  it('keys are exact paths: a name differing only by case is another file', () => {
    expect(cleNote({ path: '/m/Song.mp3', name: 'Song.mp3', size: 1 })).not.toBe(cleNote({ path: '/m/song.mp3', name: 'song.mp3', size: 1 }));
    expect(cleNote({ path: '', name: 'a.mp3', size: 12 })).toBe('~a.mp3|12');
  });

  it.each([
    ['not JSON', 'x{', {}],
    ['an array', '[1,2]', {}],
    ['a bare number, a zero and an array with its path', '{"a":9,"b":0,"c":[3,"/c",5]}', { a: [9], c: [3, '/c', 5] }],
  ])('reads leniently: %s', (_, texte, attendu) => {
    expect(Object.fromEntries(lireNotes(texte))).toEqual(attendu);
  });

  it('a renamed file takes its entry unless the new key has one', () => {
    const m = lireNotes('{"/a.mp3":[11,"/a.mp3",3],"/c.mp3":[2,"/c.mp3",1]}');
    expect(renommerNote(m, '/a.mp3', '/b.mp3', '/b.mp3')).toBe(true);
    expect(Object.fromEntries(m)).toEqual({ '/b.mp3': [11, '/b.mp3', 3], '/c.mp3': [2, '/c.mp3', 1] });
    renommerNote(m, '/b.mp3', '/c.mp3', '/c.mp3');
    expect(Object.fromEntries(m)).toEqual({ '/c.mp3': [2, '/c.mp3', 1] });
  });
});
