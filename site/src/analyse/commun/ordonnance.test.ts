import { beforeEach, describe, expect, it } from 'vitest';
import { lnMono } from './cadence.ts';
import type { ProtocoleLecteur } from './lecteur_protocole.ts';
import {
  baseFenetre,
  bornesDebut,
  bornesTranches,
  extrait,
  LN,
  lnInstaller,
  lnLance,
  lnLanceLong,
  lnNotes,
  lnNouveau,
  prisesReference,
  sonLong,
  taillePool,
  TacheLongue,
  type Ouvrier,
} from './ordonnance.ts';
import { LNC } from './spectre.ts';

const { setTimeout } = globalThis as unknown as { setTimeout: (f: () => void, ms: number) => unknown };
const NP = LNC.np;
/** The sample value that marks a note's start in the fakes' sound, and the level that holds it. */
const MARQUE = 0.5,
  TENUE = 0.3;

/** Every request a fake worker received: kind and payload. */
let demandes: [string, Record<string, unknown>][] = [];
/** Long files: the pitch index of a note starting at a global frame, if any. */
let partitionLongue: (t: number) => number | null = () => null;

/** Probabilities of frames a..b of x: a note (pitch index 30) starts where x holds the mark, and lasts while x holds. */
function probasDe(x: Float32Array, a: number, b: number) {
  const fr = new Float32Array((b - a) * NP),
    on = new Float32Array((b - a) * NP);
  for (let t = a; t < b; t++) {
    const v = x[t * LNC.pas] ?? 0;
    if (v >= TENUE) fr[(t - a) * NP + 30] = 0.9;
    if (v === MARQUE) on[(t - a) * NP + 30] = 0.9;
  }
  return { fr, on };
}

function faux(): Ouvrier & { arrete: boolean } {
  const o = {
    hors: false,
    arrete: false,
    arreter() {
      o.hors = o.arrete = true;
    },
    demander<K extends keyof ProtocoleLecteur & string>(genre: K, charge: ProtocoleLecteur[K]['demande']): Promise<ProtocoleLecteur[K]['reponse']> {
      demandes.push([genre, charge as Record<string, unknown>]);
      const c = charge as unknown as { ch: Float32Array[]; sr: number; x?: Float32Array; xr: Float32Array; a: number; b: number; ref: number; y0: number };
      const r = (): unknown => {
        switch (genre) {
          case 'chauffe':
            return { chaud: 1 };
          case 'mono':
            return { x: lnMono(c.ch, c.sr), ch: c.ch };
          case 'reference':
            // A reference that tells the sounds it was taken from apart.
            return c.x ? { ref: -10 - c.xr.length / LNC.sr, ...probasDe(c.x, c.a, c.b) } : { ref: -10 - c.xr.length / LNC.sr };
          case 'tranche':
            return { ref: c.ref, ...probasDe(c.x!, c.a, c.b) };
          case 'refp':
            return { ref: -10 };
          default: {
            // Long slices: rows a..b of the sound that starts at global frame y0 ÷ 256.
            const g0 = c.y0 / LNC.pas,
              a = c.a,
              b = c.b;
            const fr = new Float32Array((b - a) * NP),
              on = new Float32Array((b - a) * NP);
            for (let t = a; t < b; t++) {
              for (let d = 0; d < 10; d++) {
                const p = partitionLongue(g0 + t - d);
                if (p === null) continue;
                fr[(t - a) * NP + p] = 0.9;
                if (d === 0) on[(t - a) * NP + p] = 0.9;
              }
            }
            return { fr, on, fk: null };
          }
        }
      };
      return new Promise((ok) => setTimeout(() => ok(r() as ProtocoleLecteur[K]['reponse']), 0));
    },
  };
  return o;
}

let position = 0;
let coeurs: number | null = 6;
let minuteurs: (() => void)[] = [];
let passages: [number, number][] = [];
let ouvriers: ReturnType<typeof faux>[] = [];

