import { describe, expect, it } from 'vitest';
import { ligneGeste, rtCourt, rtPropre, texteDepot, texteTouche, toucheIgnoree } from './journal_gestes.ts';

describe('rtPropre', () => {
  it.each([
    ['Lecture de /home/alice/Musique/Jazz', 'Lecture de ‹chemin›'],
    ['« /home/alice/Ma musique/x » illisible', '« ‹chemin› » illisible'],
    ['~/Musique/a', '‹chemin›'],
    ['C:\\Users\\bob\\Music\\a.flac', '‹chemin›'],
    ['ouvert: D:/Son/b', 'ouvert: ‹chemin›'],
    ['\\\\serveur\\partage\\x et fin', '‹chemin› et fin'],
    ['ulma://localhost/Ulma.html?x=1', '‹fichier›'],
    ['file:///home/a/b.wav', '‹fichier›'],
    ['GET http://127.0.0.1:41234/fichier/abc?chemin=%2Fhome', 'GET ‹fichier›'],
    ['Morceau Intro.FLAC chargé', 'Morceau ‹fichier› chargé'],
    ['a.sf2, b.Wv, c.mogg et d.dsf', '‹fichier›, ‹fichier›, ‹fichier› et ‹fichier›'],
  ])('%j → %j', (a, b) => expect(rtPropre(a)).toBe(b));
  it.each([
    ['1/2 des fichiers', '1/2 des fichiers'],
    ['https://exemple.org/page', 'https://exemple.org/page'],
    ['Gain +3 dB, A/B', 'Gain +3 dB, A/B'],
    ['fichier.txt', 'fichier.txt'],
    ['wav', 'wav'],
  ])('leaves %j alone', (a, b) => expect(rtPropre(a)).toBe(b));
});

describe('rtCourt', () => {
  it.each([
    ['  a   b  ', 10, 'a b'],
    ['abcdef', 4, 'abc…'],
    ['abcd', 4, 'abcd'],
  ])('%j cut to %d → %j', (a, n, b) => expect(rtCourt(a, n)).toBe(b));
});

describe('journal lines', () => {
  it.each([
    [{ t: 1500, k: 'clic', n: 'Lecture', id: 'playBtn' }, '0.5 s  clic « Lecture »  [playBtn]'],
    [{ t: 1000, k: 'clic', z: 'morceau', id: 'sel' }, '0.0 s  clic un morceau de la liste'],
    [{ t: 960, k: 'regle', n: 'Gain', id: 'g', v: '-3' }, '0.0 s  réglage « Gain » → -3  [g]'],
    [{ t: 3000, k: 'touche', v: 'Ctrl + F', dans: 'Filtrer' }, '2.0 s  touche Ctrl + F dans « Filtrer »'],
    [{ t: 1000, k: 'etat', e: 'viz', v: 'Spectre' }, '0.0 s  → visualisation « Spectre »'],
    [{ t: 1000, k: 'etat', e: 'sceneFin' }, '0.0 s  → fin du mode scène'],
    [{ t: 1900, k: 'gel', v: '0.9 s' }, '0.9 s  ! Ulma figée 0.9 s'],
    [{ t: 1000, k: 'depot', n: '3 (2 WAV, 1 MP3)' }, '0.0 s  dépôt de 3 (2 WAV, 1 MP3) fichiers'],
    [{ t: 500, k: 'champ', n: 'Filtrer', id: 'filter' }, '-0.5 s  saisie dans « Filtrer »  [filter]'],
  ])('%j', (g, l) => expect(ligneGeste(g, 1000)).toBe(l));
});

describe('keys', () => {
  const noms = (n: string) => ({ Ctrl: 'Ctrl', Alt: 'Alt', Shift: 'Maj', Space: 'Espace', Enter: 'Entrée', Escape: 'Échap', Delete: 'Suppr' })[n]!;
  const k = (key: string, m: Partial<{ ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }> = {}) =>
    texteTouche({ key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...m }, noms as never);
  it.each([
    [k('a'), 'A'],
    [k('A', { shiftKey: true }), 'A'],
    [k('ArrowDown', { shiftKey: true }), 'Maj + ↓'],
    [k('z', { ctrlKey: true }), 'Ctrl + Z'],
    [k(' '), 'Espace'],
    [k('Backspace'), '⌫'],
    [k('PageDown'), 'PgDn'],
    [k('F5', { metaKey: true }), 'Win + F5'],
  ])('%s = %s', (a, b) => expect(a).toBe(b));
  it('modifiers alone, Tab, dead keys and F8 are not recorded', () => {
    for (const x of ['Shift', 'Tab', 'Dead', 'F8', 'CapsLock', 'Unidentified']) expect(toucheIgnoree(x)).toBe(true);
    expect(toucheIgnoree('a')).toBe(false);
  });
  it('a drop counts files per extension', () => {
    expect(texteDepot(['a.wav', '/x/b.WAV', 'c.mp3', 'sans'])).toBe('4 (2 WAV, 1 MP3, 1 ?)');
  });
});
