import { describe, expect, it } from 'vitest';
import {
  cadenceDeSonde,
  enteteBloc,
  estNatifSeul,
  lirePlan,
  octetsDebut,
  refusEntier,
  reponsesCompletes,
  requetesPassage,
  stereoDesCretes,
} from './passages.ts';
import { monoDesCretes } from './travailleur.ts';
import { bloc, reponseCretes } from './essai_cretes.ts';

describe('start read and whole-decode limits', () => {
  const M = 1_048_576;
  it.each([
    ['96 kHz 24-bit stereo WAV of 60 s: 9 s exceed 4 MiB, clamped', 96000 * 6 * 60 + 44, 60, 4_194_304],
    ['1,000,000 bytes, duration unknown: decoded whole only', 1_000_000, null, null],
    ['1,100,000 bytes, duration unknown: the default count', 1_100_000, null, 716_800],
    ['a 3-minute MP3 at 128 kb/s: 9 s are under the floor', 2_880_000, 180, 716_800],
    ['FLAC of 4 min, 30 MB: 9 s of it', 30_000_000, 240, 1_125_000],
    ['9 s of 4 MB asked from a 5 MB file: smaller than 1.5 × the count', 5 * M, 11.25, null],
    ['size unknown: the default count', null, null, 716_800],
  ])('%s', (_, taille, duree, attendu) => {
    expect(octetsDebut(taille, duree)).toBe(attendu);
  });

  it.each([
    [200 * 1_048_576, 1500, null],
    [200 * 1_048_576 + 1, 10, 'taille'],
    [1000, 1500.5, 'duree'],
    [null, null, null],
  ] as const)('size %s, duration %s → %s', (taille, duree, attendu) => {
    expect(refusEntier(taille, duree)).toBe(attendu);
  });

  it('matches the back-end-only extensions without case', () => {
    expect(['AIFF', 'wv', 'Dsf', 'caf'].map(estNatifSeul)).toEqual([true, true, true, true]);
    expect(['flac', 'mp3', 'wav', 'aiffx'].map(estNatifSeul)).toEqual([false, false, false, false]);
  });
});

describe('BlocPcm header', () => {
  it.each([
    ['rate 0', 0, 2, 4, 1],
    ['rate under 3,000', 2999, 2, 4, 1],
    ['no frame', 22050, 2, 0, 1],
    ['scale 0', 22050, 2, 4, 0],
    ['scale NaN', 22050, 2, 4, NaN],
  ])('%s gives null', (_, rate, canaux, n, echelle) => {
    const o = new Uint8Array(16 + 4 * n);
    const v = new DataView(o.buffer);
    v.setUint32(0, rate, true);
    v.setUint32(4, canaux, true);
    v.setUint32(8, n, true);
    v.setFloat32(12, echelle, true);
    expect(enteteBloc(o)).toBeNull();
  });

  it('refuses fewer than 16 bytes, reads a header at an offset inside a larger buffer', () => {
    expect(enteteBloc(new Uint8Array(15))).toBeNull();
    const b = bloc(22050, 6, [[1, -2, 3]], 0.5);
    const decale = new Uint8Array(b.length + 3);
    decale.set(b, 3);
    const e = enteteBloc(decale.subarray(3))!;
    expect(e).toEqual({ rate: 22050, canaux: 6, n: 3, echelle: 0.5, total: 28 });
    const x = new Float32Array(3);
    lirePlan(decale.subarray(3), e, 1, x);
    expect([...x]).toEqual([0.5, -1, 1.5]);
  });
});

describe('one-bin-per-frame passages', () => {
  it('splits a range into requests of 65,536 frames, each a quarter frame inside', () => {
    const r = requetesPassage(1000, 65_537, 44100);
    expect(r.map((q) => q.n)).toEqual([65_536, 1]);
    expect(r[0]!.debut).toBeCloseTo(1000.25 / 44100, 15);
    expect(r[0]!.fin).toBeCloseTo((1000 + 65_536 - 0.25) / 44100, 15);
    expect(r[1]!.debut).toBeCloseTo((1000 + 65_536 + 0.25) / 44100, 15);
    expect(r[1]!.fin).toBeCloseTo((1000 + 65_536 + 0.75) / 44100, 15);
    expect(requetesPassage(0, 0, 44100)).toEqual([]);
  });

  it.each([
    ['44.1 kHz', 1 / 44100, 44100],
    ['the closest rate to an inexact period', 1 / 47999.6, 48000],
    ['an end of 0', 0, null],
  ])('the rate probe: %s', (_, fin, attendu) => {
    const o = new ArrayBuffer(24 + 16);
    new DataView(o).setFloat64(8, fin, true);
    expect(cadenceDeSonde(o)).toBe(attendu);
  });

  it('the rate probe: a reply under 24 bytes or none means the file cannot be read', () => {
    expect(cadenceDeSonde(new ArrayBuffer(23))).toBeNull();
    expect(cadenceDeSonde(null)).toBeNull();
  });

  it('bins past the end of the file read as silence, in mono and in stereo', () => {
    const rep = reponseCretes([
      [
        [0.5, -0.25, 1, 0],
        [0.5, -0.25, 0, -1],
      ],
      [
        [0.25, 0.75, 1, 0],
        [0.25, 0.75, 0, -1],
      ],
    ]);
    expect([...monoDesCretes([rep])]).toEqual([0.375, 0.25, 0, 0]);
    const s = stereoDesCretes([rep], [4])!;
    expect([...s.g]).toEqual([0.5, -0.25, 0, 0]);
    expect([...s.d]).toEqual([0.25, 0.75, 0, 0]);
  });

  it('a mono reply serves for both sides; so does a two-channel header whose second planes are missing', () => {
    const mono = reponseCretes([
      [
        [0.5, -0.5],
        [0.5, -0.5],
      ],
    ]);
    expect(stereoDesCretes([mono], [2])).toEqual({ g: Float32Array.of(0.5, -0.5), d: Float32Array.of(0.5, -0.5) });
    new DataView(mono).setUint32(16, 2, true);
    expect(stereoDesCretes([mono], [2])!.d).toEqual(Float32Array.of(0.5, -0.5));
  });

  it('joins several replies in order and refuses a shortened one or another bin count', () => {
    const a = reponseCretes([[[0.25], [0.25]]]),
      b = reponseCretes([
        [
          [0.5, 0.75],
          [0.5, 0.75],
        ],
      ]);
    expect(stereoDesCretes([a, b], [1, 2])!.g).toEqual(Float32Array.of(0.25, 0.5, 0.75));
    expect(stereoDesCretes([a, b.slice(0, 24 + 8 * 2 - 1)], [1, 2])).toBeNull();
    expect(stereoDesCretes([a, b], [1, 3])).toBeNull();
    expect(reponsesCompletes([a, b], [1, 2])).toBe(true);
    expect(
      reponsesCompletes(
        [
          a,
          reponseCretes(
            [
              [
                [0.5, 0.75],
                [0.5, 0.75],
              ],
            ],
            1,
          ),
        ],
        [1, 2],
      ),
    ).toBe(false);
    expect(reponsesCompletes([a], [1, 2])).toBe(false);
  });
});
