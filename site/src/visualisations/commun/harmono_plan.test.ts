import { describe, expect, it } from 'vitest';
import { harmonoPlan, type AnalysePlan } from './harmono_plan.ts';

/**
 * A 4/4 piece at 120 BPM (a bar every 2 s): each bar holds a chord of three notes
 * (one on each of beats 1 to 3) and a hit on every beat; `sections` gives each bar's
 * root, loudness and number of hits per beat.
 */
function piece(barres: number, section: (b: number) => { root: number; loud: number; hits: number }, beats = (i: number) => 0.5 * i): AnalysePlan {
  const b: number[] = [];
  for (let i = 0; i < barres * 4; i++) b.push(beats(i));
  const ev: number[] = [];
  const fps = 10;
  const loud = new Float32Array(Math.ceil(barres * 2 * fps) + 1);
  for (let bar = 0; bar < barres; bar++) {
    const s = section(bar);
    const t0 = b[bar * 4]!;
    [0, 4, 7].forEach((iv, j) => ev.push(t0 + 0.5 * j, 1.2, 0, 48 + s.root + iv, 0.8, 0, 0, 0));
    for (let k = 0; k < 4; k++) for (let h = 0; h < s.hits; h++) ev.push(t0 + 0.5 * k + 0.01 * h, 0.05, 1, -1, 0.6, 0, 0, 0);
    for (let f = Math.floor(t0 * fps); f < Math.floor((t0 + 2) * fps); f++) loud[f] = s.loud;
  }
  // Events sorted by start, as the analysis gives them.
  const rec = [];
  for (let i = 0; i < ev.length; i += 8) rec.push(ev.slice(i, i + 8));
  rec.sort((x, y) => x[0]! - y[0]!);
  return { ev: Float32Array.from(rec.flat()), beats: Float32Array.from(b), mes: 4, bar0: 0, loud, fpsC: fps, drops: new Float32Array(0) };
}

// Verse, chorus, verse: 32 bars each.
const troisParties = (b: number) => (b < 32 || b >= 64 ? { root: 9, loud: 0.35, hits: 1 } : { root: 0, loud: 0.8, hits: 2 });

describe('the harmonograph section plan', () => {
  it('turns the sheet where a section starts, on phrase starts 16 bars apart or more', () => {
    const plan = harmonoPlan(piece(96, troisParties))!;
    expect(plan).toContain(64);
    expect(plan).toContain(128);
    const barres = plan.map((t) => t / 2);
    for (const b of barres) expect(b % 16).toBe(0);
    for (let i = 1; i < barres.length; i++) expect(barres[i]! - barres[i - 1]!).toBeGreaterThanOrEqual(16);
  });

  it('keeps turns at least 16 bars apart and at most 64 bars apart on a piece that never changes', () => {
    const plan = harmonoPlan(piece(160, () => ({ root: 9, loud: 0.5, hits: 1 })))!;
    expect(plan.length).toBeGreaterThan(0);
    const barres = [0, ...plan.map((t) => t / 2)];
    for (let i = 1; i < barres.length; i++) {
      expect(barres[i]! - barres[i - 1]!).toBeGreaterThanOrEqual(16);
      expect(barres[i]! - barres[i - 1]!).toBeLessThanOrEqual(64);
    }
  });

  it('pulls the instant nearest a strong drop onto the beat nearest the drop', () => {
    const r = piece(96, troisParties);
    r.drops = Float32Array.from([64.8, 0.9]);
    const plan = harmonoPlan(r)!;
    expect(plan).toContain(65);
    expect(plan).not.toContain(64);
    // A weak drop changes nothing.
    r.drops = Float32Array.from([64.8, 0.5]);
    expect(harmonoPlan(r)).toContain(64);
  });

  it.each([
    ['fewer than 12 bars of beats', piece(11, troisParties)],
    ['no events', { ...piece(96, troisParties), ev: new Float32Array(0) }],
    // Beats alternating 0.4 and 0.7 s: the 90th percentile is 1.75 times the 10th.
    ['an irregular pulse', piece(96, troisParties, (i) => 0.55 * i + (i % 2 ? -0.15 : 0))],
    ['beats closer than 0.15 s', piece(96, troisParties, (i) => 0.12 * i)],
  ])('gives no plan for %s', (_, r) => {
    expect(harmonoPlan(r)).toBeNull();
  });
});
