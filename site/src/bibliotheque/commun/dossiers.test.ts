import { describe, expect, it } from 'vitest';
import { deplacerDansOrdre, fichiersAOuvrir, Histoire, HISTOIRE_MAX, ordreDOrigine, plusProche, racinesOrdonnees, sous } from './dossiers.ts';

describe('path rules', () => {
  it.each([
    ['/home/u/Musique', '/home/u/Musique', true],
    ['/home/u/Musique/', '/home/u/Musique', true],
    ['/home/u/Musique/Jazz', '/home/u/Musique', true],
    ['/home/u/MusiqueX', '/home/u/Musique', false],
    ['/home/u/musique', '/home/u/Musique', false],
    ['/home/u', '/', true],
    ['/', '/', true],
  ])('%s under %s: %s', (chemin, dossier, attendu) => {
    expect(sous(chemin, dossier)).toBe(attendu);
  });

  it('takes the root that holds a path most closely', () => {
    const racines = [{ path: '/' }, { path: '/home/u' }, { path: '/home/u/Musique/Jazz' }, { path: '/home/u/Mus' }];
    expect(plusProche('/home/u/Musique/Jazz/Miles', racines)?.path).toBe('/home/u/Musique/Jazz');
    expect(plusProche('/home/u/Musique', racines)?.path).toBe('/home/u');
    expect(plusProche('/etc', racines)?.path).toBe('/');
    expect(plusProche('/etc', racines.slice(1))).toBeUndefined();
  });
});

/** A history over a set of folders that exist. */
function histoire(existants: string[]) {
  const h = new Histoire();
  const ouverts: string[] = [];
  const ouvrir = async (c: string) => {
    if (!existants.includes(c)) return false;
    ouverts.push(c);
    h.noter(c);
    return true;
  };
  return { h, ouverts, ouvrir };
}

describe('folder history', () => {
  it('notes a folder shown twice in a row once, and drops what was ahead on a new one', async () => {
    const { h, ouvrir } = histoire(['/a', '/b/', '/c']);
    h.noter('/a');
    h.noter('/a');
    h.noter('/b/');
    h.noter('/b');
    h.noter('/c');
    expect(h.L).toEqual(['/a', '/b/', '/c']);
    expect(await h.aller(-1, ouvrir)).toBe(true);
    expect(await h.aller(-1, ouvrir)).toBe(true);
    expect(h.i).toBe(0);
    h.noter('/d');
    expect(h.L).toEqual(['/a', '/d']);
    expect(h.i).toBe(1);
  });

  it('moves back and forward without rewriting itself', async () => {
    const { h, ouvrir, ouverts } = histoire(['/a', '/b', '/c']);
    for (const c of ['/a', '/b', '/c']) h.noter(c);
    await h.aller(-1, ouvrir);
    await h.aller(-1, ouvrir);
    expect(await h.aller(-1, ouvrir)).toBe(false);
    await h.aller(1, ouvrir);
    expect(ouverts).toEqual(['/b', '/a', '/b']);
    expect(h.L).toEqual(['/a', '/b', '/c']);
    expect(h.i).toBe(1);
  });

  it('removes a folder that no longer opens and stays where it was', async () => {
    const arriere = histoire(['/a', '/c']);
    for (const c of ['/a', '/b', '/c']) arriere.h.noter(c);
    expect(await arriere.h.aller(-1, arriere.ouvrir)).toBe(false);
    expect(arriere.h.L).toEqual(['/a', '/c']);
    expect(arriere.h.L[arriere.h.i]).toBe('/c');

    const avant = histoire(['/a', '/b', '/c']);
    for (const c of ['/a', '/b', '/c']) avant.h.noter(c);
    await avant.h.aller(-1, avant.ouvrir);
    await avant.h.aller(-1, avant.ouvrir);
    const sansB = async (c: string) => c !== '/b' && avant.ouvrir(c);
    expect(await avant.h.aller(1, sansB)).toBe(false);
    expect(avant.h.L).toEqual(['/a', '/c']);
    expect(avant.h.L[avant.h.i]).toBe('/a');
  });

  it('keeps at most the latest entries', () => {
    const h = new Histoire();
    for (let k = 0; k < HISTOIRE_MAX + 5; k++) h.noter(`/d${k}`);
    expect(h.L).toHaveLength(HISTOIRE_MAX);
    expect(h.L[0]).toBe('/d5');
    expect(h.i).toBe(HISTOIRE_MAX - 1);
  });
});