beforeEach(() => {
  lnNouveau(null);
  LN.pool = [];
  LN.vol = 0;
  LN.cache.clear();
  demandes = [];
  passages = [];
  ouvriers = [];
  minuteurs = [];
  position = 0;
  coeurs = 6;
  partitionLongue = () => null;
  lnInstaller({
    nouvel: () => {
      const o = faux();
      ouvriers.push(o);
      return o;
    },
    coeurs: () => coeurs,
    position: () => position,
    joue: () => true,
    minuterie: (f) => (minuteurs.push(f), minuteurs.length),
    annuler: () => {},
    sonde: () => Promise.resolve(44100),
    passage: (_c, _r, i, m) => {
      passages.push([i, m]);
      const o = new ArrayBuffer(24 + 8 * m);
      new DataView(o).setUint32(20, m, true);
      return Promise.resolve([o]);
    },
  });
});

/** Lets every pending answer arrive. */
async function calme(): Promise<void> {
  for (let i = 0; i < 200; i++) await new Promise<void>((ok) => setTimeout(() => ok(), 0));
}

/** Fires the pending timers once. */
function tic(): void {
  const f = minuteurs;
  minuteurs = [];
  for (const g of f) g();
}

/** A mono sound of s seconds at 22,050 Hz with a note (mark, then held 10 frames) at each frame of `notes`. */
function son(s: number, notes: number[]): Float32Array {
  const x = new Float32Array(Math.round(s * LNC.sr));
  for (const t of notes) {
    for (let d = 0; d < 10; d++) x[(t + d) * LNC.pas] = TENUE;
    x[t * LNC.pas] = MARQUE;
  }
  return x;
}

/** Slices read, with the provisional reference or another. */
const tranchesLues = () => demandes.filter(([g, c]) => g === 'tranche' || (g === 'reference' && c.x)).length;

describe('slices and pool', () => {
  it('cuts 1.25 s, 1.24 s, then 5 s slices; a start decode keeps the whole ones far from its cut end', () => {
    expect(bornesTranches(1000)).toEqual([0, 108, 215, 645, 1000]);
    expect(bornesTranches(108)).toEqual([0, 108]);
    // 700 KiB of a start, 9 s: 775 frames; slices end 32 frames before the cut.
    expect(bornesDebut(775 * 256)).toEqual([0, 108, 215, 645]);
    expect(bornesDebut(676 * 256)).toEqual([0, 108, 215]);
    expect(bornesDebut(677 * 256)).toEqual([0, 108, 215, 645]);
    expect(bornesDebut(100 * 256)).toEqual([0]);
  });

  it('sends a slice with 12 frames of network and 16 of spectrum context, zeros before the start', () => {
    const x = Float32Array.from({ length: 100 * 256 }, (_, i) => i + 1);
    const e = extrait(x, 40, 60, 100);
    expect([e.a, e.b, e.garde, e.x.length]).toEqual([16, 16 + 44, 12, (44 + 32) * 256 + 256]);
    expect(e.x[0]).toBe((40 - 12 - 16) * 256 + 1);
    const d = extrait(x, 0, 20, 100);
    expect([d.a, d.b, d.garde]).toEqual([16, 48, 0]);
    expect([d.x[16 * 256 - 1], d.x[16 * 256]]).toEqual([0, 1]);
    // Near the end: the slice's context stops at the sound's frame count, the rest is zeros.
    const f = extrait(x, 90, 100, 100);
    expect([f.a, f.b, f.garde]).toEqual([16, 38, 12]);
    expect(f.x[f.x.length - 1]).toBe(0);
  });

  it.each([
    [null, 2],
    [1, 1],
    [3, 1],
    [5, 3],
    [8, 4],
    [64, 4],
  ])('%s logical processors give %s workers', (c, n) => {
    expect(taillePool(c)).toBe(n);
  });
});

