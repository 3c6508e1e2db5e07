import { describe, expect, it } from 'vitest';
import { colonnesDe, combienTiennent, LI_RACC, lignesAllumees, lireSpec, nomTouche, piecesAide, zoomSuivant, type ToucheAppuyee } from './aide.ts';

const t = (key: string, m = ''): ToucheAppuyee => ({ key, ctrl: m.includes('c'), alt: m.includes('a'), maj: m.includes('s'), altGr: m.includes('g') });
const libelles = (l: [string, number][]): string[] => l.map(([g, i]) => LI_RACC.find((x) => x.groupe === g)!.lignes[i]![1]);

describe('help bar', () => {
  it('cuts the hints into whole pieces, the separator before each', () => {
    expect(piecesAide('Espace lecture · ↑↓ morceau · V visualisation')).toEqual(['Espace lecture', ' · ↑↓ morceau', ' · V visualisation']);
    expect(piecesAide('seul')).toEqual(['seul']);
  });

  it.each<[number[], number, number]>([
    [[50, 40, 40], 200, 3],
    [[50, 40, 40], 130, 3],
    [[50, 40, 40], 129, 2],
    [[50, 40, 40], 89, 1],
    [[50, 40, 40], 10, 0],
    [[], 100, 0],
  ])('pieces %j in %i px: %i shown', (l, dispo, n) => expect(combienTiennent(l, dispo)).toBe(n));
});

describe('key specifications', () => {
  it.each<[string, { joints: string[]; affiche: string[]; touches: string[] }[]]>([
    ['ctrl+C X V', [{ joints: ['ctrl'], affiche: ['C', 'X', 'V'], touches: ['C', 'X', 'V'] }]],
    [
      'alt+↑↓ / molette',
      [
        { joints: ['alt'], affiche: ['↑↓'], touches: ['↑', '↓'] },
        { joints: [], affiche: ['molette'], touches: [] },
      ],
    ],
    ['0 1 2 … 9', [{ joints: [], affiche: ['0', '1', '2', '…', '9'], touches: ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9'] }]],
    [
      'ctrl+molette / ctrl+plus − 0',
      [
        { joints: ['ctrl'], affiche: ['molette'], touches: [] },
        { joints: ['ctrl'], affiche: ['plus', '−', '0'], touches: ['+', '−', '0'] },
      ],
    ],
    ['clicMilieu+glisser', [{ joints: ['clicMilieu'], affiche: ['glisser'], touches: [] }]],
    ['maj+lettre', [{ joints: ['maj'], affiche: ['lettre'], touches: ['A', 'Z', 'T', 'Y', 'U', 'I', 'Q', 'G', 'H', 'J', 'K', 'W', 'X', 'C', 'B'] }]],
  ])('%s', (spec, attendu) => {
    expect(lireSpec(spec).map((c) => ({ joints: c.joints, affiche: c.affiche, touches: [...c.touches] }))).toEqual(attendu);
  });

  it.each<[string, string, boolean]>([
    ['a', 'A', false],
    ['-', '−', true],
    ['[', '[', true],
    [' ', 'espace', false],
    ['ArrowLeft', '←', false],
    ['F3', 'F3', false],
    ['é', 'É', false],
  ])('key %j is %j', (key, nom, symbole) => expect(nomTouche(key)).toEqual({ nom, symbole }));
});

describe('rows lit by a key', () => {
  it.each<[string, ToucheAppuyee, string[]]>([
    ['Ctrl+C lights the copy rows of the list and the workshop', t('c', 'c'), ['li.r.copier', 'li.r.copierCalque']],
    ['Ctrl+V lights the pastes', t('v', 'c'), ['li.r.copier', 'li.r.collerDossier', 'li.r.copierCalque']],
    ['Shift+A lights the looped slice only', t('A', 's'), ['li.r.boucleTranche']],
    ['A lights the slices', t('a'), ['li.r.jouerTranche']],
    ['Shift is ignored for a symbol: { with Shift', t('{', 's'), ['li.r.cents']],
    ['AltGr+[ is neither Ctrl nor Alt', t('[', 'cag'), ['li.r.demiton']],
    ['Ctrl+Alt+A: exact modifiers', t('a', 'ca'), ['li.r.rogner']],
    ['Alt+Left: folder history and the panel move', t('ArrowLeft', 'a'), ['li.r.historique', 'li.r.panneau']],
    ['digit 5', t('5'), ['li.r.pct']],
    ['F1', t('F1'), ['li.r.aide']],
    ['Ctrl+Shift+F1', t('F1', 'cs'), ['li.r.version']],
    ['Q with Ctrl lights nothing', t('q', 'c'), []],
  ])('%s', (_n, touche, attendu) => expect(libelles(lignesAllumees(touche))).toEqual(attendu));

  it('with the labels of a QWERTY layout, Q and Shift + W light the slice rows', () => {
    const qwerty = ['Q', 'W', 'T', 'Y', 'U', 'I', 'A', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'B'];
    expect([...lireSpec('lettre', qwerty)[0]!.touches]).toEqual(qwerty);
    expect(libelles(lignesAllumees(t('q'), qwerty))).toEqual(['li.r.jouerTranche']);
    expect(libelles(lignesAllumees(t('w', 's'), qwerty))).toEqual(['li.r.boucleTranche']);
    expect(libelles(lignesAllumees(t('m'), qwerty))).toEqual(['li.r.muet']);
  });
});

describe('panel layout', () => {
  it('four columns; a group placed in none goes last', () => {
    expect(colonnesDe(['lecture', 'liste', 'dossiers', 'onde', 'tranches', 'ecoute', 'fenetre', 'creer', 'autre'])).toEqual([
      ['lecture', 'dossiers'],
      ['liste'],
      ['onde', 'tranches', 'ecoute'],
      ['fenetre', 'creer', 'autre'],
    ]);
  });

  it.each<[number, 1 | -1, number]>([
    [1, 1, 1.15],
    [1, -1, 0.85],
    [2, 1, 2],
    [0.75, -1, 0.75],
    [1.42, 1, 1.15],
  ])('zoom %f step %i → %f', (z, s, r) => expect(zoomSuivant(z, s)).toBe(r));
});
