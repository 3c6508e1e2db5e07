import { describe, expect, it } from 'vitest';
import type { EtatSoundFont } from '../../cadre/commun/index.ts';
import { carteCause, carteSoundFont, nomDsd, sansSoundFont } from './soundfont.ts';

const etat = (e: Partial<EtatSoundFont>): EtatSoundFont => ({
  chemin: '/m/banque.sf2',
  nom: 'banque.sf2',
  octets: 2048,
  presets: 3,
  source: 'reglage',
  erreur: null,
  dossier: '/opt/ulma/SoundFont',
  ...e,
});
const taille = (o: number) => `${o} o`;

describe('SoundFont card', () => {
  it.each([
    ['not known yet', null, null, null, 'lh-vide', ['lh.sf.choisir'], null],
    ['chosen in settings', etat({}), 'banque.sf2', ['lh.sf.info', 'lh.sf.src.reglage'], 'lh-ok', ['lh.sf.changer', 'lh.sf.retirer'], '/opt/ulma/SoundFont'],
    ['from the folder: no folder note', etat({ source: 'exe' }), 'banque.sf2', ['lh.sf.info', 'lh.sf.src.exe'], 'lh-ok', ['lh.sf.changer'], null],
    [
      'built in: the folder note',
      etat({ source: 'integree', nom: 'FluidR3 Mono GM' }),
      'FluidR3 Mono GM',
      ['lh.sf.info', 'lh.sf.src.integree'],
      'lh-ok',
      ['lh.sf.changer'],
      '/opt/ulma/SoundFont',
    ],
    [
      'unreadable: its error',
      etat({ erreur: "« x.sf2 » n'est pas une SoundFont lisible (.sf2) : Not a RIFF file" }),
      'banque.sf2',
      "« x.sf2 » n'est pas une SoundFont lisible (.sf2) : Not a RIFF file",
      'lh-err',
      ['lh.sf.changer', 'lh.sf.retirer'],
      '/opt/ulma/SoundFont',
    ],
    [
      'none at all',
      etat({ chemin: null, nom: null, source: 'integree' }),
      'lh.sf.aucune',
      ['lh.sf.aucune2'],
      'lh-vide',
      ['lh.sf.choisir'],
      '/opt/ulma/SoundFont',
    ],
  ] as const)('%s', (_, sf, nom, detail, classe, boutons, dossier) => {
    const c = carteSoundFont(sf, taille);
    expect(c.classe).toBe(classe);
    expect(typeof c.nom === 'object' && c.nom !== null ? c.nom.cle : c.nom).toBe(nom);
    expect(Array.isArray(c.detail) ? c.detail.map((t) => t.cle) : c.detail).toEqual(detail);
    expect(c.boutons.map((b) => b.cle)).toEqual(boutons);
    expect(c.dossier).toBe(dossier);
  });

  it('counts presets and sizes the bank', () => {
    const c = carteSoundFont(etat({ octets: 23614353, presets: 189 }), taille);
    expect(c.detail).toEqual([{ cle: 'lh.sf.info', valeurs: { t: '23614353 o', n: 189 } }, { cle: 'lh.sf.src.reglage' }]);
    expect(c.bulle).toBe('/m/banque.sf2');
  });

  it('the choose button is primary only without a usable bank', () => {
    expect(carteSoundFont(etat({}), taille).boutons[0]!.primaire).toBe(false);
    expect(carteSoundFont(etat({ erreur: 'x' }), taille).boutons[0]!.primaire).toBe(true);
    expect(carteSoundFont(null, taille).boutons[0]!.primaire).toBe(true);
  });
});

describe('error causes of these formats', () => {
  it.each([
    ['mid', 'Pas de SoundFont : choisissez…', false, 'lh.err.sf'],
    ['rmi', 'MIDI abîmé : x', true, 'lh.err.sf'],
    ['mid', 'MIDI abîmé : x', false, null],
    ['wav', 'SoundFont introuvable : /x', false, null],
    ['mogg', 'MOGG chiffré : non pris en charge', false, 'lh.err.mogg'],
    ['dff', 'DSD compressé en DST : non pris en charge', false, 'lh.err.dst'],
    ['dff', 'DSTREAM', false, null],
  ] as const)('%s %s', (ext, message, sansSf, cle) => {
    expect(carteCause(ext, message, '« f »', sansSf)?.titre.cle ?? null).toBe(cle);
  });

  it('no SoundFont only with the back end and a known state', () => {
    expect(sansSoundFont(true, etat({ erreur: 'x' }))).toBe(true);
    expect(sansSoundFont(true, etat({ chemin: null }))).toBe(true);
    expect(sansSoundFont(true, etat({}))).toBe(false);
    expect(sansSoundFont(true, null)).toBe(false);
    expect(sansSoundFont(false, etat({ erreur: 'x' }))).toBe(false);
  });

  it.each([
    [2822400, 'DSD64'],
    [5644800, 'DSD128'],
    [3072000, 'DSD64'],
    [22579200, 'DSD512'],
  ])('%i Hz is %s', (sr, nom) => expect(nomDsd(sr)).toBe(nom));
});
