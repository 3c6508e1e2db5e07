import { describe, expect, it } from 'vitest';
import { lnCadence, lnMono, lnMonoIci, tableCadence } from './cadence.ts';
import { PASSE } from './donnees_essai/passe.ts';
import { SPECTRE } from './donnees_essai/spectre.ts';
import { LN_P } from './ln_poids.ts';
import { lnHarmo, lnPlage, notesDe, REGLAGES_NOTES, type Note } from './notes.ts';
import { base64Octets, lirePoids, passe, type PoidsLn, type Reseau } from './reseau.ts';
import { centreBin, entree, LNC, percentile, spectre } from './spectre.ts';
import { lireTranche, monoDesCretes, traiterMessage } from './travailleur.ts';

function flottants(b64: string): Float32Array {
  const o = base64Octets(b64)!;
  return new Float32Array(o.buffer, o.byteOffset, o.byteLength / 4);
}

const reseauEssai = (): Reseau => lirePoids(PASSE.poids as unknown as PoidsLn)!;

/** A few seconds of chords and clicks at 22,050 Hz. */
function morceau(secondes: number): Float32Array {
  const x = new Float32Array(Math.floor(secondes * LNC.sr));
  for (let i = 0; i < x.length; i++) {
    const t = i / LNC.sr,
      k = Math.floor(t * 4);
    for (const m of [48 + (k % 5), 55 + (k % 3), 64 + (k % 7)])
      x[i] = x[i]! + 0.1 * Math.sin(2 * Math.PI * 440 * 2 ** ((m - 69) / 12) * t) * Math.exp(-3 * (t % 0.25));
  }
  return x;
}

describe('spectre', () => {
  it('gives the levels of the training mirror within 1e-3 dB, a frame alone as in the whole', () => {
    const x = flottants(SPECTRE.x);
    const attendu = flottants(SPECTRE.S);
    const tout = spectre(x);
    expect(tout.T).toBe(Math.floor(x.length / 256) + 1);
    let ecart = 0;
    SPECTRE.trames.forEach((t, i) => {
      for (let b = 0; b < LNC.nb; b++) ecart = Math.max(ecart, Math.abs(tout.S[t * LNC.nb + b]! - attendu[i * LNC.nb + b]!));
      expect(spectre(x, t, t + 1).S).toEqual(tout.S.subarray(t * LNC.nb, (t + 1) * LNC.nb));
    });
    expect(ecart).toBeLessThan(1e-3);
    expect(spectre(x, 0, 44, 16).T).toBe(3);
  });

  it('reads bins with no line below 11,025 Hz at −140 dB, in training as here', () => {
    const x = new Float32Array(4096).map((_, i) => Math.sin(i * 1.3) * 0.5 + Math.sin(i * 2.9) * 0.4);
    const { S } = spectre(x, 8, 9);
    for (let b = 0; b < LNC.nb; b++) {
      if (centreBin(b - 1) >= 11025) expect(S[b]).toBe(Math.fround(-140));
      else expect(S[b]).toBeGreaterThan(-140);
    }
  });

  it('maps levels to inputs as the mirror does: 80 dB below the reference 0, 20 dB above 1.25', () => {
    const S = flottants(SPECTRE.S),
      T = SPECTRE.trames.length;
    const X = entree(S, T, SPECTRE.ref),
      attendu = flottants(SPECTRE.X);
    for (let i = 0; i < X.length; i++) expect(Math.abs(X[i]! - attendu[i]!)).toBeLessThan(1e-6);
    const niveaux = new Float32Array(LNC.nb);
    const cas: [number, number][] = [
      [-80, 0],
      [-90, 0],
      [-40, 0.5],
      [0, 1],
      [20, 1.25],
      [35, 1.25],
    ];
    for (const [ecart, valeur] of cas) {
      niveaux.fill(-30 + ecart);
      expect(entree(niveaux, 1, -30)[0]).toBeCloseTo(valeur, 6);
    }
    // Position f of channel c reads bin 36 + shift(c) + f: bin 102 is the third harmonic
    // (shift 57) of position 9, the second (shift 36) of 30, the fundamental of 66 and the
    // lower octave (shift −36) of 102.
    niveaux.fill(-200);
    niveaux[102] = -30;
    const X1 = entree(niveaux, 1, -30);
    const allumes: number[] = [];
    X1.forEach((v, i) => v > 0 && allumes.push(i));
    expect(allumes).toEqual([9 * 8 + 3, 30 * 8 + 2, 66 * 8 + 1, 102 * 8 + 0]);
  });

  it('interpolates percentiles linearly', () => {
    expect(percentile([4, 1, 3, 2], 50)).toBe(2.5);
    expect(percentile([4, 1, 3, 2], 100)).toBe(4);
    expect(percentile([7], 99.5)).toBe(7);
    expect(percentile([], 99.5)).toBe(0);
  });
});

