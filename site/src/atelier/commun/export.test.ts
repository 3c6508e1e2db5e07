import { describe, expect, test } from 'vitest';
import {
  exBlocsSon,
  exChoixSon,
  exChoixVideo,
  exEchauffement,
  exEstim,
  exFenetres,
  exFormat,
  exGain,
  exMorceau,
  exNom,
  exOrigine,
  exPassage,
  exPlageNatif,
  exReste,
  exLancerAnalyse,
  exScenesTemps,
  exTemps,
  EX_SR,
  EX_TAILLES,
} from './export.ts';
import { cvDef, cvLayer } from './creation.ts';

const SUFFIXES = { '916': 'vertical', '11': 'carré', '4k': '4K' } as const;

describe('encoders', () => {
  test.each([
    ['4k', 60, 69_672_960, '34', '51'],
    ['4k', 30, 34_836_480, '33', '51'],
    ['169', 60, 17_418_240, '2A', '41'],
    ['169', 30, 8_709_120, '28', '41'],
    ['916', 60, 17_418_240, '2A', '41'],
  ] as const)('%s at %i fps: %i b/s, level %s', (fmt, fps, debit, niv, vp9) => {
    const [w, h] = EX_TAILLES[fmt];
    const c = exChoixVideo(w, h, fps);
    expect(c.debit).toBe(debit);
    expect(c.candidats.map((k) => `${k.codec}/${k.acceleration}`)).toEqual([
      `avc1.6400${niv}/prefer-hardware`,
      `avc1.6400${niv}/prefer-software`,
      `avc1.4D00${niv}/prefer-hardware`,
      `avc1.4D00${niv}/prefer-software`,
      `avc1.42E0${niv}/prefer-hardware`,
      `avc1.42E0${niv}/prefer-software`,
      `vp09.00.${vp9}.08/prefer-hardware`,
      `vp09.00.${vp9}.08/prefer-software`,
    ]);
    expect(c.candidats.some((k) => /av01/.test(k.codec))).toBe(false);
  });

  test('the bit rate is capped at 80 Mb/s', () => {
    expect(exChoixVideo(7680, 4320, 60).debit).toBe(80_000_000);
  });

  test('sound: AAC first, then Opus, each with its packet size', () => {
    expect(exChoixSon().map((s) => [s.codec, s.debit, s.paquet])).toEqual([
      ['mp4a.40.2', 192_000, 1024],
      ['opus', 160_000, 960],
    ]);
  });
});

describe('passage', () => {
  const L = { pos: 65, dur: 200, a: NaN, b: NaN };
  test.each([
    ['tout', L, { t0: 0, t1: 200, extrait: false }],
    ['x30', L, { t0: 65, t1: 95, extrait: true }],
    // Moved back so that 60 s fit before the end.
    ['x60', { ...L, pos: 190 }, { t0: 140, t1: 200, extrait: true }],
    // Shorter than the extract: the whole track, as an extract from 0.
    ['x60', { ...L, pos: 10, dur: 40 }, { t0: 0, t1: 40, extrait: true }],
    ['ab', { ...L, a: 30, b: 12 }, { t0: 12, t1: 30, extrait: true }],
    // A zone of 0.05 s or less is no zone.
    ['ab', { ...L, a: 30, b: 30.04 }, { t0: 0, t1: 200, extrait: false }],
    ['ab', L, { t0: 0, t1: 200, extrait: false }],
  ] as const)('%s', (pas, lecture, attendu) => {
    expect(exPassage(pas, lecture)).toEqual(attendu);
  });

  test('a 50-minute track: the whole track is refused, a 30 s extract reads about 37 s of sound', () => {
    const L50 = { pos: 1200, dur: 3000, a: NaN, b: NaN };
    expect(exPassage('tout', L50)).toEqual({ err: 'ex.trop.long' });
    const p = exPassage('x30', L50);
    expect(p).toEqual({ t0: 1200, t1: 1230, extrait: true });
    const r = exPlageNatif(1200, 1230, 3000);
    expect(r.a - r.de).toBeCloseTo(37, 6);
    // The back end's first kept frame, at 44.1 kHz, placed at 48 kHz.
    expect(exOrigine(r.de, 44100)).toBe(Math.round((Math.floor(r.de * 44100) / 44100) * EX_SR));
  });

  test('the format follows the preview when portrait or square', () => {
    expect([exFormat('', '916'), exFormat('', '11'), exFormat('', '43'), exFormat('', null), exFormat('4k', '916')]).toEqual(['916', '11', '169', '169', '4k']);
  });
});

describe('name and size', () => {
  test.each([
    [{ t0: 65, t1: 95, extrait: true }, '916', 'Titre - Néon (1m05-1m35) - vertical'],
    [{ t0: 0, t1: 200, extrait: false }, '169', 'Titre - Néon'],
    [{ t0: 600, t1: 615.9, extrait: true }, '4k', 'Titre - Néon (10m00-10m15) - 4K'],
  ] as const)('%o %s', (p, fmt, nom) => {
    expect(exNom('Titre', 'Néon', p, fmt, SUFFIXES)).toBe(nom);
  });

  test('estimate: the video and sound rates over the passage, at least 1 MiB', () => {
    expect(exEstim(1920, 1080, 30, 60)).toBe(Math.round(((8_709_120 + 192_000) * 60) / 8 / 1048576));
    expect(exEstim(1080, 1080, 30, 0.1)).toBe(1);
  });
});

