import { describe, expect, it } from 'vitest';
import { cheminEtendu, construireModeles, notesLecteurA, NOTES_VA, SANS_ACCORD, type NoteLue } from './index.ts';

const j = (m: number): number => m - NOTES_VA.m0;

describe("the note reader's notes at one instant", () => {
  // [start, pitch, duration, strength, held?], the time read, the note's index, the weight.
  const cas: [string, NoteLue, number, number, number][] = [
    ['half-way up its 12 ms attack', [1, 60, 0.5, 1], 1.006, j(60), 0.5],
    ['sounding, strength 0.2', [1, 60, 0.5, 0.2], 1.2, j(60), 0.25 + 0.75 * 0.2],
    ['80 ms after its end', [1, 60, 0.5, 1], 1.58, j(60), Math.exp(-1)],
    ['a held note rising over 0.3 × its duration', [1, 60, 0.5, 1, 1], 1.075, j(60), 0.5],
    ['a held note of 2 s rising over 0.3 s', [1, 60, 2, 1, 1], 1.15, j(60), 0.5],
    ['folded up from below E1', [1, 24, 0.5, 1], 1.2, j(36), 1],
    ['folded down from above C7', [1, 100, 0.5, 1], 1.2, j(88), 1],
  ];
  it.each(cas)('%s', (_, note, t, i, poids) => {
    const x = notesLecteurA([note], t);
    expect(x[i]).toBeCloseTo(poids, 6);
    expect(x.reduce((s, v) => s + (v > 0 ? 1 : 0), 0)).toBe(1);
  });

  it('ignores a weight below 0.02 and keeps the largest per note', () => {
    expect(notesLecteurA([[0, 60, 0.5, 1]], 0.5 + 0.08 * Math.log(1 / 0.019))[j(60)]).toBe(0);
    const x = notesLecteurA(
      [
        [0, 60, 1, 0.2],
        [0.5, 72, 1, 1],
        [0.5, 60, 1, 1],
      ],
      0.7,
    );
    expect(x[j(60)]).toBe(1);
    expect(x[j(72)]).toBe(1);
  });
});

describe('the chord path of a read span', () => {
  const M = construireModeles();
  const triade = (t0: number, d: number, tons: number[], basse: number): NoteLue[] => [[t0, basse, d, 0.8], ...tons.map((m): NoteLue => [t0, m, d, 0.7])];

  it('follows Am F C G bar by bar and tells a lone melody note from the chords', () => {
    const notes = [
      ...triade(0, 2, [57, 60, 64], 45),
      ...triade(2, 2, [57, 60, 65], 41),
      ...triade(4, 2, [55, 60, 64], 36),
      ...triade(6, 2, [55, 59, 62], 43),
      // A lone note after the chords: a single note, not a chord.
      [8.2, 69, 1.5, 0.9] as NoteLue,
    ].sort((a, b) => a[0]! - b[0]!);
    const c = cheminEtendu(M, notes, 0, 12);
    expect(c.fps).toBe(10);
    expect(c.k.length).toBe(120);
    const a = (t: number): number => c.k[Math.round(t * c.fps)]!;
    expect([a(1), a(3), a(5), a(7)]).toEqual([12 + 9, 5, 0, 7]);
    expect([c.seul[10], c.seul[30], c.seul[50], c.seul[70]]).toEqual([0, 0, 0, 0]);
    expect(a(9)).not.toBe(SANS_ACCORD);
    expect(c.seul[90]).toBe(1);
    // Silence after it: no chord, once the cost of a change is paid back.
    expect(a(11.5)).toBe(SANS_ACCORD);
  });

  it('costs a change: a passing note does not change the chord', () => {
    const notes = [...triade(0, 4, [57, 60, 64], 45), [2, 62, 0.15, 1] as NoteLue].sort((a, b) => a[0]! - b[0]!);
    const c = cheminEtendu(M, notes, 0, 4);
    expect(new Set(c.k)).toEqual(new Set([12 + 9]));
  });
});