describe('order of the roots', () => {
  const r = (path: string) => ({ name: path, path });
  it('follows the remembered order, hides removed roots, appends new ones', () => {
    const { racines, ordre } = racinesOrdonnees([r('/a'), r('/b'), r('/c'), r('/d')], ['/c', '/a'], ['/b']);
    expect(racines.map((x) => x.path)).toEqual(['/c', '/a', '/d']);
    expect(ordre).toEqual(['/c', '/a', '/d']);
  });
  it('keeps a saved order of two drives and shows a new one after them; paths differing in case are two roots', () => {
    const { racines, ordre } = racinesOrdonnees([r('/media/C'), r('/media/D'), r('/media/E'), r('/media/c')], ['/media/D', '/media/C'], ['/media/c']);
    expect(racines.map((x) => x.path)).toEqual(['/media/D', '/media/C', '/media/E']);
    expect(ordre).toEqual(['/media/D', '/media/C', '/media/E']);
  });
  it('says nothing changed when every root is known', () => {
    expect(racinesOrdonnees([r('/a'), r('/b')], ['/b', '/a'], null).ordre).toBeNull();
    expect(racinesOrdonnees([r('/a')], 'pas une liste', 7).racines.map((x) => x.path)).toEqual(['/a']);
  });
});

describe('moving a root among the shown ones of its kind', () => {
  // /q1, /q2 quick-access folders; /d1, /d2 drives; /x a drive absent now; /r a removed one.
  const ordre = ['/q1', '/d1', '/x', '/q2', '/d2', '/r'];
  it.each<[string, string[], string, number, string[]]>([
    ['a drive down: the others keep their places', ['/d1', '/d2'], '/d1', 1, ['/q1', '/d2', '/x', '/q2', '/d1', '/r']],
    ['a quick-access folder first', ['/q1', '/q2'], '/q2', 0, ['/q2', '/d1', '/x', '/q1', '/d2', '/r']],
    ['at its own place nothing moves', ['/d1', '/d2'], '/d2', 1, ordre],
    ['a place past the end is the end', ['/q1', '/q2'], '/q1', 9, ['/q2', '/d1', '/x', '/q1', '/d2', '/r']],
    ['a shown root missing from the order joins it', ['/d1', '/d2', '/d3'], '/d3', 0, ['/q1', '/d3', '/x', '/q2', '/d1', '/r', '/d2']],
    ['a key outside the group changes nothing', ['/d1', '/d2'], '/q1', 0, ordre],
  ])('%s', (_cas, groupe, cle, place, attendu) => {
    expect(deplacerDansOrdre(ordre, groupe, cle, place)).toEqual(attendu);
  });
});

describe('a section back in its original order', () => {
  // The drives /d1, /d2, /d3 in the system's order; /x an absent drive, /q quick-access folders.
  it.each<[string, string[], string[]]>([
    ['reordered drives take their places from the first one', ['/q1', '/d3', '/x', '/d1', '/q2', '/d2'], ['/q1', '/d1', '/d2', '/d3', '/x', '/q2']],
    ['a removed drive missing from the order comes back with the others', ['/q1', '/d2', '/q2', '/d1'], ['/q1', '/d1', '/d2', '/d3', '/q2']],
    ['a section absent from the order goes at its end', ['/q1', '/q2'], ['/q1', '/q2', '/d1', '/d2', '/d3']],
  ])('%s', (_cas, ordre, attendu) => {
    expect(ordreDOrigine(ordre, ['/d1', '/d2', '/d3'])).toEqual(attendu);
  });
});

describe('chosen files to open', () => {
  it.each<[string, string[], ReturnType<typeof fichiersAOuvrir>]>([
    ['one file', ['/m/a.flac'], { dossier: '/m', fichiers: ['/m/a.flac'], autresDossiers: false, nonAudio: null }],
    [
      'several of one folder keep their order',
      ['/m/b.wav', '/m/a.FLAC'],
      { dossier: '/m', fichiers: ['/m/b.wav', '/m/a.FLAC'], autresDossiers: false, nonAudio: null },
    ],
    [
      'the first audio file decides the folder',
      ['/m/notes.txt', '/n/x.mp3', '/m/a.wav', '/n/y.ogg'],
      { dossier: '/n', fichiers: ['/n/x.mp3', '/n/y.ogg'], autresDossiers: true, nonAudio: '/m/notes.txt' },
    ],
    ['a sub-folder is another folder', ['/m/a.wav', '/m/sous/b.wav'], { dossier: '/m', fichiers: ['/m/a.wav'], autresDossiers: true, nonAudio: null }],
    ['no audio file', ['/m/notes.txt', '/m/.wav'], { dossier: null, fichiers: [], autresDossiers: false, nonAudio: '/m/notes.txt' }],
    ['a file at the top', ['/a.wav'], { dossier: '/', fichiers: ['/a.wav'], autresDossiers: false, nonAudio: null }],
  ])('%s', (_n, chemins, attendu) => {
    expect(fichiersAOuvrir(chemins)).toEqual(attendu);
  });
});
