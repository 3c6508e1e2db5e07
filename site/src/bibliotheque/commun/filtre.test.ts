import { describe, expect, it } from 'vitest';
import { filtreAnalyse, filtrePasse, normTexte } from './filtre.ts';

const passe = (filtre: string, nom: string) => filtrePasse(filtreAnalyse(filtre), normTexte(nom));

describe('filter grammar', () => {
  it.each([
    ['kick', 'Big Kick 01.wav', true],
    ['kick', 'snare.wav', false],
    ['kick -"big room"', 'kick hard.wav', true],
    ['kick -"big room"', 'big room kick.wav', false],
    ['kick -"big room"', 'big kick room.wav', true],
    ['*.wav', 'loop.wav.bak', true],
    ['*.wav', 'loop.flac', false],
    ['k?ck', 'kick', true],
    ['k?ck', 'kck', false],
    ['a.b', 'axb', false],
    ['-128', 'loop 128 bpm', false],
    ['-128', 'loop 120 bpm', true],
    ['-6dB', 'pad -6dB.wav', true],
    ['-6dB', 'pad.wav', false],
    ['-', 'anything', true],
    ['-live', 'live set', false],
    ['-live', 'studio', true],
    ['"big room', 'a big room b', true],
    ['"big room', 'big  room', false],
    ['“big room”', 'big room', true],
    ['« big room »', 'x big room y', true],
    ['\u2212live', 'live', false],
    ['a \u2013live', 'a \u2013live', true],
    ['Éte', 'été 2020', true],
    ['ete', 'ÉTÉ', true],
    ['ｋｉｃｋ', 'kick', true],
    ['kick snare', 'kick.wav', false],
    ['kick snare', 'snare kick.wav', true],
    ['', 'x', true],
    ['  ', 'x', true],
    ['-""', 'x', true],
  ])('%j on %j: %s', (filtre, nom, attendu) => {
    expect(passe(filtre, nom)).toBe(attendu);
  });

  it('counts its tests', () => {
    const f = filtreAnalyse('a -b "c d" -"e" - ""');
    expect([f.oui.length, f.non.length]).toEqual([2, 2]);
  });
});
