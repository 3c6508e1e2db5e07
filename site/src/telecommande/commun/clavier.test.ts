import { describe, expect, it } from 'vitest';
import { chiffreDe, ordreTouche, type Cible, type Touche } from './clavier.ts';

const t = (key: string, o: Partial<Touche> = {}): Touche => ({
  key,
  code: '',
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  repeat: false,
  ...o,
});

describe('player keys as orders', () => {
  it.each<[string, Touche, Cible, string | null]>([
    ['Space plays and pauses', t(' ', { code: 'Space' }), 'autre', 'basculer'],
    ['Space on a button is the button’s', t(' ', { code: 'Space' }), 'bouton', null],
    ['a held Space does not flip-flop', t(' ', { code: 'Space', repeat: true }), 'autre', null],
    ['Right seeks 5 s ahead', t('ArrowRight'), 'autre', 't:avancer:5'],
    ['Shift + Left seeks 1 s back', t('ArrowLeft', { shiftKey: true }), 'autre', 't:reculer:1'],
    ['a held arrow keeps seeking', t('ArrowRight', { repeat: true }), 'autre', 't:avancer:5'],
    ['arrows on a slider are the slider’s', t('ArrowLeft'), 'glisseur', null],
    ['arrows on a button seek', t('ArrowRight'), 'bouton', 't:avancer:5'],
    ['digit row 0 goes to the start', t('0', { code: 'Digit0' }), 'autre', 't:aller:0'],
    ['digit row 7 goes to 70 %', t('7', { code: 'Digit7' }), 'autre', 't:aller:70'],
    ['a layout that needs Shift for digits', t('&', { code: 'Digit1', shiftKey: true }), 'autre', 't:aller:10'],
    ['keypad 4 with Num Lock', t('4', { code: 'Numpad4' }), 'autre', 't:aller:40'],
    ['keypad 4 without Num Lock is an arrow', t('ArrowLeft', { code: 'Numpad4' }), 'autre', 't:reculer:5'],
    ['keypad 7 without Num Lock is Home', t('Home', { code: 'Numpad7' }), 'autre', 't:debut'],
    ['a held digit does nothing more', t('5', { code: 'Digit5', repeat: true }), 'autre', null],
    ['Home goes to the loop’s start', t('Home'), 'autre', 't:debut'],
    ['L loop', t('l', { code: 'KeyL' }), 'autre', 't:boucle'],
    ['S shuffle, caps lock on', t('S', { code: 'KeyS' }), 'autre', 't:aleatoire'],
    ['E play next', t('e'), 'autre', 't:enchainer'],
    ['P keep position', t('p'), 'autre', 't:garder'],
    ['a held letter does not toggle again', t('l', { repeat: true }), 'autre', null],
    ['Shift + L is not the loop', t('L', { shiftKey: true }), 'autre', null],
    ['Ctrl + Down the next file', t('ArrowDown', { ctrlKey: true }), 'autre', 't:liste/suivant'],
    ['Cmd + Up the previous file', t('ArrowUp', { metaKey: true }), 'autre', 't:liste/precedent'],
    ['Ctrl + Right is no player key', t('ArrowRight', { ctrlKey: true }), 'autre', null],
    ['Alt + 5 is no player key', t('5', { code: 'Digit5', altKey: true }), 'autre', null],
    ['Ctrl + L is no player key', t('l', { ctrlKey: true }), 'autre', null],
    ['a key of another area', t('v'), 'autre', null],
  ])('%s', (_cas, touche, cible, ordre) => {
    expect(ordreTouche(touche, cible)).toBe(ordre);
  });

  it('leaves the digits to the Atelier, not Space', () => {
    expect([ordreTouche(t('5', { code: 'Digit5' }), 'autre', true), ordreTouche(t(' ', { code: 'Space' }), 'autre', true)]).toEqual([null, 'basculer']);
  });

  it('reads digits by physical key', () => {
    expect([
      chiffreDe({ key: 'à', code: 'Digit0' }),
      chiffreDe({ key: '9', code: 'Numpad9' }),
      chiffreDe({ key: 'PageUp', code: 'Numpad9' }),
      chiffreDe({ key: '3', code: 'KeyE' }),
    ]).toEqual([0, 9, null, null]);
  });
});
