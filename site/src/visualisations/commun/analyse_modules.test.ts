import { afterEach, describe, expect, it } from 'vitest';
import { brancherAnalyse, creerVzx, vzxAnalyse, type AnalyseLue } from './modules.ts';

/** Events [start, duration, kind, pitch]: kind 0 a note, 1 a hit. */
function analyse(evs: [number, number, number, number][], beats: number[]): AnalyseLue {
  const ev = new Float32Array(evs.length * 8);
  evs.forEach(([t, d, k, p], i) => ev.set([t, d, k, p, 0.8, 0.5, 0, 0], i * 8));
  return { ev, beats: Float32Array.from(beats), bpm: 120, bpmA: 121, conf: 0.9, mes: 4, bar0: 1 };
}

function cadre(r: AnalyseLue | null) {
  brancherAnalyse({ resultat: () => r });
  const V = creerVzx();
  return { V, F: V.F, a: (t: number) => ((V.F.t = t), vzxAnalyse(V.F, V), V.F.an) };
}

afterEach(() => brancherAnalyse(null));

describe('the analysis read by the modules', () => {
  it('delivers an event 12 ms before its sound, once', () => {
    const { a } = cadre(analyse([[5, 1, 0, 60]], [0.5, 1]));
    a(4.9);
    expect(a(4.987).nouv).toHaveLength(0);
    const an = a(4.988);
    expect(an.nouv).toHaveLength(1);
    expect(an.nouv[0]!.pc).toBe(0);
    expect(an.act).toHaveLength(1);
    expect(a(5.0).nouv).toHaveLength(0);
  });

  it('after a 10 s seek forward gives no new event and the notes still sounding', () => {
    const { a } = cadre(
      analyse(
        [
          [1, 0.2, 1, -1],
          [2, 15, 0, 48],
          [8, 1, 0, 60],
          [11, 4, 0, 64],
          [11.5, 0.1, 1, -3],
        ],
        [0.5, 1],
      ),
    );
    a(1.5);
    const an = a(11.6);
    expect(an.nouv).toHaveLength(0);
    expect(an.act.map((e) => e.p).sort()).toEqual([48, 64]);
  });

  it.each([
    ['no beats', [], 0.5, -1],
    ['a first beat at 1.2 s, before it', [1.2, 1.7, 2.2], 1.1, -1],
    ['a first beat at 1.2 s, half a beat after the second', [1.2, 1.7, 2.2], 1.95 - 0.012, 0.5],
  ])('places the beat with %s', (_n, beats, t, phase) => {
    const { a } = cadre(analyse([[0.1, 0.1, 1, -1]], beats));
    const an = a(t);
    expect(an.phase).toBeCloseTo(phase, 6);
    if (phase >= 0) expect([an.temps, an.mesure, an.bpm]).toEqual([1, 0, 121]);
  });

  it('rests without an analysis covering the instant', () => {
    const { a } = cadre(null);
    const an = a(3);
    expect([an.ok, an.bpm, an.phase, an.temps, an.mesure, an.mes]).toEqual([false, 0, -1, -1, -1, 4]);
  });
});