describe('passe', () => {
  it('gives the probabilities of the torch network within 1e-5', () => {
    const r = reseauEssai();
    const { fr, on } = passe(r, flottants(PASSE.X), PASSE.T);
    const fa = flottants(PASSE.fr),
      oa = flottants(PASSE.on);
    expect(fr.length).toBe(PASSE.T * 76);
    let ecart = 0;
    for (let i = 0; i < fr.length; i++) ecart = Math.max(ecart, Math.abs(fr[i]! - fa[i]!), Math.abs(on[i]! - oa[i]!));
    expect(ecart).toBeLessThan(1e-5);
  });

  it('reads a slice with 12 frames of margin, from its own excerpt of the sound, as the whole track', () => {
    const r = reseauEssai();
    const x = morceau(3);
    const total = Math.floor(x.length / 256) + 1;
    const ref = percentile(spectre(x, 0, undefined, 16).S, 99.5);
    const tout = lireTranche(r, x, 0, total, ref);
    for (const [a, b] of [
      [0, 40],
      [100, 150],
      [220, total],
    ] as const) {
      const de = Math.max(0, a - 12),
        a2 = Math.min(total, b + 12);
      const debut = (de - 16) * 256;
      const extrait = new Float32Array((a2 + 16 + 1) * 256 - debut);
      for (let i = 0; i < extrait.length; i++) extrait[i] = x[debut + i] ?? 0;
      const t = lireTranche(r, extrait, 16, 16 + a2 - de, ref);
      const k = a - de;
      expect(t.fr.subarray(k * 76, (k + b - a) * 76)).toEqual(tout.fr.subarray(a * 76, b * 76));
      expect(t.on.subarray(k * 76, (k + b - a) * 76)).toEqual(tout.on.subarray(a * 76, b * 76));
    }
  });

  it('reads the delivered weights, and refuses misshapen ones', () => {
    const r = lirePoids(LN_P);
    expect(r).not.toBeNull();
    const n = Object.values(r!).reduce((s, c) => s + c.w.length + c.b.length, 0);
    expect(n).toBe(14690);
    expect(lirePoids({ ...LN_P, c4w: [[1, 12, 16, 16], LN_P.c4w![1]] })).toBeNull();
    expect(lirePoids({ ...LN_P, c4b: [[16], 'AAAA'] })).toBeNull();
    const { c5w: _, ...sans } = LN_P;
    expect(lirePoids(sans)).toBeNull();
    expect(base64Octets('AAECAw==')).toEqual(new Uint8Array([0, 1, 2, 3]));
    expect(base64Octets('AA$A')).toBeNull();
  });
});

