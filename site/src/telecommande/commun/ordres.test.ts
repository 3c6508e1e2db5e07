import { describe, expect, it } from 'vitest';
import { bascule, decouperEtendu, nomAffiche, pasVolume, separerSoundFonts, suivantDans, titreDe, titreFenetre, titreReserve } from './ordres.ts';

describe('order texts', () => {
  it.each<[string | undefined, number]>([
    ['25', 20],
    [undefined, 5],
    ['', 5],
    ['abc', 5],
    ['3', 3],
    ['2.6', 3],
    ['0', 1],
    ['-4', 1],
  ])('volume step %s → %i', (reste, pas) => expect(pasVolume(reste)).toBe(pas));

  it.each<[string, ReturnType<typeof decouperEtendu>]>([
    ['muet', { nom: 'muet' }],
    ['muet:1', { nom: 'muet', a: '1' }],
    ['aller:12.5', { nom: 'aller', a: '12.5' }],
    ['tranche:3:1', { nom: 'tranche', a: '3', b: '1' }],
    ['viz:u:ma-creation', { nom: 'viz', a: 'u:ma-creation' }],
    ['viz:spectre', { nom: 'viz', a: 'spectre' }],
    ['scene/fenetre:0', { nom: 'scene/fenetre', a: '0' }],
  ])('extended %s', (texte, attendu) => expect(decouperEtendu(texte)).toEqual(attendu));

  it.each<[string | undefined, boolean, boolean | null]>([
    [undefined, true, false],
    [undefined, false, true],
    ['1', true, null], // muted and asked to mute: nothing changes
    ['1', false, true],
    ['0', true, false],
    ['0', false, null],
    ['2', false, null],
  ])('toggle %s from %s', (v, actuel, voulu) => expect(bascule(v, actuel)).toBe(voulu));

  it.each<[string, string[], string | null, string[]]>([
    ['no SoundFont', ['/m/a.mid', '/m/b'], null, ['/m/a.mid', '/m/b']],
    ['only a SoundFont', ['/sf/Piano.SF2'], '/sf/Piano.SF2', []],
    ['the first of two is adopted, both are taken out', ['/m/a.mid', '/sf/x.sf2', '/sf/y.sf2'], '/sf/x.sf2', ['/m/a.mid']],
    ['names that only contain sf2 stay', ['/sf/banques.sf2d', '/sf2'], null, ['/sf/banques.sf2d', '/sf2']],
  ])('drop: %s', (_cas, chemins, soundfont, autres) => expect(separerSoundFonts(chemins)).toEqual({ soundfont, autres }));

  it('sleep choices cycle', () => {
    const choix = ['0', '15', '30', '60', '90', 'piste'];
    expect(suivantDans('0', choix)).toBe('15');
    expect(suivantDans('piste', choix)).toBe('0');
    expect(suivantDans('autre', choix)).toBe('0');
  });
});

describe('track title', () => {
  it.each<[string, boolean]>([
    ['Track 01', true],
    ['piste', true],
    ['  Untitled 3 ', true],
    ['Sans titre', true],
    ['07', true],
    ['Titre de la piste', false],
    ['Track One', false],
    ['Audio2', true],
  ])('placeholder %s', (t, oui) => expect(titreReserve(t)).toBe(oui));

  it.each<[string | null, string | null, string, string, string]>([
    ['Clair de lune', 'Debussy', 'c.flac', 'Clair de lune', 'Debussy – Clair de lune'],
    ['Clair de lune', null, 'c.flac', 'Clair de lune', 'c'],
    ['Track 01', 'Debussy', '01 clair.flac', '01 clair', '01 clair'],
    [null, 'Debussy', 'a.b.wav', 'a.b', 'a.b'],
    ['', '', '.cache', '.cache', '.cache'],
  ])('title %s, artist %s, file %s', (titre, artiste, fichier, t, nom) => {
    expect(titreDe(titre, fichier)).toBe(t);
    expect(nomAffiche(titre, artiste, fichier)).toBe(nom);
  });

  it('window title', () => {
    expect(titreFenetre('Debussy – Clair de lune')).toBe('Debussy – Clair de lune – Ulma');
    expect(titreFenetre(null)).toBe('Ulma');
  });
});
