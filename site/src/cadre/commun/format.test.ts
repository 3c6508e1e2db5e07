import { describe, expect, it } from 'vitest';
import {
  AUDIO_EXT,
  estAudio,
  extension,
  fmtDur,
  fmtHz,
  fmtSize,
  fmtTime,
  isBlack,
  mixHex,
  mixToHex,
  norm,
  normPath,
  noteFreq,
  noteName,
  rgba,
} from './format.ts';

const tr = (cle: string, v?: Record<string, unknown>) => `${cle}:${String(v?.['n'])}`;

describe('formatters', () => {
  it.each([
    [0, true, '0:00.00'],
    [-3, true, '0:00.00'],
    [Number.NaN, false, '0:00'],
    [Number.POSITIVE_INFINITY, true, '0:00.00'],
    [59.999, true, '0:59.99'],
    [61.257, true, '1:01.25'],
    [61.257, false, '1:01'],
    [3725, false, '62:05'],
    [0.1, true, '0:00.10'],
  ])('fmtTime(%s, %s) = %s', (t, cs, texte) => {
    expect(fmtTime(t, cs)).toBe(texte);
  });

  it.each([
    [null, false, ''],
    [undefined, true, ''],
    [75.5, false, '1:15'],
    [75.5, true, '1:15.50'],
  ])('fmtDur(%s, short list %s) = %s', (d, court, texte) => {
    expect(fmtDur(d, court)).toBe(texte);
  });

  it.each([
    [null, ''],
    [0, 'fmt.kb:0'],
    [1, 'fmt.kb:1'],
    [1536, 'fmt.kb:2'],
    [1024 * 1024 - 1, 'fmt.kb:1024'],
    [1024 * 1024, 'fmt.mb:1'],
    [5.25 * 1024 * 1024, 'fmt.mb:5.3'],
    [1073741823, 'fmt.mb:1024'],
    [1073741824, 'fmt.gb:1'],
    [2.44 * 1073741824, 'fmt.gb:2.4'],
  ])('fmtSize(%s) = %s', (o, texte) => {
    expect(fmtSize(o, tr)).toBe(texte);
  });

  it.each([
    [44100, '44.1 kHz'],
    [48000, '48 kHz'],
    [1000, '1 kHz'],
    [999.6, '1,000 Hz'],
    [440.2, '440 Hz'],
  ])('fmtHz(%s) = %s', (hz, texte) => {
    const nf1 = new Intl.NumberFormat('en', { maximumFractionDigits: 1 });
    expect(fmtHz(hz, (n) => nf1.format(n))).toBe(texte);
  });

  it('names notes, their frequencies and black keys', () => {
    expect([noteName(60), noteName(69), noteName(21), noteName(61)]).toEqual(['C4', 'A4', 'A0', 'C#4']);
    expect(noteFreq(69)).toBe(440);
    expect(noteFreq(81)).toBeCloseTo(880);
    expect([60, 61, 63, 64, 66, 70, 71].map(isBlack)).toEqual([false, true, true, false, true, true, false]);
  });

  it('mixes colours and falls back to grey for invalid ones', () => {
    expect(rgba('#ff0000', 0.5)).toBe('rgba(255,0,0,0.5)');
    expect(rgba('00ff00', 1)).toBe('rgba(0,255,0,1)');
    expect(rgba('rouge', 1)).toBe('rgba(136,136,136,1)');
    expect(mixToHex('#000000', '#ffffff', 0.5)).toBe('#808080');
    expect(mixHex('#000000', '#ff0000', 1)).toBe('rgb(255,0,0)');
    expect(mixToHex('#000000', '#ffffff', 7)).toBe('#ffffff');
  });

  it('matches texts across width, accents and case', () => {
    expect(norm('Ｃａｆé ÉTÉ')).toBe('cafe ete');
    expect(norm('ﾃｽﾄ')).toBe(norm('テスト'));
  });
});

describe('audio extensions and paths', () => {
  it('has the 45 extensions of the back end', () => {
    expect(AUDIO_EXT.size).toBe(45);
  });

  it.each([
    ['/m/a.FLAC', 'flac', true],
    ['/m/.flac', '', false],
    ['/m/sans', '', false],
    ['/m/x.tar.mp3', 'mp3', true],
    ['/m.d/readme', '', false],
    ['/m/<img src=x onerror=alert(1)>.flac', 'flac', true],
  ])('%s has extension %j (audio %s)', (chemin, ext, audio) => {
    expect(extension(chemin)).toBe(ext);
    expect(estAudio(chemin)).toBe(audio);
  });

  it.each([
    ['/home/u/Musique/', '/home/u/Musique'],
    ['/home/u/Musique//', '/home/u/Musique'],
    ['/', '/'],
    ['//', '/'],
    ['/home/U', '/home/U'],
  ])('normPath(%s) = %s', (chemin, normal) => {
    expect(normPath(chemin)).toBe(normal);
  });
});