describe('notesDe', () => {
  const P = 76,
    fps = LNC.fps;
  const lire = (T: number, poser: (fr: Float32Array, on: Float32Array) => void): Note[] => {
    const fr = new Float32Array(T * P),
      on = new Float32Array(T * P);
    poser(fr, on);
    const g = REGLAGES_NOTES;
    return notesDe(fr, on, T, g.fps, g.sOn, g.sFr, g.dmin, g.tenue, g.tS, g.tMin);
  };
  const tenir = (fr: Float32Array, p: number, de: number, a: number, v: number) => {
    for (let t = de; t < a; t++) fr[t * P + p] = v;
  };
  it.each([
    {
      cas: 'an onset followed while the note sounds',
      T: 60,
      poser: (fr: Float32Array, on: Float32Array) => {
        on[10 * P + 36] = 0.6;
        tenir(fr, 36, 10, 30, 0.5);
      },
      notes: [[10 / fps, 60, 20 / fps, Math.fround(0.6)]],
    },
    {
      cas: 'a single-frame onset above 0.8 with nothing sounding after it',
      T: 20,
      poser: (fr: Float32Array, on: Float32Array) => {
        on[5 * P + 40] = 0.9;
        fr[5 * P + 40] = 0.1;
      },
      notes: [[5 / fps, 64, 1 / fps, Math.fround(0.9)]],
    },
    {
      cas: 'a single-frame onset of 0.7: too short',
      T: 20,
      poser: (fr: Float32Array, on: Float32Array) => {
        on[5 * P + 40] = 0.7;
        fr[5 * P + 40] = 0.5;
      },
      notes: [],
    },
    {
      cas: 'a held note of 0.49 s without onset',
      T: 100,
      poser: (fr: Float32Array) => tenir(fr, 12, 10, 52, 0.7),
      notes: [],
    },
    {
      cas: 'a held note of 0.5 s (43 frames) without onset',
      T: 100,
      poser: (fr: Float32Array) => tenir(fr, 12, 10, 53, 0.7),
      notes: [[10 / fps, 36, 43 / fps, Math.fround(0.7) * 0.5, 1]],
    },
    {
      cas: 'two onsets on one semitone cut the first note at the second',
      T: 60,
      poser: (fr: Float32Array, on: Float32Array) => {
        on[10 * P] = 0.5;
        on[20 * P] = 0.5;
        tenir(fr, 0, 10, 40, 0.9);
      },
      notes: [
        [10 / fps, 24, 10 / fps, 0.5],
        [20 / fps, 24, 20 / fps, 0.5],
      ],
    },
  ])('$cas', ({ T, poser, notes }) => {
    const lu = lire(T, poser);
    expect(lu.length).toBe(notes.length);
    lu.forEach((n, i) => n.forEach((v, j) => expect(v).toBeCloseTo(notes[i]![j]!, 6)));
  });
  it('reads the notes the training mirror reads from the same probabilities', () => {
    const g = REGLAGES_NOTES;
    const lu = notesDe(flottants(PASSE.fr), flottants(PASSE.on), PASSE.T, g.fps, g.sOn, g.sFr, g.dmin, g.tenue, g.tS, g.tMin);
    expect(lu.length).toBe(PASSE.notes.length);
    expect(lu.length).toBeGreaterThan(10);
    lu.forEach((n, i) => n.forEach((v, j) => expect(v).toBeCloseTo(PASSE.notes[i]![j]!, 6)));
  });
  it('sorts by start, then pitch', () => {
    const lu = lire(40, (fr, on) => {
      for (const [t, p] of [
        [12, 50],
        [5, 70],
        [5, 30],
      ] as const)
        ((on[t * P + p] = 0.9), tenir(fr, p, t, t + 5, 0.9));
    });
    expect(lu.map((n) => [Math.round(n[0] * fps), n[1]])).toEqual([
      [5, 54],
      [5, 94],
      [12, 74],
    ]);
  });
});

