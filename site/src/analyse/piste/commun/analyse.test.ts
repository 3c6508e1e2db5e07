import { describe, expect, it } from 'vitest';
import { analyserPiste } from './analyse.ts';
import { fft, hann, puissances } from './fenetres.ts';
import { puissancesTrame } from '../../commun/spectre.ts';
import { creerCanal, servir, type Port } from '../../../cadre/commun/index.ts';
import { TRAITANTS_PISTE, type ProtocolePiste } from './protocole.ts';

const SR = 22050;

type PortNode = Port & { start(): void; close(): void };

function alea(graine: number): () => number {
  let a = graine >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), 1 | t);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A kick: a falling sine of 0.15 s. */
function kick(x: Float32Array, t: number, g: number): void {
  const i0 = Math.round(t * SR);
  let ph = 0;
  for (let i = 0; i < 0.15 * SR && i0 + i < x.length; i++) {
    const u = i / SR;
    ph += (2 * Math.PI * (50 + 90 * Math.exp(-u * 30))) / SR;
    x[i0 + i] = x[i0 + i]! + g * Math.sin(ph) * Math.exp(-u * 18);
  }
}

/** A hat: a burst of high noise of 40 ms. */
function hat(x: Float32Array, t: number, g: number, r: () => number): void {
  const i0 = Math.round(t * SR);
  let prec = 0;
  for (let i = 0; i < 0.04 * SR && i0 + i < x.length; i++) {
    const n = r() * 2 - 1;
    x[i0 + i] = x[i0 + i]! + g * (n - prec) * Math.exp((-i / SR) * 90);
    prec = n;
  }
}

/** Beats at `bpm` for `s` seconds: kicks on every other beat (strong), hats on every beat. */
function battue(bpm: number, s: number, kicksUnSurDeux: boolean): Float32Array {
  const x = new Float32Array(Math.round(s * SR));
  const r = alea(7);
  const d = 60 / bpm;
  for (let i = 0, t = 0.1; t < s - 0.2; i++, t += d) {
    if (!kicksUnSurDeux || i % 2 === 0) kick(x, t, 0.8);
    hat(x, t, 0.25, r);
  }
  return x;
}

/** Pink noise (Voss–McCartney, 16 rows), seeded. */
function bruitRose(s: number): Float32Array {
  const r = alea(3);
  const x = new Float32Array(Math.round(s * SR));
  const rangs = new Float64Array(16);
  let somme = 0;
  for (let i = 0; i < x.length; i++) {
    const k = i === 0 ? 0 : Math.min(15, 31 - Math.clz32(i & -i));
    somme -= rangs[k]!;
    rangs[k] = r() * 2 - 1;
    somme += rangs[k]!;
    x[i] = (0.25 * (somme + r() * 2 - 1)) / 4;
  }
  return x;
}

describe('power spectra', () => {
  it.each([
    [512, 0],
    [1024, -300],
    [2048, 5000],
    [4096, 9000],
  ])('of %i points from sample %i equal the spectrum’s own', (n, debut) => {
    const r = alea(n);
    const x = Float32Array.from({ length: 12000 }, () => r() * 2 - 1);
    const { w, somme } = hann(n);
    const a = new Float64Array(n / 2 + 1),
      b = new Float64Array(n / 2 + 1);
    puissances(x, debut, w, somme, fft(n), a);
    puissancesTrame(x, debut, w, fft(n), n / 2, b);
    const g = (2 / somme) ** 2;
    let pire = 0;
    for (let k = 0; k <= n / 2; k++) pire = Math.max(pire, Math.abs(a[k]! - b[k]! * g) / (b[k]! * g + 1e-12));
    expect(pire).toBeLessThan(1e-9);
  });
});

describe('whole-track analysis', () => {
  it('keeps the half tempo of a fast track for its beats, and chooses the displayed BPM by its own scores', () => {
    const r = analyserPiste([battue(170, 20, true)], 1);
    expect(r.bpm).toBeGreaterThan(85 * 0.97);
    expect(r.bpm).toBeLessThan(85 * 1.03);
    const ecarts = Array.from(r.beats.subarray(1), (b, i) => b - r.beats[i]!);
    const moyen = ecarts.reduce((a, b) => a + b, 0) / ecarts.length;
    expect(moyen).toBeCloseTo(60 / 85, 1);
    expect(r.bpmA).toBeGreaterThan(0);
  });

  it.each([
    ['7 s of beats', () => battue(120, 7, false), 0],
    ['10 s of beats at 120', () => battue(120, 10, false), 120],
  ])('gives a displayed BPM for %s', (_n, son, attendu) => {
    const r = analyserPiste([son()], 1);
    if (attendu === 0) {
      expect(r.bpmA).toBe(0);
      expect(r.bpmC).toBe(0);
    } else {
      expect(Math.abs(r.bpmA - attendu)).toBeLessThan(0.15);
      expect(r.bpmC).toBeGreaterThanOrEqual(0.1);
    }
  });

  it('keeps 4 beats a bar and downbeat 0 with fewer than 16 beats', () => {
    const r = analyserPiste([battue(120, 7, false)], 1);
    expect(r.beats.length).toBeLessThan(16);
    expect(r.mes).toBe(4);
    expect(r.bar0).toBe(0);
  });

  it('finds no events in pink noise, only curves', () => {
    const r = analyserPiste([bruitRose(12)], 1);
    expect(r.ev.length).toBe(0);
    expect(r.loud.length).toBeGreaterThan(12 * 43);
    expect(r.sal.length).toBe(r.loud.length * 81);
  });

  it('finds the kicks and hats of a beat as low and high hits', () => {
    const r = analyserPiste([battue(120, 10, false)], 1);
    const bas: number[] = [];
    for (let i = 0; i < r.ev.length; i += 8) if (r.ev[i + 2] === 1 && r.ev[i + 3] === -1) bas.push(r.ev[i]!);
    expect(bas.length).toBeGreaterThanOrEqual(17);
    for (const t of bas) expect(Math.abs(((t - 0.1 + 0.25) % 0.5) - 0.25)).toBeLessThan(0.03);
  });

  it('answers the page over a message channel with the whole result, and refuses another rate', async () => {
    const { port1, port2 } = new (globalThis as unknown as { MessageChannel: new () => { port1: PortNode; port2: PortNode } }).MessageChannel();
    servir<ProtocolePiste>(port2, TRAITANTS_PISTE);
    port1.start();
    port2.start();
    const canal = creerCanal<ProtocolePiste>(port1);
    try {
      const son = battue(120, 24, false);
      const tete = await canal.demander('analyser', { ch: [son.slice()], sr: SR, part: 0, tete: 14 });
      expect(tete.fin).toBe(0);
      expect(tete.dur).toBeCloseTo(14, 3);
      const tout = await canal.demander('analyser', { ch: [son], sr: SR, part: 0 }, { transferer: [son.buffer as ArrayBuffer] });
      expect(tout.fin).toBe(1);
      expect(tout.dur).toBeCloseTo(24, 3);
      const debut = await canal.demander('analyser', { ch: [battue(120, 24, false)], sr: SR, part: 1 });
      expect(debut.fin).toBe(0);
      expect(debut.dur).toBeCloseTo(16, 3);
      await expect(canal.demander('analyser', { ch: [new Float32Array(100)], sr: 44100, part: 2 })).rejects.toThrow(/fréquence/);
    } finally {
      port1.close();
      port2.close();
    }
  });
});
