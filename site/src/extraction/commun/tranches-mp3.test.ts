import { describe, expect, it } from 'vitest';
import { accuTranches, modeDecodage, pkTranche, pkTranchesFin } from './tranches-mp3.ts';

const MIO = 1024 * 1024;

describe('modeDecodage', () => {
  it.each([
    ['a 45-minute MP3', 'mp3', 60 * MIO, 45 * 60, 'tranches'],
    ['a 45-minute AAC', 'm4a', 60 * MIO, 45 * 60, 'tropLong'],
    ['a 20-minute FLAC (not past the limit)', 'flac', 200 * MIO, 20 * 60, 'entier'],
    ['an MP3 of unknown duration over 24 MiB', 'MP3', 25 * MIO, 0, 'tranches'],
    ['an MP3 of unknown duration of 24 MiB', 'mp3', 24 * MIO, 0, 'entier'],
    ['a short MP3 over 24 MiB whose duration is known', 'mp3', 40 * MIO, 300, 'entier'],
    ['an OGG of unknown duration, however large', 'ogg', 200 * MIO, 0, 'entier'],
    ['a WAV that claims an hour (bounded by its size)', 'wav', 200 * MIO, 3600, 'entier'],
    ['an AIFF that claims an hour', 'aiff', 200 * MIO, 3600, 'entier'],
  ])('%s', (_, ext, taille, duree, attendu) => {
    expect(modeDecodage(ext, taille, duree)).toBe(attendu);
  });
});

describe('the slices of a long MP3', () => {
  const FREQ = 1000;
  /** A slice of `n` samples at `v`, with spikes at the given indices. */
  const tranche = (n: number, v: number, pics: [number, number][] = []): Float32Array => {
    const s = new Float32Array(n).fill(v);
    for (const [i, x] of pics) s[i] = x;
    return s;
  };

  it('puts each slice into the buckets of its place in the file, and leaves out the resynchronisation clicks', () => {
    // Two slices of 8 bytes of a 16-byte file over 8 buckets: the first fills buckets 0 to 3, the second 4 to 7.
    const acc = accuTranches(8);
    // Slice 1: a spike in its first 0.15 s (kept: first slice) and one in its last 0.03 s (left out: not the last).
    pkTranche(
      acc,
      [
        tranche(1000, 0.1, [
          [10, 0.9],
          [990, -0.8],
        ]),
      ],
      FREQ,
      0,
      8,
      16,
    );
    // Slice 2: a spike in its first 0.15 s (left out) and one in its last 0.03 s (kept: last slice).
    pkTranche(
      acc,
      [
        tranche(1000, 0.2, [
          [100, 0.7],
          [995, -0.6],
        ]),
      ],
      FREQ,
      8,
      8,
      16,
    );
    const p = pkTranchesFin(acc, 0)!;
    expect([...p.ch[0]!.mx].map((x) => +x.toFixed(2))).toEqual([0.9, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2]);
    expect([...p.ch[0]!.mn].map((x) => +x.toFixed(2))).toEqual([0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2, -0.6]);
    // Unknown duration: the slices' sum.
    expect(p.duration).toBe(2);
    expect(p.channels).toBe(1);
  });

  it('fills empty buckets from the previous filled one, else the next; a known duration wins', () => {
    // A last slice too short for its buckets: 2 samples (at 1 Hz, nothing skipped) for buckets 4 to 7 leave 5 and 7 empty; nothing reaches 0 to 3.
    const acc = accuTranches(8);
    pkTranche(acc, [Float32Array.from([0.5, -0.25]), Float32Array.from([0.3, 0.3])], 1, 8, 8, 16);
    const p = pkTranchesFin(acc, 61.5)!;
    expect([...p.ch[0]!.mx]).toEqual([0.5, 0.5, 0.5, 0.5, 0.5, 0.5, -0.25, -0.25]);
    expect([...p.ch[1]!.mn].map((x) => +x.toFixed(2))).toEqual(Array(8).fill(0.3));
    expect(p.duration).toBe(61.5);
    expect(p.channels).toBe(2);
  });

  it('keeps the last bucket in range for the file end, and fails when no slice decoded', () => {
    const acc = accuTranches(4);
    expect(pkTranchesFin(acc, 10)).toBeNull();
    // An empty decode counts as no slice.
    pkTranche(acc, [new Float32Array(0)], FREQ, 0, 4, 8);
    expect(pkTranchesFin(acc, 10)).toBeNull();
    pkTranche(acc, [tranche(500, 0.4, [[499, 1]])], FREQ, 4, 4, 8);
    const p = pkTranchesFin(acc, 0)!;
    expect(p.ch[0]!.mx[3]).toBe(1);
    expect(p.ch[0]!.mx[0]).toBe(Math.fround(0.4));
  });
});
