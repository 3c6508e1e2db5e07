import { describe, expect, it } from 'vitest';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { fmtSize } from '../../cadre/commun/index.ts';
import { en } from '../../langues/en.ts';
import { fr } from '../../langues/fr.ts';
import { mfCodec } from '../../metadonnees/commun/familles.ts';
import { type DonneesInfo, ligneInfo } from './info_piste.ts';

const langue = (code: 'fr' | 'en') => {
  const L = composer(code, (c) => (c === 'fr' ? fr : c === 'en' ? en : null));
  const tr = (cle: string, v?: Record<string, unknown>) => traduire(L, cle, v);
  const nombre = (n: number, dec = 3) => new Intl.NumberFormat(code, { maximumFractionDigits: dec }).format(n);
  return { tr, nombre, taille: (o: number) => fmtSize(o, tr) };
};
const FR = langue('fr');
const EN = langue('en');

const base: DonneesInfo = { ext: 'wav', sr: 44100, bits: 16, flottant: false, ch: 2, taille: 7_654_321, dossier: 'Vues', nomFichier: null };

describe('the track information line', () => {
  it.each<[string, Partial<DonneesInfo>, 'fr' | 'en', string]>([
    ['a 16-bit stereo WAV', {}, 'fr', 'WAV · 44,1 kHz · 16 bit · stéréo · 7,3 Mo · Vues'],
    ['the same in English', {}, 'en', 'WAV · 44.1 kHz · 16 bit · stereo · 7.3 MB · Vues'],
    ['a 32-bit float mono file at 96 kHz', { sr: 96000, bits: 32, flottant: true, ch: 1 }, 'fr', 'WAV · 96 kHz · 32 bit float · mono · 7,3 Mo · Vues'],
    ['six channels', { ext: 'flac', ch: 6, bits: 24 }, 'fr', 'FLAC · 44,1 kHz · 24 bit · 6 canaux · 7,3 Mo · Vues'],
    ['a title from a tag adds the file name', { nomFichier: 'a.wav' }, 'fr', 'WAV · 44,1 kHz · 16 bit · stéréo · 7,3 Mo · Vues / a.wav'],
    ['nothing known but the format', { sr: 0, bits: 0, ch: 0, taille: null }, 'fr', 'WAV · Vues'],
    [
      'a DSD64 file: its 1-bit rate and what it is played at, no sample size',
      { ext: 'dsf', sr: 2_822_400, bits: 1 },
      'fr',
      'DSF · DSD64 · 2,8224 MHz · lu en 88,2 kHz · stéréo · 7,3 Mo · Vues',
    ],
    ['a DSD128 of the 48 kHz family', { ext: 'dff', sr: 6_144_000, bits: 1 }, 'en', 'DFF · DSD128 · 6.144 MHz · played at 96 kHz · stereo · 7.3 MB · Vues'],
    ['a MIDI file: the synthesis rate', { ext: 'mid', sr: 48000, bits: 0 }, 'fr', 'MID · synthèse 48 kHz · stéréo · 7,3 Mo · Vues'],
    ['a multitrack Ogg', { ext: 'mogg', ch: 6, bits: 0 }, 'fr', 'MOGG · 44,1 kHz · 6 canaux joués en stéréo · 7,3 Mo · Vues'],
    ['a stereo Ogg keeps its channel text', { ext: 'mogg', ch: 2, bits: 0 }, 'en', 'MOGG · 44.1 kHz · stereo · 7.3 MB · Vues'],
  ])('%s', (_nom, d, code, attendu) => expect(ligneInfo({ ...base, ...d }, code === 'fr' ? FR : EN)).toBe(attendu));
});

describe('the codec of the formats only the program plays', () => {
  const nombre = (n: number) => FR.nombre(n);
  it.each<[string, string, Parameters<typeof mfCodec>[3], string]>([
    ['DSD', 'dsd', { frequence: 5_644_800, nombre }, 'DSD, 1 bit, lu en PCM 88,2 kHz'],
    ['DSD', 'dsd', { frequence: null, nombre }, 'DSD, 1 bit, lu en PCM 88,2 kHz'],
    ['MIDI', 'midi', { soundfont: 'FluidR3 Mono' }, 'MIDI, joué avec la SoundFont FluidR3 Mono'],
    ['MIDI', 'midi', { soundfont: null }, 'MIDI, aucune SoundFont choisie'],
    ['Ogg Vorbis', 'mogg', { canaux: 8 }, 'Ogg Vorbis, 8 canaux réunis en stéréo'],
    ['Ogg Vorbis', 'mogg', { canaux: 1 }, 'Ogg Vorbis, 1 canal joué en stéréo'],
  ])('%s (%s)', (codec, code, l, attendu) => expect(mfCodec(codec, code, FR.tr, l)).toBe(attendu));
});
