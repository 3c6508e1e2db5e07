import { describe, expect, it } from 'vitest';
import {
  bandeArrondie,
  bandeRate,
  bandeSinguliere,
  barresVolume,
  facteurFondu,
  fmtBande,
  fmtDec1,
  gainVolume,
  minutesRestantes,
  pasDe,
  sommeilDe,
  ticSommeil,
  volArrondi,
  volDb,
  volTouche,
  type TicSommeil,
} from './volume.ts';

describe('volume law', () => {
  it.each<[string, number, boolean, number | null, number]>([
    ['half volume plays at a quarter', 0.5, false, null, 0.25],
    ['full volume', 1, false, null, 1],
    ['muted', 0.8, true, null, 0],
    ['halfway through a fade', 1, false, 0.25, 0.25],
    ['a fade factor out of range is clamped', 0.5, false, 3, 0.25],
    ['a volume above 1 is clamped', 1.7, false, null, 1],
    ['a volume that is not a number plays nothing', Number.NaN, false, null, 0],
  ])('%s', (_cas, v, muet, fondu, gain) => {
    expect(gainVolume(v, muet, fondu)).toBeCloseTo(gain, 12);
  });

  it('stores three decimals within [0, 1], keeping the former value for not a number', () => {
    expect([volArrondi(0.12345), volArrondi(-0.2), volArrondi(1.0004), volArrondi(Number.NaN, 0.6)]).toEqual([0.123, 0, 1, 0.6]);
  });

  it('shows 40·log10(v) dB, none at 0, with one decimal and the true minus', () => {
    expect(volDb(0)).toBeNull();
    expect(fmtDec1(volDb(0.5)!, ',')).toBe('−12,0');
    expect(fmtDec1(volDb(1)!, '.')).toBe('0.0');
    expect(fmtDec1(2.25, '.', true)).toBe('+2.3');
    expect(fmtDec1(-0.04, '.', true)).toBe('0.0');
  });

  it.each<[string, number, string, number | null]>([
    ['up a step', 0.5, 'ArrowUp', 0.535],
    ['left a step', 0.5, 'ArrowLeft', 0.465],
    ['page down', 0.5, 'PageDown', 0.4],
    ['home', 0.5, 'Home', 0],
    ['end', 0.5, 'End', 1],
    ['a key the slider does not take', 0.5, 'a', null],
  ])('slider key: %s', (_cas, v, k, attendu) => {
    const r = volTouche(v, k);
    if (attendu === null) expect(r).toBeNull();
    else expect(r).toBeCloseTo(attendu, 9);
  });

  it('draws twenty rising bottom-aligned bars, filled up to the volume', () => {
    const b = barresVolume(199, 20, 0.5);
    expect(b).toHaveLength(20);
    expect(b[0]).toMatchObject({ x: 0, h: 6, y: 14 });
    expect(b[19]).toMatchObject({ h: 20, y: 0 });
    expect(b[19]!.x + b[19]!.w).toBeCloseTo(199, 9);
    expect(b.filter((x) => x.plein)).toHaveLength(10);
    expect(barresVolume(199, 20, 0).some((x) => x.plein)).toBe(false);
    expect(barresVolume(199, 20, 1).every((x) => x.plein)).toBe(true);
  });
});

describe('fade curve', () => {
  it.each([
    [0, 1],
    [0.5, 0.25],
    [1, 0],
    [-1, 1],
    [2, 0],
  ])('at %f of the fade the factor is %f', (k, f) => {
    expect(facteurFondu(k)).toBeCloseTo(f, 12);
  });
});

describe('sleep timer', () => {
  const T0 = 1_000_000;
  const minute = 60_000;
  const base: TicSommeil = { sommeil: null, maintenant: T0, paused: false, fondu: false, boucle: false, reste: 100 };

  it('sets an end time, the end of the track, or nothing', () => {
    expect(sommeilDe('15', T0)).toEqual({ fin: T0 + 15 * minute, min: 15 });
    expect(sommeilDe('piste', T0)).toEqual({ piste: true });
    expect(sommeilDe('0', T0)).toBeNull();
    expect(['0', '15', 'piste'].map((v) => pasDe(sommeilDe(v as '0', T0)))).toEqual(['0', '15', 'piste']);
  });

  it.each<[string, Partial<TicSommeil>, number | null, ReturnType<typeof ticSommeil>]>([
    ['15 min ahead: the summary shows 15', { sommeil: { fin: T0 + 15 * minute, min: 15 } }, null, { quoi: 'resume', minutes: 15 }],
    ['the same minute shown: nothing', { sommeil: { fin: T0 + 15 * minute, min: 15 } }, 15, { quoi: 'rien' }],
    ['10 s left while playing: the closing 10 s fade', { sommeil: { fin: T0 + 10_000, min: 15 } }, 1, { quoi: 'fondre', ms: 10_000 }],
    ['already past: a short fade', { sommeil: { fin: T0 - 5000, min: 15 } }, 1, { quoi: 'fondre', ms: 200 }],
    ['10 s left while paused: ends at once', { sommeil: { fin: T0 + 10_000, min: 15 }, paused: true }, 1, { quoi: 'finir' }],
    ['a fade runs: nothing', { sommeil: { fin: T0 + 5000, min: 15 }, fondu: true }, 1, { quoi: 'rien' }],
    ['end of track, not looping: the end event ends it', { sommeil: { piste: true }, reste: 0.5 }, null, { quoi: 'rien' }],
    ['end of track, looping, 1 s left', { sommeil: { piste: true }, boucle: true, reste: 1 }, null, { quoi: 'fondre', ms: 900 }],
    ['end of track, looping, 0.1 s left', { sommeil: { piste: true }, boucle: true, reste: 0.1 }, null, { quoi: 'fondre', ms: 150 }],
    ['end of track, looping, 2 s left', { sommeil: { piste: true }, boucle: true, reste: 2 }, null, { quoi: 'rien' }],
    ['end of track, looping, paused', { sommeil: { piste: true }, boucle: true, reste: 1, paused: true }, null, { quoi: 'rien' }],
  ])('%s', (_cas, etat, vues, attendu) => {
    expect(ticSommeil({ ...base, ...etat }, vues)).toEqual(attendu);
  });

  it('counts whole minutes left rounded up, at least 1', () => {
    expect([minutesRestantes(T0 + 14.2 * minute, T0), minutesRestantes(T0 + 1000, T0), minutesRestantes(T0 - 1000, T0)]).toEqual([15, 1, 1]);
  });
});

describe('tape speed', () => {
  it.each<[number, number, number]>([
    [12, 12, 2],
    [-12, -12, 0.5],
    [0.04, 0, 1],
    [-0.04, 0, 1],
    [13, 12, 2],
    [Number.NaN, 0, 1],
    [1.25, 1.3, 2 ** (1.3 / 12)],
  ])('%f semitones: %f, rate %f', (st, arrondi, rate) => {
    expect(Object.is(bandeArrondie(st), arrondi)).toBe(true);
    expect(bandeRate(st)).toBeCloseTo(rate, 12);
  });

  it('signs the semitones and takes the singular by language', () => {
    expect([fmtBande(1.5, ','), fmtBande(-3, '.'), fmtBande(0, '.')]).toEqual(['+1,5', '−3.0', '0.0']);
    expect([bandeSinguliere(1.5, 'fr'), bandeSinguliere(2, 'fr'), bandeSinguliere(1, 'en'), bandeSinguliere(1.5, 'en'), bandeSinguliere(-1, 'de')]).toEqual([
      true,
      false,
      true,
      false,
      true,
    ]);
  });
});
