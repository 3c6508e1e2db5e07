import { afterEach, describe, expect, it } from 'vitest';
import { brancherAnalyse, creerVzx, vzxAnalyse, type AnalyseLue } from '../../../visualisations/commun/modules.ts';
import { coupsPiste, memoCoups, type FrappesPiste } from './coups.ts';

/** Whole-track events [start, kind, pitch, strength]: kind 1 a hit (pitch −1 low, −2 mid, −3 high), 0 a note. */
function piste(evs: [number, number, number, number][]): AnalyseLue {
  const ev = new Float32Array(evs.length * 8);
  evs.forEach(([t, k, p, s], i) => ev.set([t, 0.1, k, p, s, 0.5, 0, 0], i * 8));
  return { ev, beats: Float32Array.from([0, 0.5]), bpm: 120, bpmA: 120, conf: 0.9, mes: 4, bar0: 0 };
}

/** Drum-hit attacks [time, weight, kick probability, snare probability, kick score, impact]. */
function frappes(evs: number[][], fin: 0 | 1 = 1, dur = 10): FrappesPiste {
  return { ev: Float32Array.from(evs.flat()), fin, dur, basSeul: 0 };
}

const triples = (k: Float32Array): number[][] => Array.from({ length: k.length / 3 }, (_, i) => [k[3 * i]!, k[3 * i + 1]!, +k[3 * i + 2]!.toFixed(3)]);

const R = piste([
  [0.5, 1, -1, 0.9], // a low hit of the whole-track analysis: the drum-hit analysis has the kicks
  [1.2, 1, -3, 0.4], // a hi-hat
  [1.5, 0, 60, 0.8], // a note: no hit
  [2.0, 1, -2, 1.0], // a mid hit
  [9.5, 1, -1, 0.5], // a low hit near the end
]);
const ATTAQUES = [
  [0.51, 0.8, 0.95, 0.02, 0.9, 0.8], // kick
  [1.0, 0.3, 0.05, 0.02, 0.1, 0.4], // a bass note: no hit
  [1.5, 0.2, 0.1, 0.8, 0.05, 0.3], // snare
  [1.7, 0.2, 0.1, 0.8, 0.05, 0.01], // a snare without impact (reversed): no hit
  [3.0, 0.01, 0.95, 0.0, 0.9, 0.01], // a kick too faint
  [9.9, 1.4, 0.99, 0.0, 1.0, 1.0], // the last kick, weight above 1
];
const SG = frappes(ATTAQUES);

describe('the drum hits of the modules from the analyses', () => {
  it.each([
    {
      cas: 'both analyses, drum-hit analysis final',
      sg: SG,
      attendu: [
        [0.51, 0, 0.86],
        [1.2, 2, 0.58],
        [1.5, 1, 0.86],
        [9.9, 0, 1],
      ],
    },
    {
      cas: 'no drum-hit analysis: the whole-track hits',
      sg: null,
      attendu: [
        [0.5, 0, 0.93],
        [1.2, 2, 0.58],
        [2.0, 1, 1],
        [9.5, 0, 0.65],
      ],
    },
    {
      cas: 'drum-hit analysis read to 2 s: its hits before 1.7 s, the whole-track ones after',
      sg: frappes(ATTAQUES, 0, 2),
      attendu: [
        [0.51, 0, 0.86],
        [1.2, 2, 0.58],
        [1.5, 1, 0.86],
        [2.0, 1, 1],
        [9.5, 0, 0.65],
      ],
    },
    { cas: 'bass-only drum-hit result: the whole-track hits', sg: { ...SG, basSeul: 1 as const }, attendu: null },
  ])('$cas', ({ sg, attendu }) => {
    const k = triples(coupsPiste(R, sg));
    const ref = attendu ?? triples(coupsPiste(R, null));
    expect(k.map(([t, q, s]) => [+t!.toFixed(3), q, s])).toEqual(ref.map(([t, q, s]) => [+t!.toFixed(3), q, s]));
  });

  it('is one list per pair of results, made again when the drum-hit result changes', () => {
    const m = memoCoups();
    expect(m(null, SG)).toBeNull();
    const a = m(R, null);
    expect(m(R, null)).toBe(a);
    const b = m(R, SG);
    expect(b).not.toBe(a);
    expect(m(R, SG)).toBe(b);
  });
});

describe('the drum hits reaching the modules at the playing position', () => {
  afterEach(() => brancherAnalyse(null));

  function cadre(r: AnalyseLue | null, sg: FrappesPiste | null) {
    const m = memoCoups();
    brancherAnalyse({ resultat: () => r, coups: () => m(r, sg) });
    const V = creerVzx();
    return (t: number) => ((V.F.t = t), vzxAnalyse(V.F, V), V.F.an.coups.map((c) => [+c.t0.toFixed(3), c.q]));
  }

  it('delivers each hit once, 12 ms early; a seek backwards re-delivers nothing skipped over; the end gives nothing more', () => {
    const a = cadre(R, SG);
    const lus: number[][][] = [];
    for (const t of [0.4, 0.497, 0.498, 0.6, 0.95, 1.3, 1.45, 1.6]) lus.push(a(t));
    expect(lus).toEqual([[], [], [[0.51, 0]], [], [], [[1.2, 2]], [], [[1.5, 1]]]);
    // Back to 0.45 s: the cursor is placed again, nothing is delivered at the seek.
    expect(a(0.45)).toEqual([]);
    expect(a(0.55)).toEqual([[0.51, 0]]);
    // A jump of more than 0.4 s forward delivers nothing of what it passed.
    expect(a(5)).toEqual([]);
    expect(a(9.95)).toEqual([]);
    expect(a(9.9)).toEqual([]);
    expect(a(9.85)).toEqual([]);
    expect(a(9.95)).toEqual([[9.9, 0]]);
    // Past the end of the track.
    expect(a(10)).toEqual([]);
    expect(a(10.2)).toEqual([]);
  });

  it('without an analysis, or a source without hits, the modules get no hits (the live path)', () => {
    const sans = cadre(null, SG);
    expect([sans(0.4), sans(0.6)]).toEqual([[], []]);
    brancherAnalyse({ resultat: () => R });
    const V = creerVzx();
    for (const t of [0.4, 0.6]) {
      V.F.t = t;
      vzxAnalyse(V.F, V);
    }
    expect(V.F.an.ok).toBe(true);
    expect(V.F.an.coups).toEqual([]);
  });
});
