import { describe, expect, it } from 'vitest';
import { actionsDe, carteDe, causeEchec, controlesBlocage, genreDe, natifTexte, reprisesRecentes, sauter, SAUTS_MAX, type Lecture } from './erreurs.ts';

const octets = (...parts: (string | number[])[]): Lecture => {
  const b: number[] = [];
  for (const p of parts) {
    if (typeof p === 'string') for (const c of p) b.push(c.charCodeAt(0));
    else b.push(...p);
  }
  return { octets: Uint8Array.from(b) };
};

describe('what the first bytes say', () => {
  it.each<[string, string, Lecture, string]>([
    ['a missing file', 'flac', { statut: 404, taille: null }, 'absent'],
    ['an unreadable file of size 0', 'flac', { statut: 500, taille: 0 }, 'vide'],
    ['a range past the end of an empty file', 'wav', { statut: 416, taille: null }, 'vide'],
    ['no bytes', 'mp3', octets(), 'vide'],
    ['a WAVE file', 'wav', octets('RIFF', [0, 0, 0, 0], 'WAVE'), 'format'],
    ['an RF64 file', 'wav', octets('RF64', [0, 0, 0, 0], 'WAVE'), 'format'],
    ['a RIFF that is no WAVE', 'wav', octets('RIFF', [0, 0, 0, 0], 'AVI '), 'faux'],
    ['a FLAC file', 'flac', octets('fLaC'), 'format'],
    ['a FLAC behind an ID3 tag', 'flac', octets('ID3', [4, 0]), 'format'],
    ['random bytes named .flac', 'flac', octets([0x12, 0x9a, 0x07, 0x44]), 'faux'],
    ['an MPEG frame sync', 'mp3', octets([0xff, 0xfb, 0x90]), 'format'],
    ['a byte 0xFF without the sync bits', 'mp3', octets([0xff, 0x1b]), 'faux'],
    ['an Ogg page', 'opus', octets('OggS'), 'format'],
    ['an MP4 box', 'm4a', octets([0, 0, 0, 0x20], 'ftyp'), 'format'],
    ['a WebM file', 'webm', octets([0x1a, 0x45, 0xdf, 0xa3]), 'format'],
    ['an extension without a test', 'xm', octets('xxxx'), 'format'],
    ['a MIDI file', 'mid', octets('MThd\0\0\0\x06'), 'format'],
    ['a .mid that is not MIDI', 'mid', octets('xxxx'), 'faux'],
    ['an RMI file', 'rmi', octets('RIFF\x10\0\0\0RMIDdata'), 'format'],
    ['a WAVE file named .rmi', 'rmi', octets('RIFF\x10\0\0\0WAVEfmt '), 'faux'],
    ['a DSF file', 'dsf', octets('DSD \x1c\0\0\0'), 'format'],
    ['a DSDIFF file', 'dff', octets('FRM8\0\0\0\0'), 'format'],
    ['a MOGG header', 'mogg', octets([0x0b, 0, 0, 0, 0x20]), 'format'],
    ['an Ogg file named .mogg', 'mogg', octets('OggS\0\x02'), 'faux'],
  ])('%s', (_cas, ext, l, genre) => {
    expect(genreDe(ext, l)).toBe(genre);
  });
});

describe('the error card', () => {
  it.each<[string, Parameters<typeof carteDe>, string, string]>([
    ['missing', ['absent', '« a.flac »', 'flac', true, true], 'er.absent', 'er.absent.d'],
    ['empty', ['vide', '« a.flac »', 'flac', true, true], 'er.vide', 'er.vide.d'],
    ['not what it says', ['faux', '« a.flac »', 'flac', false, false], 'er.faux', 'er.faux.d'],
    ['with the native engine', ['format', '« a.flac »', 'flac', true, true], 'er.lecture', 'er.natif.d'],
    ['a format only the engine reads, in the program', ['format', '« a.aiff »', 'aiff', false, true], 'er.natifSeul', 'er.natifSeul.d'],
    ['that format in a browser', ['format', '« a.aiff »', 'aiff', false, false], 'er.lecture', 'er.format.d'],
    ['still probing', ['?', '« a.flac »', 'flac', true, true], 'er.lecture', 'er.verif'],
  ])('%s', (_cas, args, titre, detail) => {
    const c = carteDe(...args);
    expect([c.titre.cle, c.detail.cle]).toEqual([titre, detail]);
  });

  it('names the extension in capitals for a false file', () => {
    expect(carteDe('faux', 'n', 'flac', true, true).detail.valeurs).toEqual({ n: 'n', f: 'FLAC' });
  });

  it.each<[string, Parameters<typeof actionsDe>, string[]]>([
    ['probing, several files', ['?', true, false], ['suivant']],
    ['missing, one file', ['absent', false, false], ['reessayer']],
    ['empty: no retry', ['vide', true, false], ['suivant']],
    ['a format the engine could read', ['format', true, true], ['suivant', 'reglages']],
  ])('actions: %s', (_cas, args, attendu) => {
    expect(actionsDe(...args)).toEqual(attendu);
  });
});