describe('times and sound', () => {
  test('an extract at 0:00 has no warm-up and no start fade; one later has both', () => {
    const n = 200 * EX_SR;
    const a = exTemps(0, 15, 30, 0, n, NaN);
    expect(a).toMatchObject({ t0: 0, t1: 15, total: 450, sDeb: 0, sFin: 15 * EX_SR, fonduA: false, fonduB: true });
    expect(exEchauffement(a.t0, 30)).toBe(0);
    const b = exTemps(65, 80, 30, 0, n, NaN);
    expect(b).toMatchObject({ fonduA: true, fonduB: true, total: 450 });
    expect(exEchauffement(b.t0, 30)).toBe(180);
    expect(exEchauffement(2, 60)).toBe(120);
  });

  test('the whole track: no fade; the end is bounded by the sound', () => {
    const T = exTemps(0, 10, 60, 0, 9.5 * EX_SR, 10);
    expect(T).toMatchObject({ t1: 9.5, total: 570, sFin: 9.5 * EX_SR, fonduA: false, fonduB: true });
    expect(exTemps(0, 10, 60, 0, 10 * EX_SR, NaN)).toMatchObject({ fonduA: false, fonduB: false, total: 600 });
    // A partial sound: the start is bounded by it, at least a frame is kept.
    expect(exTemps(1, 1, 30, 2 * EX_SR, EX_SR, 100)).toMatchObject({ t0: 2, t1: 1, total: 1 });
  });

  test('fades of 15 ms at the cuts', () => {
    const T = { sDeb: 1000, sFin: 101000, fonduA: true, fonduB: true };
    expect(exGain(1000, T)).toBeLessThan(0.01);
    expect(exGain(1360, T)).toBeCloseTo(0.5, 2);
    expect(exGain(1720, T)).toBe(1);
    expect(exGain(50000, T)).toBe(1);
    expect(exGain(100999, T)).toBeLessThan(0.01);
    expect(exGain(1000, { ...T, fonduA: false })).toBe(1);
  });

  test.each([1024, 960])('sound blocks of one packet (%i frames) with increasing timestamps', (paquet) => {
    const sDeb = 48000 * 3;
    let pos = sDeb;
    const tous: { debut: number; n: number; us: number }[] = [];
    // A 30 fps loop asks for the sound up to each next frame.
    for (let i = 0; i < 30; i++) {
      const b = exBlocsSon(pos, sDeb + Math.round(((i + 1) * EX_SR) / 30), paquet, sDeb, false);
      for (const x of b) pos = x.debut + x.n;
      tous.push(...b);
    }
    tous.push(...exBlocsSon(pos, sDeb + EX_SR + 100, paquet, sDeb, true));
    expect(tous.slice(0, -1).every((b) => b.n === paquet)).toBe(true);
    expect(tous.at(-1)!.n).toBe((EX_SR + 100) % paquet);
    expect(tous[0]!.us).toBe(0);
    for (let i = 1; i < tous.length; i++) {
      expect(tous[i]!.us).toBeGreaterThan(tous[i - 1]!.us);
      expect(tous[i]!.debut).toBe(tous[i - 1]!.debut + tous[i - 1]!.n);
    }
    expect(tous.reduce((s, b) => s + b.n, 0)).toBe(EX_SR + 100);
  });

  test('windows: zeros outside the sound; a silent right channel takes the left', () => {
    const L = Float32Array.from({ length: 10 }, (_, i) => i + 1);
    const R = new Float32Array(10);
    const oL = new Float32Array(4);
    const oR = new Float32Array(4);
    exFenetres(L, R, 2, oL, oR);
    expect([...oL]).toEqual([0, 0, 1, 2]);
    expect([...oR]).toEqual([0, 0, 1, 2]);
    exFenetres(
      L,
      Float32Array.from(L, (v) => -v),
      12,
      oL,
      oR,
    );
    expect([...oL]).toEqual([9, 10, 0, 0]);
    expect([...oR]).toEqual([-9, -10, 0, 0]);
  });
});

describe('writes and scenes', () => {
  test('a chunk is its u64 little-endian position then its bytes', () => {
    const b = exMorceau(0x1_2345_6789, new Uint8Array([7, 8, 9]));
    expect([...b]).toEqual([0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0, 7, 8, 9]);
    expect([...exMorceau(0, new Uint8Array(0))]).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
  });

  test('the scene layers that need whole-track analyses', () => {
    const c = {
      id: 'c',
      name: 'c',
      ...cvDef({}, {}, [cvLayer('ulma', { viz: 'bh' }), cvLayer('ulma', { viz: 'aurora' }), cvLayer('ulma', { viz: 'syn', on: false })]),
    };
    expect(exScenesTemps(c)).toEqual(['bh']);
  });

  test.each([
    ['the drum hits, not read yet', ['bh'], { finale: false, enCours: false }, true],
    ['the drum hits, being read', ['bh'], { finale: false, enCours: true }, false],
    ['the drum hits, final', ['bh'], { finale: true, enCours: false }, false],
    ['the whole-track analysis', ['syn'], { finale: true, enCours: false }, true],
    ['a scene that needs none to start', ['pulsar'], { finale: false, enCours: false }, false],
  ])('the export starts the analysis for %s', (_n, scenes, batterie, attendu) => {
    expect(exLancerAnalyse(scenes, batterie)).toBe(attendu);
  });

  test('remaining time once 2 % is done', () => {
    expect(exReste(1, 100, 5)).toBeNull();
    expect(exReste(25, 100, 10)).toBe(30);
  });
});
