import { beforeEach, describe, expect, it } from 'vitest';
import { LN, lnNouveau, type Note } from '../../analyse/commun/index.ts';
import { vzxLnR } from './notes_lecteur.ts';

/** An analysis record with events of 8 numbers: start, duration, kind, pitch, strength, register, balance, own value. */
const analyse = (ev: number[][]) => ({ ev: Float32Array.from(ev.flat()), bpm: 120 });

const rec = {};
function lecteur(notes: Note[], deb: number, couv: number, long = false): void {
  lnNouveau(rec);
  Object.assign(LN, { notesLues: notes, notesSales: false, deb, couv, long, fait: 0.5 });
}

beforeEach(() => lnNouveau(null));

describe('the note reader in the module layer', () => {
  it('replaces the pitched events of the span read by the reader notes, keeps hits and what lies outside', () => {
    const r = analyse([
      [0.5, 0.2, 0, 60, 0.5, 0.4, 0, 0.012],
      [1, 0.1, 1, -1, 0.8, 0, 0, 0],
      [1.5, 0.3, 0, 62, 0.5, 0.4, 0, 0.012],
      [9, 0.3, 0, 64, 0.5, 0.4, 0, 0.012],
    ]);
    lecteur(
      [
        [0.25, 48, 0.1, 0.9],
        [2, 55, 1, 0, 1],
        // An overtone of the first note, removed by the harmonic filter.
        [0.26, 60, 0.05, 0.5],
      ],
      0,
      5,
    );
    const m = vzxLnR(r, rec)!;
    expect('ln' in m && m.ln).toBe(1);
    expect(m.bpm).toBe(120);
    const ev = Array.from({ length: m.ev.length / 8 }, (_, i) => Array.from(m.ev.subarray(i * 8, i * 8 + 8)));
    expect(ev).toEqual(
      [
        [0.25, 0.1, 2, 48, 0.9, 15 / 63, 0, 0.012],
        [1, 0.1, 1, -1, 0.8, 0, 0, 0],
        [2, 1, 0, 55, 0.3, 22 / 63, 0, 0.3],
        [9, 0.3, 0, 64, 0.5, 0.4, 0, 0.012],
      ].map((e) => e.map(Math.fround)),
    );
  });

  it('leaves the analysis alone for another track, before any coverage, or for a long file without a span', () => {
    const r = analyse([[0.5, 0.2, 0, 60, 0.5, 0.4, 0, 0.012]]);
    lecteur([[0.25, 48, 0.1, 0.9]], 0, 5);
    expect(vzxLnR(r, {})).toBe(r);
    lecteur([[0.25, 48, 0.1, 0.9]], 0, 0);
    expect(vzxLnR(r, rec)).toBe(r);
    lecteur([[0.25, 48, 0.1, 0.9]], 60, 60, true);
    expect(vzxLnR(r, rec)).toBe(r);
  });

  it('reuses its result until the span grows by 4 s or the reading finishes', () => {
    lecteur([[0.25, 48, 0.1, 0.9]], 0, 5);
    const a = vzxLnR(null, rec);
    LN.couv = 8.9;
    expect(vzxLnR(null, rec)).toBe(a);
    LN.couv = 9.1;
    const b = vzxLnR(null, rec);
    expect(b).not.toBe(a);
    LN.fait = 1;
    expect(vzxLnR(null, rec)).not.toBe(b);
    expect(b!.ev.length).toBe(8);
  });
});