describe('the rules on read notes', () => {
  it.each([
    {
      cas: 'an octave above a longer note, short',
      notes: [
        [1, 40, 0.5, 0.9],
        [1, 52, 0.1, 0.5],
      ],
      retires: [false, true],
    },
    {
      cas: 'started 60 ms apart',
      notes: [
        [1, 40, 0.5, 0.9],
        [1.06, 52, 0.1, 0.5],
      ],
      retires: [false, false],
    },
    {
      cas: 'more than half a short low bass, which plays alone',
      notes: [
        [1, 40, 0.15, 0.9],
        [1, 52, 0.1, 0.5],
      ],
      retires: [false, true],
    },
    {
      cas: 'a fifth above the octave of a low bass playing alone',
      notes: [
        [1, 36, 1, 0.9],
        [1.01, 55, 0.9, 0.5],
      ],
      retires: [false, true],
    },
    {
      cas: 'the same with another note sounding beside the bass',
      notes: [
        [1, 36, 1, 0.9],
        [1.01, 55, 0.9, 0.5],
        [1, 62, 1, 0.5],
      ],
      retires: [false, false, false],
    },
    {
      cas: 'a bass above G2',
      notes: [
        [1, 45, 1, 0.9],
        [1.01, 57, 0.9, 0.5],
      ],
      retires: [false, false],
    },
    {
      cas: 'a held note is never taken for an overtone',
      notes: [
        [1, 40, 0.5, 0.9],
        [1, 52, 0.1, 0.3, 1],
      ],
      retires: [false, false],
    },
    {
      cas: 'a third: no overtone',
      notes: [
        [1, 40, 0.5, 0.9],
        [1, 44, 0.1, 0.5],
      ],
      retires: [false, false],
    },
  ] as { cas: string; notes: Note[]; retires: boolean[] }[])('$cas', ({ notes, retires }) => {
    expect(lnHarmo(notes)).toEqual(retires);
  });
  it('gives the range of the kept notes by rank, none under 8 notes', () => {
    const notes: Note[] = Array.from({ length: 60 }, (_, i) => [i, 40 + (i % 30), 0.5, 0.8] as Note);
    expect(lnPlage(notes)).toEqual([40, 69]);
    notes.push([100, 100, 0.5, 0.8]);
    expect(lnPlage(notes)).toEqual([40, 69]);
    expect(lnPlage(notes.slice(0, 7))).toBeNull();
    // An overtone removed does not count towards the 8.
    const sept: Note[] = Array.from({ length: 7 }, (_, i) => [i, 60, 0.5, 0.8] as Note);
    expect(lnPlage([...sept, [0, 72, 0.1, 0.5]])).toBeNull();
  });
});

describe('resampling to 22,050 Hz', () => {
  it('uses the cut-off and half-width of the source rate', () => {
    for (const [fs, fc, w] of [
      [44100, 0.46, 32],
      [11025, 0.92, 16],
      [22050, 0.92, 16],
      [48000, (0.92 * 22050) / 48000, (16 * 48000) / 22050],
    ] as const) {
      const t = tableCadence(fs);
      expect(t.fc).toBeCloseTo(fc, 12);
      expect(t.w).toBeCloseTo(w, 12);
      expect(t.taps.length).toBe(512 * (2 * Math.ceil(w) + 1));
      for (let m = 0; m < 512; m += 51) {
        let s = 0;
        for (let i = 0; i < 2 * t.hw + 1; i++) s += t.taps[m * (2 * t.hw + 1) + i]!;
        expect(s).toBeCloseTo(1, 12);
      }
    }
  });
  it('reads a passage from its own first source sample as the whole sound, and keeps a sine', () => {
    const fs = 44100,
      xs = new Float32Array(fs).map((_, i) => 0.5 * Math.sin((2 * Math.PI * 1000 * i) / fs));
    const tout = lnCadence(xs, fs, 0, 0, 22050);
    const i0 = 8000,
      y0 = 5000;
    expect(lnCadence(xs.subarray(i0, 14000), fs, i0, y0, 1000)).toEqual(tout.subarray(y0, y0 + 1000));
    for (let j = 1000; j < 21000; j += 997) expect(tout[j]).toBeCloseTo(0.5 * Math.sin((2 * Math.PI * 1000 * j) / 22050), 3);
    // 10.5 kHz from 44.1 kHz lies past the cut-off (0.46 × 22,050 Hz), in the transition
    // band (−10.7 dB); 13 kHz, which would fold onto 9,050 Hz, is stopped.
    for (const [f, max] of [
      [10500, 0.3],
      [13000, 0.001],
    ] as const) {
      const y = lnCadence(
        new Float32Array(fs).map((_, i) => Math.sin((2 * Math.PI * f * i) / fs)),
        fs,
        0,
        0,
        22050,
      );
      expect(Math.max(...Array.from(y.subarray(2000, 20000), Math.abs))).toBeLessThan(max);
    }
  });
  it('makes the mono of the channels, at 22,050 Hz by linear interpolation', () => {
    const g = new Float32Array([0, 1, 2, 3, 4, 5]),
      d = new Float32Array([2, 3, 4, 5, 6, 7]);
    expect(lnMono([g, d], 22050)).toEqual(new Float32Array([1, 2, 3, 4, 5, 6]));
    expect(lnMono([g], 44100)).toEqual(new Float32Array([0, 2, 4]));
    expect(lnMono([g], 11025)).toEqual(new Float32Array([0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5]));
    expect(lnMonoIci([g, d], 2, 2)).toEqual(lnMono([g.subarray(0, 4), d.subarray(0, 4)], 2));
    expect(lnMono([], 44100).length).toBe(0);
  });
});