describe('moving on after a failure', () => {
  it.each<[string, boolean, number, number, boolean]>([
    ['reached by following on', true, 5, 0, true],
    ['chosen by the user', false, 5, 0, false],
    ['the only file shown', true, 1, 0, false],
    ['the last skip allowed', true, 5, SAUTS_MAX - 1, true],
    ['after 20 skips in a row', true, 5, SAUTS_MAX, false],
  ])('%s', (_cas, suite, n, sautes, attendu) => {
    expect(sauter(suite, n, sautes)).toBe(attendu);
  });

  it('follows twenty failed files on, then stops', () => {
    let sautes = 0;
    while (sauter(true, 30, sautes)) sautes++;
    expect(sautes).toBe(20);
  });
});

describe('engine messages', () => {
  it.each<[string, string, string]>([
    ['an output fault', 'Impossible d’ouvrir la sortie audio : occupé.', 'er.pasDeSon'],
    ['a device fault', 'Aucun périphérique.', 'er.pasDeSon'],
    ['a format it does not read', 'Format non pris en charge', 'er.natifFormat'],
    ['anything else', 'Erreur de lecture', 'er.natifAutre'],
  ])('%s', (_cas, m, cle) => {
    expect(natifTexte(m, '« a »').cle).toBe(cle);
  });

  it('drops the trailing dots and spaces', () => {
    expect(natifTexte('Rien à lire. . ', 'n').valeurs?.['e']).toBe('Rien à lire');
  });
});

describe('whose fault a play error is', () => {
  it.each<[string, number | null, string, boolean, string]>([
    ['an interrupted stream', 2, 'flux interrompu', false, 'flux'],
    ['the engine starting again from 0', 2, 'le moteur est reparti de zéro', true, 'flux'],
    ['an engine that does not answer', 4, 'Le moteur audio ne répond pas.', true, 'moteur'],
    ['a failed play order, without a code', null, 'Le moteur audio ne répond pas.', true, 'moteur'],
    ['the output', 4, 'Sortie audio perdue : périphérique débranché ou désactivé', true, 'moteur'],
    ['a damaged file', 4, 'Données audio invalides.', true, 'fichier'],
    ['a format the engine does not read', 4, 'Format non pris en charge', true, 'fichier'],
    ['the element, whatever the text', 4, 'Le moteur audio ne répond pas.', false, 'fichier'],
  ])('%s', (_cas, code, m, natif, attendu) => {
    expect(causeEchec(code, m, natif)).toBe(attendu);
  });
});

describe('automatic resumes', () => {
  it('keeps those of the last minute', () => {
    expect(reprisesRecentes([0, 30_000, 59_999, 100_000], 119_999)).toEqual([100_000]);
    expect(reprisesRecentes([70_000, 80_000, 90_000, 100_000], 120_000)).toHaveLength(4);
  });
});

describe('the watchdog at a track’s end', () => {
  it.each<[string, number, number, number, number]>([
    ['mid-track: four checks', 30, 100, 2.5, 4],
    ['at the end without a pause: four checks', 99.8, 100, 0, 4],
    ['at the end with a 2.5 s pause: the pause waited for too', 100, 100, 2.5, 7],
    ['just before the end with the 10 s cap', 99.6, 100, 10, 14],
    ['a duration not known yet', 5, 0, 2.5, 4],
  ])('%s', (_cas, t, duree, pause, n) => {
    expect(controlesBlocage(t, duree, pause)).toBe(n);
  });
});
