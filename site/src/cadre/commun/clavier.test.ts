import { describe, expect, it } from 'vitest';
import { estTab, LB_CODES, LB_SANS_CARTE, lbEtiquettes } from './clavier.ts';

const QWERTY = Object.fromEntries(LB_CODES.map((c) => [c, c.slice(3).toLowerCase()]));

describe('lbEtiquettes', () => {
  it.each([
    ['no map: the fixed labels', null, [...LB_SANS_CARTE]],
    ['QWERTY: never an AZERTY letter', QWERTY, ['Q', 'W', 'T', 'Y', 'U', 'I', 'A', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'B']],
    ['AZERTY', { ...QWERTY, KeyQ: 'a', KeyW: 'z', KeyA: 'q', KeyZ: 'w' }, [...LB_SANS_CARTE]],
    ['Cyrillic letters upper-cased', { ...QWERTY, KeyQ: 'й', KeyW: 'ц' }, ['Й', 'Ц', 'T', 'Y', 'U', 'I', 'A', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'B']],
    // An empty map (a layout the shell could not read) is still a map: QWERTY letters.
    ['an empty map', {}, ['Q', 'W', 'T', 'Y', 'U', 'I', 'A', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'B']],
  ])('%s', (_, carte, attendu) => {
    expect(lbEtiquettes(carte)).toEqual(attendu);
  });

  it('a key without one visible character shows its QWERTY letter', () => {
    const e = lbEtiquettes({ ...QWERTY, KeyQ: '', KeyW: ' ', KeyT: 'ab', KeyY: '\u0301', KeyU: 7 });
    expect(e.slice(0, 5)).toEqual(['Q', 'W', 'T', 'Y', 'U']);
  });
});

describe('estTab', () => {
  it.each([
    ['Tab, Shift held or not', { key: 'Tab', code: 'Tab' }, true],
    ['Shift + Tab as ISO_Left_Tab: unnamed, Tab code', { key: 'Unidentified', code: 'Tab' }, true],
    ['another unnamed key', { key: 'Unidentified', code: 'KeyQ' }, false],
    ['the Tab code under another key name', { key: 'q', code: 'Tab' }, false],
    ['Escape', { key: 'Escape', code: 'Escape' }, false],
  ])('%s', (_, e, attendu) => {
    expect(estTab(e)).toBe(attendu);
  });
});
