import { beforeAll, describe, expect, it, vi } from 'vitest';
import { documentFactice } from './essai_toile.ts';
import { creerFrame, type EvenementF, type FrameViz } from '../commun/index.ts';

// The views import the frame, which reads the document when it loads.
vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);

let harmono: typeof import('./harmono.ts');
beforeAll(async () => {
  harmono = await import('./harmono.ts');
});

/** A final analysis of 96 bars at 120 BPM whose three 32-bar sections differ: a plan at 64 and 128 s. */
function analyse(): Record<string, unknown> {
  const beats = Float32Array.from({ length: 384 }, (_, i) => 0.5 * i);
  const ev: number[] = [];
  const loud = new Float32Array(1930);
  for (let bar = 0; bar < 96; bar++) {
    const refrain = bar >= 32 && bar < 64;
    const t0 = 2 * bar;
    [0, 4, 7].forEach((iv, j) => ev.push(t0 + 0.5 * j, 1.2, 0, 48 + (refrain ? 0 : 9) + iv, 0.8, 0, 0, 0));
    for (let f = t0 * 10; f < t0 * 10 + 20; f++) loud[f] = refrain ? 0.8 : 0.35;
  }
  return { ev: Float32Array.from(ev), beats, mes: 4, bar0: 0, loud, fpsC: 10, drops: new Float32Array(0), fin: 1 };
}

const note = (pc: number, p: number): EvenementF => ({ i: 0, t0: 0, d: 2, k: 0, p, pc, s: 0.8, y: 0, pan: 0, age: 0 });

/** Steps of 50 ms from `de` to `a` s with `notes` sounding; counts the sheet turns. */
function jouer(S: ReturnType<typeof harmono.essaiHarmono.etat>, F: FrameViz, de: number, a: number, notes: EvenementF[]): number {
  let tours = 0;
  for (let t = de; t < a; t += 0.05) {
    F.t = t;
    F.dt = 0.05;
    F.son = 0.8;
    F.an.act = notes;
    S.tourner = false;
    harmono.essaiHarmono.pas(S, F);
    if (S.tourner) tours++;
  }
  return tours;
}

describe('the harmonograph on a planned track', () => {
  function debut() {
    const S = harmono.essaiHarmono.etat();
    S.gl = false;
    const F = creerFrame();
    F.w = 400;
    F.h = 300;
    F.dpr = 1;
    F.playing = true;
    Object.assign(F.an, { ok: true, r: analyse(), bpm: 120, conf: 0.9, mes: 4, dureeTemps: 0.5 });
    return { S, F };
  }

  it('glides to a new chord inside a section, and turns the sheet only at the plan’s instants', () => {
    const { S, F } = debut();
    const la = [note(9, 45), note(0, 48), note(4, 52)];
    const fa = [note(5, 41), note(9, 45)];
    expect(jouer(S, F, 40, 50, la)).toBe(1); // the first launch
    expect(S.plan).toEqual(expect.arrayContaining([64, 128]));
    expect(S.P!.fb).toBeCloseTo(1.5, 1); // A minor: the fifth
    // A held change to F and A 14 s before the section: a glide to the major third, no new sheet.
    expect(jouer(S, F, 50, 60, fa)).toBe(0);
    expect(S.P!.fb).toBeCloseTo(1.25, 1);
    // Passing 64 s turns the sheet once.
    expect(jouer(S, F, 60, 70, fa)).toBe(1);
  });

  it('re-seeks its cursor after a jump without turning the sheet', () => {
    const { S, F } = debut();
    const la = [note(9, 45), note(0, 48), note(4, 52)];
    jouer(S, F, 10, 12, la);
    // A jump from 12 s to 100 s passes the instant at 64 s: no turn for it.
    expect(jouer(S, F, 100, 102, la)).toBe(0);
    expect(jouer(S, F, 126, 130, la)).toBe(1);
  });
});
