import { describe, expect, it } from 'vitest';
import { creerCanal, servir, type Port } from '../../cadre/commun/index.ts';
import { mesurer } from './sonie.ts';
import { TRAITANTS_SONIE, type ProtocoleSonie } from './sonie_protocole.ts';

type PortNode = Port & { start(): void; close(): void };

const sinus = (rate: number, s: number, f: number, a: number, phase = 0): Float32Array =>
  Float32Array.from({ length: Math.round(rate * s) }, (_, i) => a * Math.sin((2 * Math.PI * f * i) / rate + phase));

describe('page loudness meter', () => {
  it.each<[string, number, (r: number) => Float32Array[], number]>([
    ['full-scale 997 Hz on one channel of two', 48000, (r) => [sinus(r, 3, 997, 1), new Float32Array(r * 3)], -3.01],
    ['full-scale 997 Hz on both channels', 48000, (r) => [sinus(r, 3, 997, 1), sinus(r, 3, 997, 1)], 0],
    ['−20 dBFS on both channels at 44.1 kHz', 44100, (r) => [sinus(r, 3, 997, 0.1), sinus(r, 3, 997, 0.1)], -20],
    ['−20 dBFS mono at 192 kHz', 192000, (r) => [sinus(r, 2, 997, 0.1)], -23.01],
  ])('%s', (_cas, rate, canaux, lufs) => {
    expect(mesurer(canaux(rate), rate).lufs!).toBeCloseTo(lufs, 1);
  });

  it('counts the surrounds 1.41 times and the LFE not at all', () => {
    const r = 48000;
    const ton = sinus(r, 2, 997, 0.1);
    const vide = new Float32Array(ton.length);
    const centre = mesurer([vide, vide, ton, vide, vide, vide], r).lufs!;
    const lfe = mesurer([vide, vide, vide, ton, vide, vide], r).lufs;
    const surround = mesurer([vide, vide, vide, vide, ton, vide], r).lufs!;
    expect(lfe).toBeNull();
    expect(surround - centre).toBeCloseTo(10 * Math.log10(1.41), 2);
  });

  it('reads the true peak of energy up to half the rate as the engine does, at or just above libebur128', () => {
    // A 997 Hz sine at 0.25 under uniform white noise of ±0.3, from a fixed generator, each
    // channel in turn; libebur128 1.2.6 reads −2.8151 dBTP. The engine's interpolator
    // (the standard's) reads up to 0.25 dB above; a shorter-transition one reads below.
    const r = 44100;
    const n = 2 * r;
    let x = 12345;
    const canaux = [0, 1].map(() =>
      Float32Array.from({ length: n }, (_, i) => {
        x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
        return 0.25 * Math.sin((2 * Math.PI * 997 * i) / r) + ((x / 4294967296) * 2 - 1) * 0.3;
      }),
    );
    const crete = mesurer(canaux, r).creteDbtp;
    expect(crete).toBeGreaterThanOrEqual(-2.8151 - 0.05);
    expect(crete).toBeLessThanOrEqual(-2.8151 + 0.25);
  });

  it('finds the inter-sample peak below 176.4 kHz, the sample peak above', () => {
    // A quarter-rate sine sampled at ±45°: every sample is 0.707, the wave reaches 1.
    const r = 48000;
    const x = sinus(r, 1, r / 4, 1, Math.PI / 4);
    expect(mesurer([x], r).creteDbtp).toBeGreaterThan(-1);
    const y = sinus(192000, 0.5, 48000, 1, Math.PI / 4);
    expect(mesurer([y], 192000).creteDbtp).toBeCloseTo(20 * Math.log10(Math.SQRT1_2), 3);
  });

  it.each<[string, Float32Array[], number | null, number]>([
    ['silence has no loudness and a peak of −∞', [new Float32Array(48000)], null, -Infinity],
    ['an empty signal', [new Float32Array(0)], null, -Infinity],
    ['no channel', [], null, -Infinity],
  ])('%s', (_cas, canaux, lufs, crete) => {
    const m = mesurer(canaux, 48000);
    expect(m.lufs).toBe(lufs);
    expect(m.creteDbtp).toBe(crete);
  });

  it('measures a signal shorter than a block as one block', () => {
    const r = 48000;
    const m = mesurer([sinus(r, 0.25, 997, 1), sinus(r, 0.25, 997, 1)], r);
    expect(m.lufs).not.toBeNull();
    expect(m.lufs!).toBeGreaterThan(-2);
    expect(m.lufs!).toBeLessThan(1);
  });

  it.each([
    ['a tone', 1],
    ['silence', 0],
  ])('measures %s through the worker’s channel as in place, the channels moved there', async (_cas, amp) => {
    const { port1, port2 } = new (globalThis as unknown as { MessageChannel: new () => { port1: PortNode; port2: PortNode } }).MessageChannel();
    servir<ProtocoleSonie>(port2, TRAITANTS_SONIE);
    port1.start();
    port2.start();
    const r = 48000;
    const canaux = [sinus(r, 1, 997, 0.5 * amp), sinus(r, 1, 997, 0.5 * amp)];
    const attendu = mesurer(canaux, r);
    const envoyes = canaux.map((c) => c.slice());
    const m = await creerCanal<ProtocoleSonie>(port1).demander('mesurer', { canaux: envoyes, rate: r }, { transferer: envoyes.map((c) => c.buffer) });
    expect(m).toEqual(attendu);
    expect(envoyes[0]!.length).toBe(0);
    port1.close();
    port2.close();
  });
});