describe('the worker’s messages', () => {
  const cretes = (canaux: number, valeurs: [number, number, number, number][]): ArrayBuffer => {
    const n = valeurs.length,
      o = new ArrayBuffer(24 + 16 * n),
      v = new DataView(o);
    v.setUint32(16, canaux, true);
    v.setUint32(20, n, true);
    valeurs.forEach((q, i) => q.forEach((x, k) => v.setFloat32(24 + 4 * (k * n + i), x, true)));
    return o;
  };
  it('makes the mono of one-bin-per-frame replies, silence where a bin holds no data', () => {
    const a = cretes(2, [
      [0.5, 0.5, 0.25, 0.25],
      [1, -1, 1, -1],
      [-0.5, -0.5, 0.5, 0.5],
    ]);
    const b = cretes(1, [[0.75, 0.75, 0.75, 0.75]]);
    expect(monoDesCretes([a, b])).toEqual(new Float32Array([0.375, 0, 0, 0.75]));
    expect(monoDesCretes([a, new ArrayBuffer(20), b]).length).toBe(3);
  });
  it('answers the warm-up, the mono with its true reference, and a long-file reference with nothing to read', () => {
    const r = reseauEssai();
    expect(traiterMessage(r, { id: -1, chauffe: 1 }).map((x) => x.message)).toEqual([{ id: -1, chaud: 1 }]);
    const ch = [morceau(1), morceau(1)];
    const rep = traiterMessage(r, { id: 3, mono: 1, vraie: 1, ch, sr: 22050 });
    expect(rep.length).toBe(2);
    expect(rep[0]!.message.x).toEqual(ch[0]);
    expect(rep[1]!.message).toEqual({ id: 3, fin: 1, ref: percentile(spectre(ch[0]!, 0, undefined, 16).S, 99.5) });
    expect(traiterMessage(r, { id: 4, refp: 1, pcm: [cretes(1, [[0, 0, 0, 0]])], fs: 44100 })[0]!.message).toEqual({ id: 4, ref: -20 });
  });
  it('reads a long-file slice from its peaks as the same sound read at once', () => {
    const r = reseauEssai();
    const x = morceau(1.5);
    const pcm = [
      cretes(
        1,
        Array.from(x.subarray(0, 20000), (v) => [v, v, v, v]),
      ),
      cretes(
        1,
        Array.from(x.subarray(20000), (v) => [v, v, v, v]),
      ),
    ];
    const [rep] = traiterMessage(r, { id: 9, pcm, fs: 22050, i0: 0, y0: 0, ny: x.length, a: 20, b: 60, ref: -25, frappes: null });
    const attendu = lireTranche(r, lnCadence(x, 22050, 0, 0, x.length), 20, 60, -25);
    expect(rep!.message.fr).toEqual(attendu.fr);
    expect(rep!.message.fk).toBeNull();
  });
});