describe('ordinary files', () => {
  it('reads a 15 s track once: its first 20 s are the whole track, so the provisional reference is the true one', async () => {
    const rec = {};
    const x = son(15, [50, 300, 700, 1200]);
    expect(lnLance(rec, { ch: [x.slice(), x.slice()], sr: LNC.sr })).toBe('pris');
    await calme();
    const T = Math.floor(x.length / 256) + 1;
    const n = bornesTranches(T).length - 1;
    expect(tranchesLues()).toBe(n);
    expect(demandes.filter(([g]) => g === 'reference')).toHaveLength(1);
    expect(LN.fait).toBe(1);
    expect(LN.couv).toBeCloseTo(T / LNC.fps, 9);
    expect(lnNotes().map((m) => Math.round(m[0] * LNC.fps))).toEqual([50, 300, 700, 1200]);
    expect(LN.cache.has(rec)).toBe(true);
    expect(LN.job).toBeNull();
  });

  it('hands the channel copies back once the mono is made', async () => {
    let rendus: Float32Array[] | null = null;
    const x = son(3, []);
    lnLance({}, { ch: [x], sr: LNC.sr }, false, (ch) => (rendus = ch));
    await calme();
    expect(rendus).toEqual([x]);
  });

  it('reads the start first with its own reference, then re-reads it with the true one', async () => {
    const rec = {};
    const x = son(40, [20, 400, 2000, 3000]);
    lnLance(rec, x.slice(0, 9 * LNC.sr), true);
    await calme();
    // Slices 0..2 of the start, the first with the provisional reference of the start.
    expect(LN.couv).toBeCloseTo(645 / LNC.fps, 9);
    expect(LN.fait).toBe(0);
    const avant = tranchesLues();
    expect(avant).toBe(3);
    lnLance(rec, { ch: [x], sr: LNC.sr });
    await calme();
    const n = bornesTranches(Math.floor(x.length / 256) + 1).length - 1;
    // The three slices read with the start's reference are read again with the true one.
    expect(tranchesLues() - avant).toBe(n);
    expect(LN.fait).toBe(1);
    expect(lnNotes()).toHaveLength(4);
  });

  it('a second play of the same track takes its notes from the cache at once', async () => {
    const rec = {};
    lnLance(rec, { ch: [son(15, [50, 300])], sr: LNC.sr });
    await calme();
    const notes = lnNotes();
    lnNouveau({});
    const n = demandes.length;
    expect(lnLance(rec, null)).toBe(true);
    expect([LN.fait, LN.job, demandes.length]).toEqual([1, null, n]);
    expect(lnNotes()).toEqual(notes);
    expect(lnLance({}, null)).toBe(false);
  });

  it('keeps the last 8 readings', async () => {
    const recs = Array.from({ length: 9 }, () => ({}));
    for (const r of recs) {
      lnLance(r, { ch: [son(2, [])], sr: LNC.sr });
      await calme();
    }
    expect([...LN.cache.keys()]).toEqual(recs.slice(1));
  });

  it('adds one more slice at a time to a sample with fewer than 8 notes', async () => {
    // 60 s: slices 0, 3, 5, 8 are the sample; notes only in slices 1 and 2 then 4.
    const x = son(60, [120, 140, 160, 180, 230, 260, 290, 320, 700]);
    lnLance({}, { ch: [x], sr: LNC.sr });
    await calme();
    expect(LN.fait).toBe(1);
    // The sample grew by slices 1 and 2, which hold 8 notes.
    expect(LN.repart).toEqual(Array(8).fill(54));
    expect(LN.plage).toEqual([54, 54]);
  });

  it('drops the answers of an older reading and replaces the busy workers at a new track', async () => {
    lnLance({}, { ch: [son(30, [50])], sr: LNC.sr });
    const premiers = [...ouvriers];
    expect(LN.vol).toBeGreaterThan(0);
    lnNouveau({});
    const { lnReserve } = await import('./ordonnance.ts');
    lnReserve(true);
    expect(premiers.every((o) => o.arrete)).toBe(true);
    expect(LN.pool).toHaveLength(4);
    await calme();
    expect([LN.couv, LN.fr]).toEqual([0, null]);
  });
});

