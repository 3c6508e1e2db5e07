import { describe, expect, it } from 'vitest';
import { contraste, hexLire, hexLum, melange, PALETTE_MARQUE, PALETTES, paletteApres, resoudre, surAccent, texteSur, theme } from './themes.ts';

describe('colour arithmetic', () => {
  it('luminance and contrast follow the WCAG formulas; an unreadable colour has luminance 0.5', () => {
    expect(hexLum('#ffffff')).toBeCloseTo(1, 6);
    expect(hexLum('#000000')).toBe(0);
    expect(hexLum('fff')).toBe(0.5);
    expect(contraste('#000000', '#ffffff')).toBeCloseTo(21, 6);
    expect(contraste('#ffffff', '#000000')).toBeCloseTo(21, 6);
    expect(contraste('#777777', '#777777')).toBe(1);
  });
  it('mixes per channel and falls back to the valid colour', () => {
    expect(melange('#ffffff', '#000000', 0.5)).toBe('#808080');
    expect(melange('#ff0000', '#0000ff', 0.26)).toBe('#4200bd');
    expect(melange('x', '#0000FF', 0.5)).toBe('#0000ff');
    expect(melange('x', 'y', 0.5)).toBe('');
  });
  it.each([
    ['braise', '#14110c'],
    ['nuit', '#14110c'],
    ['lin', '#ffffff'],
    ['graphite', '#14110c'],
  ])('text on the accent of %s is %s', (id, c) => expect(surAccent(theme(id).valeurs![6]!)).toBe(c));
  it('Papier: the accent as text is darkened until it reads at 4.5:1 on a selected row tinted by it', () => {
    const p = theme('papier').valeurs!;
    const fond = melange(p[6]!, p[10]!, 0.26);
    const t = texteSur(p[6]!, fond, p[4]!);
    expect(contraste(p[6]!, fond)).toBeLessThan(4.5);
    expect(contraste(t, fond)).toBeGreaterThanOrEqual(4.5);
    expect(hexLum(t)).toBeLessThan(hexLum(p[6]!));
  });
  it('texteSur keeps a colour already readable and gives the target when no step reaches 4.5', () => {
    expect(texteSur('#ffffff', '#000000', '#808080')).toBe('#ffffff');
    expect(texteSur('#777777', '#777777', '#787878')).toBe('#787878');
    expect(texteSur('bad', '#000000', '#ffffff')).toBe('bad');
  });
});

describe('typed colour codes', () => {
  it.each([
    ['f2a', '#ff22aa'],
    ['#F2A', '#ff22aa'],
    ['  #A1B2C3 ', '#a1b2c3'],
    ['a1b2c3', '#a1b2c3'],
    ['f2a4c', null],
    ['#gggggg', null],
    ['', null],
    ['##fff', null],
  ])('%j → %j', (t, r) => expect(hexLire(t)).toBe(r));
});

describe('theme changes and the palette', () => {
  it('an unknown theme reads as Graphite', () => expect(theme('rose').id).toBe('graphite'));
  it('fresh profile → Océan takes its palette → Nuit empties the five', () => {
    const ocean = paletteApres(PALETTE_MARQUE, 'graphite', 'ocean');
    expect(ocean).toEqual(PALETTES['ocean']);
    expect(paletteApres(ocean!, 'ocean', 'nuit')).toEqual({ accent: null, playA: null, playB: null, waveA: null, waveB: null });
  });
  it('colours equal to the brand palette in another case, or empty, still follow', () => {
    expect(paletteApres({ ...PALETTE_MARQUE, accent: '#F240A8', waveB: '' }, 'ocean', 'lin')).toEqual(PALETTES['lin']);
  });
  it('one colour of the user keeps all five', () => {
    expect(paletteApres({ ...PALETTE_MARQUE, accent: '#123456' }, 'graphite', 'ocean')).toBeNull();
  });
  it('resolves each drawing colour from the setting, the palette, then the token', () => {
    const j = { wave: '#5aa9bf', wavePlayed: '#f2a641', accent: '#f240a8' };
    expect(resoudre({ ...PALETTE_MARQUE, volA: null, volB: null }, 'graphite', j)).toEqual({
      playA: '#f5ac4d',
      playB: '#6f1282',
      waveA: '#6546a0',
      waveB: '#2d76ae',
      volA: '#5aa9bf',
      volB: '#f240a8',
    });
    expect(resoudre({ playA: 'rouge', waveA: null }, 'nuit', j)).toMatchObject({ playA: '#f2a641', waveA: '#5aa9bf' });
    expect(resoudre({ playA: null }, 'ocean', j).playA).toBe('#7ef0d8');
  });
});
