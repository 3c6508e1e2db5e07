import { describe, expect, it } from 'vitest';
import {
  cheminColle,
  idSouvenir,
  parcourirPoignee,
  parentChemin,
  pasArbre,
  voisinsArbre,
  type LigneArbre,
  type PoigneeDossier,
  type PoigneeFichier,
} from './navigation.ts';

describe('pasted text', () => {
  it.each([
    ['/home/u/Music/kick.wav', { fichier: '/home/u/Music/kick.wav', dossier: '/home/u/Music' }],
    ['  "/home/u/Music/Kick 01.FLAC"  ', { fichier: '/home/u/Music/Kick 01.FLAC', dossier: '/home/u/Music' }],
    ['/kick.mp3', { fichier: '/kick.mp3', dossier: '/' }],
    ['/home/u/Music/', { dossier: '/home/u/Music' }],
    ['/home/u/Music///', { dossier: '/home/u/Music' }],
    ['/', { dossier: '/' }],
    ['//', { dossier: '/' }],
    // not an audio extension, or too long to be one: a folder
    ['/home/u/notes.txt', { dossier: '/home/u/notes.txt' }],
    ['/home/u/album.2024', { dossier: '/home/u/album.2024' }],
    ['/home/u/v1.remaster', { dossier: '/home/u/v1.remaster' }],
    ['/srv/a.b/c', { dossier: '/srv/a.b/c' }],
  ])('%j', (texte, attendu) => {
    expect(cheminColle(texte)).toEqual(attendu);
  });

  it.each(['', '   ', 'kick.wav', 'Music/kick.wav', '~/Music', 'C:\\Musique', '/a\n/b', '"/a\r\n/b"', 'https://x/a.wav', '""'])('ignores %j', (texte) => {
    expect(cheminColle(texte)).toBeNull();
  });
});

describe('parent folder', () => {
  it.each([
    ['/home/u/Music', '/home/u'],
    ['/home/u/Music/', '/home/u'],
    ['/home', '/'],
    ['/', '/'],
  ])('%s → %s', (c, p) => expect(parentChemin(c)).toBe(p));
});

describe('folder wheel order', () => {
  const ids = ['d1', 'd2', 'd3', 'd4'];
  it.each([
    ['d2', 1, ['d3', 'd4']],
    ['d2', -1, ['d1']],
    ['d4', 1, []],
    ['d1', -1, []],
    [null, 1, ['d1', 'd2', 'd3', 'd4']],
    [null, -1, ['d4', 'd3', 'd2', 'd1']],
    // the shown folder is not a row (folded away, or locked): as if none were shown
    ['d9', 1, ['d1', 'd2', 'd3', 'd4']],
  ] as const)('from %s by %d', (c, d, attendu) => {
    expect(voisinsArbre(ids, c, d)).toEqual(attendu);
  });
});

describe('the tree pattern of the folder column', () => {
  // Musique (unfolded) > Jazz (folded, not read yet), Rock (no sub-folder); Bureau (folded root).
  const L = (id: string, parent: string | null, ouvert: boolean, pliable: boolean): LigneArbre => ({ id, parent, ouvert, pliable });
  const lignes = [L('musique', null, true, true), L('jazz', 'musique', false, true), L('rock', 'musique', false, false), L('bureau', null, false, true)];
  it.each([
    ['Down moves one row', 'ArrowDown', 0, { aller: 1 }],
    ['Down on the last row does nothing', 'ArrowDown', 3, null],
    ['Up moves one row', 'ArrowUp', 2, { aller: 1 }],
    ['Up on the first row does nothing', 'ArrowUp', 0, null],
    ['Home', 'Home', 2, { aller: 0 }],
    ['End', 'End', 1, { aller: 3 }],
    ['Right unfolds a folded folder not read yet', 'ArrowRight', 1, { deplier: 1 }],
    ['Right on an unfolded folder enters its first sub-folder', 'ArrowRight', 0, { aller: 1 }],
    ['Right on a folder without sub-folders does nothing', 'ArrowRight', 2, null],
    ['Left folds an unfolded folder', 'ArrowLeft', 0, { plier: 0 }],
    ['Left on a folded sub-folder goes to its parent', 'ArrowLeft', 1, { aller: 0 }],
    ['Left on a folded root does nothing', 'ArrowLeft', 3, null],
    ['Enter opens', 'Enter', 2, { ouvrir: 2 }],
    ['no marked row: Down marks the first', 'ArrowDown', -1, { aller: 0 }],
    ['no marked row: Up marks the last', 'ArrowUp', -1, { aller: 3 }],
    ['no marked row: Enter does nothing', 'Enter', -1, null],
    ['another key', 'a', 1, null],
  ] as const)('%s', (_cas, cle, i, attendu) => {
    expect(pasArbre(cle, lignes, i)).toEqual(attendu);
  });

  it('an unfolded folder whose sub-folders turned out empty: Right stays, Left folds', () => {
    const seul = [L('vide', null, true, true), L('autre', null, false, false)];
    expect(pasArbre('ArrowRight', seul, 0)).toBeNull();
    expect(pasArbre('ArrowLeft', seul, 0)).toEqual({ plier: 0 });
    expect(pasArbre('ArrowDown', [], -1)).toBeNull();
  });
});

it('remembered folders are named by the time in base 36', () => {
  expect(idSouvenir(1_700_000_000_000)).toBe('hloyw3v28');
});

describe('walking a picked folder', () => {
  type F = { nom: string };
  const fichier = (name: string, casse = false): PoigneeFichier<F> => ({
    kind: 'file',
    name,
    getFile: () => (casse ? Promise.reject(new Error('gone')) : Promise.resolve({ nom: name })),
  });
  const dossier = (name: string, enfants: (PoigneeDossier<F> | PoigneeFichier<F>)[], casseApres = -1): PoigneeDossier<F> => ({
    kind: 'directory',
    name,
    values: () => ({
      async *[Symbol.asyncIterator]() {
        for (let i = 0; i < enfants.length; i++) {
          if (i === casseApres) throw new Error('denied');
          yield enfants[i]!;
        }
      },
    }),
  });

  it('keeps audio files with their path from the picked folder, skips what fails', async () => {
    const racine = dossier('Sons', [
      fichier('a.wav'),
      fichier('notes.txt'),
      fichier('.wav'),
      dossier('Kicks', [fichier('k1.FLAC'), dossier('Vide', [])]),
      // a sub-folder that fails after one entry keeps what it gave
      dossier('Refus', [fichier('r1.mp3'), fichier('r2.mp3')], 1),
      fichier('casse.ogg', true),
      fichier('z.opus'),
    ]);
    const t = await parcourirPoignee(racine);
    expect(t.map((x) => x.rel)).toEqual(['Sons/a.wav', 'Sons/Kicks/k1.FLAC', 'Sons/Refus/r1.mp3', 'Sons/z.opus']);
    expect(t[1]!.file).toEqual({ nom: 'k1.FLAC' });
  });

  it('tells the count every step of files', async () => {
    const racine = dossier(
      'X',
      Array.from({ length: 7 }, (_, i) => fichier(`${i}.wav`)),
    );
    const vus: number[] = [];
    await parcourirPoignee(racine, (n) => vus.push(n), 3);
    expect(vus).toEqual([3, 6]);
  });
});