describe('long files', () => {
  it.each([
    ['the window stays while the position is inside it', 0, 30, 0],
    ['the start window reaches down to slice 0', 0, 0, 0],
    ['a jump past its top leaves 6 slices (30 s) behind', 0, 64, 58],
    ['two minutes ahead of a position at 3:20 of a 40-minute file', 0, 40 + 24, 58],
    ['a position just under base + 2 moves it back', 100, 101, 95],
    ['never past the last 64 slices', 0, 480, 481 - 64],
  ])('%s', (_, base, p, attendu) => {
    expect(baseFenetre(base, p, 481)).toBe(attendu);
  });

  it('takes 16 reference passages centred on sixteenths of the file, inside it', () => {
    const N = 40 * 60 * 44100;
    const p = prisesReference(N);
    expect(p).toHaveLength(16);
    expect(p[0]).toBe(Math.round(N / 32 - 32768));
    expect(p.every((i) => i >= 0 && i + 65536 <= N)).toBe(true);
    expect(prisesReference(100_000)[0]).toBe(0);
    expect(prisesReference(100_000)[15]).toBe(100_000 - 65_536);
  });

  it('maps a slice back to the source with its resampling margin', () => {
    const s = sonLong(430, 860, 10_000, 44100);
    expect([s.a, s.b, s.garde]).toEqual([16, 16 + 430 + 24, 12]);
    expect(s.y0).toBe((430 - 28) * 256);
    expect(s.i0).toBe(2 * s.y0 - 34);
    expect(s.i0 + s.m).toBe(2 * (s.y0 + s.ny) + 34);
  });

  it('reads around the play position, and after a two-minute jump moves the window so that 30 s lie behind', async () => {
    const rec = {};
    // A note every second.
    partitionLongue = (t) => (t >= 0 && t % 86 === 5 ? 20 : null);
    expect(lnLanceLong(rec, '/m/long.flac', 40 * 60)).toBe(true);
    const job = LN.job as TacheLongue;
    for (let i = 0; i < 30; i++) (tic(), await calme());
    expect(LN.long).toBe(true);
    expect(LN.deb).toBe(0);
    expect(LN.couv).toBeGreaterThan(60);
    // Played on to 3:20, then two minutes ahead.
    position = 200;
    for (let i = 0; i < 5; i++) (tic(), await calme());
    expect(job.base).toBe(0);
    position = 320;
    tic();
    await calme();
    const p = Math.floor((320 * LNC.fps) / 430);
    expect(job.base).toBe(p - 6);
    for (let i = 0; i < 30; i++) (tic(), await calme());
    expect(LN.deb).toBeLessThanOrEqual(320);
    expect(LN.couv).toBeGreaterThan(330);
    const notes = lnNotes().filter((n) => n[0] >= 320 && n[0] < 330);
    expect(notes).toHaveLength(10);
    expect(notes[0]![1]).toBe(44);
    expect(LN.fait).toBeLessThan(1);
  });

  it('asks nothing before the rate is known, and nothing more after 8 failed passages', async () => {
    const rec = {};
    let echecs = 0;
    lnInstaller({
      nouvel: faux,
      coeurs: () => 6,
      position: () => 0,
      joue: () => true,
      minuterie: (f) => (minuteurs.push(f), 0),
      annuler: () => {},
      sonde: () => Promise.resolve(48000),
      passage: () => (echecs++, Promise.resolve(null)),
    });
    lnLanceLong(rec, '/m/long.flac', 40 * 60);
    for (let i = 0; i < 40; i++) (tic(), await calme());
    expect(echecs).toBeLessThanOrEqual(9 + 4);
    expect(LN.couv).toBe(0);
  });

  it('adds the slices at the odd eighths once when the four sample slices hold fewer than 8 notes', async () => {
    // Notes only at the eighths: none in slices 0, n/4, n/2, 3n/4.
    const n = Math.ceil((Math.floor((40 * 60 * LNC.sr) / 256) + 1) / 430);
    const huitiemes = [1, 3, 5, 7].map((k) => Math.floor((k / 8) * n));
    partitionLongue = (t) => (huitiemes.includes(Math.floor(t / 430)) && t % 43 === 5 ? 30 : null);
    lnLanceLong({}, '/m/long.flac', 40 * 60);
    for (let i = 0; i < 60; i++) (tic(), await calme());
    expect(LN.plage).toEqual([54, 54]);
    expect(LN.repart!.length).toBeGreaterThanOrEqual(8);
  });
});
