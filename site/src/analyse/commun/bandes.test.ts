import { describe, expect, it } from 'vitest';
import { BANDES, bandesCourtes, registreBande, tableBandes } from './bandes.ts';

const SR = 22050;

function midiDe(k: number): number {
  return 69 + 12 * Math.log2((k * SR) / 1024 / 440);
}

/** The levels of frame f by a direct transform, as the definition states them. */
function trameDirecte(x: Float32Array, f: number): number[] {
  const n = 1024,
    debut = f * 256 - n / 2;
  let somme = 0;
  const w = new Float64Array(n);
  for (let i = 0; i < n; i++) somme += w[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
  const p = new Float64Array(n / 2 + 1);
  for (let k = 0; k <= n / 2; k++) {
    let re = 0,
      im = 0;
    for (let i = 0; i < n; i++) {
      const j = debut + i;
      const v = j >= 0 && j < x.length ? x[j]! * w[i]! : 0;
      re += v * Math.cos((2 * Math.PI * k * i) / n);
      im -= v * Math.sin((2 * Math.PI * k * i) / n);
    }
    p[k] = ((re * re + im * im) * 4) / (somme * somme);
  }
  const { debut: d, lignes } = tableBandes();
  const sb: number[] = [];
  for (let b = 0; b < 98; b++) {
    let s = 0;
    for (let q = d[b]!; q < d[b + 1]!; q++) s += p[lignes[q]!]!;
    sb.push(Math.log(1 + (1000 * s) / (d[b + 1]! - d[b]!)));
  }
  return sb;
}

function son(): Float32Array {
  const x = new Float32Array(6000);
  for (let i = 0; i < x.length; i++) {
    x[i] = 0.3 * Math.sin((2 * Math.PI * 55 * i) / SR) + 0.1 * Math.sin((2 * Math.PI * 1234.5 * i) / SR + 1) + (i === 3000 ? 0.7 : 0);
  }
  return x;
}

describe('short-window band levels', () => {
  it('equal a direct transform at the edges and inside, frames centred on f × 256', () => {
    const x = son();
    const { SB, T } = bandesCourtes(x);
    expect(T).toBe(Math.floor(6000 / 256) + 1);
    for (const f of [0, 1, 11, 12, 22, 23]) {
      const ref = trameDirecte(x, f);
      for (let b = 0; b < 98; b++) expect(SB[f * 98 + b]).toBeCloseTo(ref[b]!, 4);
    }
  });

  it('read a full-scale sine on a line as ln(1 + 1,000 × amplitude²) in its band', () => {
    // Line 8 (172.3 Hz, MIDI 53.2) alone in its band: band 17.
    const k = 8,
      a = 0.5;
    const x = new Float32Array(8192);
    for (let i = 0; i < x.length; i++) x[i] = a * Math.cos((2 * Math.PI * k * i) / 1024);
    const { SB } = bandesCourtes(x);
    const b = Math.ceil(midiDe(k) - 36.5);
    const { debut } = tableBandes();
    expect(debut[b + 1]! - debut[b]!).toBe(1);
    expect(SB[16 * 98 + b]).toBeCloseTo(Math.log(1 + 1000 * a * a), 5);
    expect(Math.max(...SB.subarray(16 * 98, 17 * 98))).toBe(SB[16 * 98 + b]);
  });

  it('give silence 0 and a range of frames the same rows as the whole', () => {
    expect(Array.from(bandesCourtes(new Float32Array(4096)).SB).every((v) => v === 0)).toBe(true);
    const x = son();
    const tout = bandesCourtes(x).SB,
      part = bandesCourtes(x, 5, 9);
    expect(part.T).toBe(4);
    expect(Array.from(part.SB)).toEqual(Array.from(tout.subarray(5 * 98, 9 * 98)));
    expect(bandesCourtes(x, 9, 5).T).toBe(0);
  });

  it('give every band a line, in order, and its own lines inside its edges', () => {
    const { debut, lignes, haut } = tableBandes();
    expect(debut.length).toBe(BANDES.nb + 1);
    expect(haut).toBe(512);
    // Band 0: 21.5, 43.1 and 64.6 Hz, no DC line.
    expect(Array.from(lignes.subarray(debut[0], debut[1]))).toEqual([1, 2, 3]);
    for (let b = 1; b < 98; b++) {
      const l = Array.from(lignes.subarray(debut[b], debut[b + 1]));
      expect(l.length).toBeGreaterThan(0);
      const propres = l.every((k) => midiDe(k) > 36 + b - 0.5 && midiDe(k) <= 36 + b + 0.5);
      if (!propres) {
        // A borrowed line: the only one, nearest the band's centre.
        expect(l.length).toBe(1);
        const centre = (440 * 2 ** ((36 + b - 69) / 12) * 1024) / SR;
        expect(l[0]).toBe(Math.min(512, Math.round(centre)));
      }
    }
    // Lines of their own are used once: 1..512 each appears in exactly one band that owns it.
    const propre = new Set<number>();
    for (let b = 0; b < 98; b++) {
      for (let q = debut[b]!; q < debut[b + 1]!; q++) {
        const k = lignes[q]!;
        if (b === 0 || (midiDe(k) > 36 + b - 0.5 && midiDe(k) <= 36 + b + 0.5)) propre.add(k);
      }
    }
    expect(propre.size).toBe(512);
  });

  it('place bands in registers by their centre', () => {
    const cas: [number, number][] = [
      [0, 0],
      [14, 0], // 146.8 Hz
      [15, 1], // 155.6 Hz
      [38, 1], // 587.3 Hz
      [39, 2], // 622.3 Hz
      [63, 2], // 2,489 Hz
      [64, 3], // 2,637 Hz
      [97, 3],
    ];
    for (const [b, z] of cas) expect(registreBande(b), `band ${b}`).toBe(z);
  });
});
