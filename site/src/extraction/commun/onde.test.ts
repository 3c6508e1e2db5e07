import { describe, expect, it } from 'vitest';
import {
  basculerCoupe,
  bornerCoupe,
  colonnes,
  computePeaks,
  decimalesPas,
  demandeDetail,
  ecrireLb,
  entrelacer,
  etiquette,
  etirerSel,
  leWav,
  lireLb,
  lirePicsFichier,
  lirePicsPlage,
  nomEnregistrement,
  pasRegle,
  LB_PAS,
  poserRepere,
  reglagesExtrait,
  repereVoisin,
  selRetenue,
  silences,
  sousPas,
  suiteTranche,
  texteDuree,
  texteZoom,
  tranches,
  versReperes,
  vitesseExtrait,
  zoomer,
  type Pics,
} from './onde.ts';

/** A reply as the back end writes it: header, then min 1, max 1, min 2, max 2. */
function reponse(entete: number[][], n: number, plans: number[][]): ArrayBuffer {
  const taille = entete.reduce((s, [, o]) => s + o!, 0);
  const buf = new ArrayBuffer(taille + 16 * n);
  const dv = new DataView(buf);
  let o = 0;
  for (const [v, t] of entete) {
    if (t === 8) dv.setFloat64(o, v!, true);
    else dv.setUint32(o, v!, true);
    o += t!;
  }
  plans.flat().forEach((v, i) => dv.setFloat32(o + 4 * i, v, true));
  return buf;
}

describe('binary peak replies', () => {
  const plans = [
    [-0.5, -0.25],
    [0.5, 0.25],
    [-1, -0.125],
    [1, 0.125],
  ];
  it('reads the whole-file reply with both channels', () => {
    const p = lirePicsFichier(
      reponse(
        [
          [3.5, 8],
          [2, 4],
          [2, 4],
        ],
        2,
        plans,
      ),
    )!;
    expect(p).toMatchObject({ B: 2, duration: 3.5, channels: 2, a: 0, b: 3.5, vue: false });
    expect([...p.ch[1]!.mx]).toEqual([1, 0.125]);
  });
  it('reads a mono file as one channel and the range reply with its bounds', () => {
    expect(
      lirePicsFichier(
        reponse(
          [
            [3.5, 8],
            [1, 4],
            [2, 4],
          ],
          2,
          plans,
        ),
      )!.ch,
    ).toHaveLength(1);
    const v = lirePicsPlage(
      reponse(
        [
          [1, 8],
          [1.5, 8],
          [2, 4],
          [2, 4],
        ],
        2,
        plans,
      ),
    )!;
    expect(v).toMatchObject({ a: 1, b: 1.5, vue: true, B: 2 });
  });
  it.each([
    ['too short', new ArrayBuffer(8)],
    [
      'n larger than the body',
      reponse(
        [
          [3.5, 8],
          [2, 4],
          [3, 4],
        ],
        2,
        plans,
      ),
    ],
    [
      'n of zero',
      reponse(
        [
          [3.5, 8],
          [2, 4],
          [0, 4],
        ],
        0,
        [],
      ),
    ],
    [
      'a duration of zero',
      reponse(
        [
          [0, 8],
          [2, 4],
          [2, 4],
        ],
        2,
        plans,
      ),
    ],
  ])('refuses a whole-file reply %s', (_, b) => {
    expect(lirePicsFichier(b)).toBeNull();
  });
  it('refuses a range reply whose end is not after its start', () => {
    expect(
      lirePicsPlage(
        reponse(
          [
            [2, 8],
            [2, 8],
            [2, 4],
            [2, 4],
          ],
          2,
          plans,
        ),
      ),
    ).toBeNull();
  });
});

describe('computePeaks', () => {
  it('folds samples into buckets, one bucket per sample below 8192', () => {
    const p = computePeaks([Float32Array.from([0.1, -0.2, 0.3])], 1);
    expect(p.B).toBe(3);
    expect([...p.ch[0]!.mn].map((x) => +x.toFixed(3))).toEqual([0.1, -0.2, 0.3]);
  });
  it('caps at 8192 buckets and keeps each bucket its own samples', () => {
    const s = new Float32Array(8192 * 3);
    s[3] = 0.9;
    s[5] = -0.7;
    const p = computePeaks([s, s], 2);
    expect(p.B).toBe(8192);
    expect(p.ch).toHaveLength(2);
    expect([p.ch[0]!.mx[1], p.ch[0]!.mn[1], p.ch[0]!.mx[0]]).toEqual([Math.fround(0.9), Math.fround(-0.7), 0]);
  });
});

const pics = (mn: number[], mx: number[], a = 0, b = mn.length): Pics => ({
  B: mn.length,
  ch: [{ mn: Float32Array.from(mn), mx: Float32Array.from(mx) }],
  duration: b - a,
  channels: 1,
  a,
  b,
  vue: false,
});

describe('view columns', () => {
  it('takes the min and max of the buckets under each pixel and skips empty buckets', () => {
    const p = pics([-0.1, -0.5, 1, -0.3], [0.2, 0.4, -1, 0.6]);
    const [c] = colonnes(p, 0, 4, 2);
    expect([...c!.mn].map((x) => +x.toFixed(2))).toEqual([-0.5, -0.3]);
    expect([...c!.mx].map((x) => +x.toFixed(2))).toEqual([0.4, 0.6]);
  });
  it('leaves columns empty where the peaks do not reach, and repeats a bucket wider than a pixel', () => {
    const [c] = colonnes(pics([-0.5], [0.5], 1, 2), 0, 2, 4);
    expect([...c!.mx]).toEqual([-1, -1, 0.5, 0.5]);
  });
  it('asks detailed peaks over the view widened by its width each side, within the track and 256..65536', () => {
    expect(demandeDetail({ a: 10, b: 11 }, 100, 800)).toEqual({ debut: 9, fin: 12, n: 2400 });
    expect(demandeDetail({ a: 0, b: 1 }, 1.5, 50)).toEqual({ debut: 0, fin: 1.5, n: 256 });
    expect(demandeDetail({ a: 0, b: 1 }, 3, 40000).n).toBe(65536);
  });
});

describe('zoom', () => {
  it.each([
    ['zooms in around the time under the pointer', null, 100, 50, 0.5, { a: 25, b: 75 }],
    ['stops at 0.01 s', { a: 10, b: 10.011 }, 100, 10.005, 0.5, { a: 10.005 - (5 / 11) * 0.01, b: 10.015 - (5 / 11) * 0.01 }],
    ['never narrower than a short track', null, 0.004, 0.002, 0.1, null],
    ['returns to the whole track from 99.9 % of it', { a: 0, b: 99 }, 100, 50, 1.01, null],
    ['keeps the window inside the track', { a: 90, b: 100 }, 100, 99, 2, { a: 80, b: 100 }],
  ])('%s', (_, z, duree, t, f, attendu) => {
    const r = zoomer(z, duree, t, f);
    if (attendu === null) expect(r).toBeNull();
    else {
      expect(r!.a).toBeCloseTo(attendu.a, 9);
      expect(r!.b).toBeCloseTo(attendu.b, 9);
    }
  });
  it('names the zoom factor with one decimal below 10', () => {
    expect([texteZoom(100, null), texteZoom(100, { a: 0, b: 30 }), texteZoom(100, { a: 0, b: 4 })]).toEqual(['×1', '×3.3', '×25']);
  });
});

describe('ruler', () => {
  it.each([
    [LB_PAS, 10, 800, 2],
    [LB_PAS, 0.02, 840, 0.002],
    [LB_PAS, 1e5, 100, 1200],
  ])('picks the first step at least 84 px wide', (pas, w, larg, attendu) => {
    expect(pasRegle(pas, w, larg)).toBe(attendu);
  });
  it.each([
    [5, 0, '0:05'],
    [0.5, 1, '0:00.5'],
    [0.25, 2, '0:00.25'],
    [0.01, 2, '0:00.01'],
    [0.005, 3, '0:00.005'],
  ])('labels step %s with %s decimals', (pas, dec, label) => {
    expect(decimalesPas(pas)).toBe(dec);
    expect(etiquette(pas, dec)).toBe(label);
  });
  it('writes minutes and carries a rounded second', () => {
    expect([etiquette(125.25, 2), etiquette(59.9996, 3), etiquette(59.9996, 0)]).toEqual(['2:05.25', '1:00.000', '1:00']);
  });
  it.each([
    [15, 3],
    [60, 4],
    [2, 4],
    [0.02, 4],
    [0.25, 5],
    [10, 5],
  ])('divides step %s into %s minor ticks', (pas, n) => {
    expect(sousPas(pas)).toBe(n);
  });
});

describe('cuts, markers, slices and selection', () => {
  it.each([
    ['sets a cut, sorted', [5], 2, 'posee', [2, 5]],
    ['removes the cut within the grab distance', [2, 5], 5.05, 'retiree', [2]],
    ['refuses 0.003 s from the start', [], 0.003, 'refusee', []],
    ['refuses 0.003 s from the end', [], 9.997, 'refusee', []],
  ])('%s', (_, c, t, quoi, attendu) => {
    expect(basculerCoupe(c, t, 10, 0.1)).toEqual({ c: attendu, quoi });
  });
  it('refuses the 99th cut and one within 0.005 s of another (outside the grab distance)', () => {
    const c = Array.from({ length: 98 }, (_, i) => (i + 1) * 0.1);
    expect(basculerCoupe(c, 9.95, 10, 0.001).quoi).toBe('max');
    expect(basculerCoupe([5], 5.004, 10, 0.001).quoi).toBe('refusee');
  });
  it('keeps a dragged cut 0.005 s from its neighbours and the ends', () => {
    expect([bornerCoupe([2, 5, 8], 1, 1, 10), bornerCoupe([2, 5, 8], 1, 9, 10), bornerCoupe([2], 0, 11, 10)]).toEqual([2.005, 7.995, 9.995]);
  });
  it('never sets a marker within 0.05 s of another: that one becomes active', () => {
    expect(poserRepere([1, 3], 2)).toEqual({ r: [1, 2, 3], i: 1, deja: false });
    expect(poserRepere([1, 3], 3.04)).toEqual({ r: [1, 3], i: 1, deja: true });
  });
  it.each([
    [1, 1.01, 1],
    [1, 3, -1],
    [-1, 2.2, 0],
    [-1, 2.4, 1],
  ] as const)('Ctrl + arrow %s from %s goes to marker %s', (sens, pos, i) => {
    expect(repereVoisin([1, 2], pos, sens)).toBe(i);
  });
  it('lists the slices between the cuts inside the track', () => {
    expect(tranches([], 10)).toEqual([]);
    expect(tranches([7, 3, 12, 0], 10)).toEqual([
      [0, 3],
      [3, 7],
      [7, 10],
    ]);
  });
  // Slice [2, 4] started at 1000 ms; `fin`: its pause was asked.
  it.each([
    ['unwatched in its first 400 ms, even past the end', false, 4.2, 1399, false, 'suivre'],
    ['playing inside it', false, 3, 1500, false, 'suivre'],
    ['reaching its end − 4 ms asks the pause', false, 3.996, 1500, false, 'pause'],
    ['a seek 0.25 s before its start ends the watch', false, 1.74, 1500, false, 'fin'],
    ['a seek 0.5 s past its end ends the watch', false, 4.51, 1500, false, 'fin'],
    ['a pause by the user does not end it', false, 3, 1500, true, 'suivre'],
    ['the pause fade playing on past the end holds it, keeping the A-B loop off', true, 4.1, 1600, false, 'suivre'],
    ['the pause landed ends it', true, 4.12, 1620, true, 'fin'],
    ['a seek back during the fade ends it', true, 3.7, 1600, false, 'fin'],
    ['a fade stopped by a play, the head 0.5 s on, ends it', true, 4.51, 2000, false, 'fin'],
  ] as const)('slice played once: %s', (_, fin, t, maintenant, enPause, attendu) => {
    expect(suiteTranche({ i: 0, a: 2, b: 4, t: 1000, fin }, t, maintenant, enPause)).toBe(attendu);
  });
  it('discards a selection of 0.015 s for the previous one, and stretches one from its start', () => {
    const avant = { a: 1, b: 2 };
    expect(selRetenue({ a: 5, b: 5.015 }, avant)).toBe(avant);
    expect(selRetenue({ a: 5, b: 5.5 }, avant)).toEqual({ a: 5, b: 5.5 });
    expect([etirerSel({ a: 4, b: 6 }, 7, 2), etirerSel({ a: 4, b: 6 }, 10, 0.5), etirerSel({ a: 4, b: 4.015 }, 10, 0.5)]).toEqual([
      { a: 4, b: 7 },
      { a: 4, b: 5 },
      null,
    ]);
  });
  it('finds silences of 0.25 s or more below −60 dBFS, empty buckets breaking them', () => {
    const p = pics([-0.5, 0, 0, 0, 1, 0, -0.5], [0.5, 0.0005, 0.0005, 0.0005, -1, 0.0005, 0.5], 0, 0.7);
    const r = silences({ ...p, B: 7 });
    expect(r).toHaveLength(1);
    expect(r[0]![0]).toBeCloseTo(0.1, 9);
    expect(r[0]![1]).toBeCloseTo(0.4, 9);
  });
});

describe('markers from the inspection report', () => {
  it.each([
    ['adds starts and ends, sorted', [5], [1, 3], 10, { r: [1, 3, 5], ajoutes: 2, deja: 0 }],
    ['counts a time within 0.001 s as already there', [1], [1.0008, 2], 10, { r: [1, 2], ajoutes: 1, deja: 1 }],
    ['drops times below 0 or past the end, and keeps one within 0.001 s of it at the end', [], [-1, 10.0005, 10.5, NaN], 10, { r: [10], ajoutes: 1, deja: 0 }],
    ['takes any time without a limit', [], [500], null, { r: [500], ajoutes: 1, deja: 0 }],
  ])('%s', (_, r, temps, limite, attendu) => {
    expect(versReperes(r, temps, limite)).toEqual(attendu);
  });
});

describe('stored markers and cuts', () => {
  it('rounds to 1e-4 s, removes an emptied entry and reads only finite numbers ≥ 0, sorted', () => {
    let m = ecrireLb({}, '/a.wav', [1.23456], [], 5);
    expect(m['/a.wav']).toEqual({ r: [1.2346], c: [], u: 5 });
    m = ecrireLb(m, '/a.wav', [], [], 6);
    expect(m).toEqual({});
    expect(lireLb({ k: { r: [3, 'x', -1, NaN, 1], c: null } }, 'k')).toEqual({ r: [1, 3], c: [] });
    expect(lireLb('broken', 'k')).toEqual({ r: [], c: [] });
  });
  it('drops the least recently changed file past the limit', () => {
    let m = {};
    for (let i = 0; i < 4; i++) m = ecrireLb(m, `f${i}`, [i], [], 10 - i, 3);
    expect(Object.keys(m).sort()).toEqual(['f0', 'f1', 'f2']);
  });
});

describe('extracts and recordings', () => {
  it.each([
    [12, true, 2],
    [12, false, 1],
    [0, true, 1],
    [-12, true, 0.5],
  ])('tape speed %s semitones applied %s gives a factor of %s', (st, on, v) => {
    expect(vitesseExtrait(st, on)).toBeCloseTo(v, 12);
  });
  it('tells durations as seconds below a minute, else m:ss', () => {
    expect([texteDuree(4.256, ','), texteDuree(61.4, '.')]).toEqual(['4,26 s', '1:01']);
  });
  it('names a recording with the local date and time', () => {
    expect(nomEnregistrement('Enregistrement', new Date(2026, 0, 5, 7, 8, 9))).toBe('Enregistrement 2026-01-05 07h08m09s');
  });
  it('interleaves a page block to stereo, doubling mono, clamping and zeroing NaN', () => {
    expect([...entrelacer(Float32Array.from([0.5, 2, NaN]), Float32Array.from([-3, 0.25, 1]))]).toEqual([0.5, -1, 1, 0.25, 0, 1]);
    expect([...entrelacer(Float32Array.from([0.5, -0.5]), null)]).toEqual([0.5, 0.5, -0.5, -0.5]);
  });
  it('resets invalid format settings to their defaults', () => {
    expect(reglagesExtrait({ lbcFreq: 22050, lbcBits: '16', lbcMono: 1 })).toEqual({ freq: 48000, bits: 24, mono: false, bande: true });
    expect(reglagesExtrait({ lbcFreq: 96000, lbcBits: 32, lbcMono: true, lbcBande: false })).toEqual({ freq: 96000, bits: 32, mono: true, bande: false });
  });
});

describe('leWav', () => {
  it('writes the 58-byte float header and the samples as they are', () => {
    const w = leWav([Float32Array.from([0.5, -0.5]), Float32Array.from([1, -1, 0.25, 0])], 44100);
    const dv = new DataView(w.buffer);
    const txt = (o: number) => String.fromCharCode(...w.subarray(o, o + 4));
    expect(w.byteLength).toBe(58 + 6 * 4);
    expect([txt(0), dv.getUint32(4, true), txt(8), txt(12), dv.getUint32(16, true)]).toEqual(['RIFF', 50 + 6 * 4, 'WAVE', 'fmt ', 18]);
    // Tag 3 (float), 2 channels, rate, byte rate, block align, bits, cbSize.
    expect([20, 22, 24, 28, 32, 34, 36].map((o, i) => (i === 2 || i === 3 ? dv.getUint32(o, true) : dv.getUint16(o, true)))).toEqual([
      3, 2, 44100, 352800, 8, 32, 0,
    ]);
    expect([txt(38), dv.getUint32(42, true), dv.getUint32(46, true), txt(50), dv.getUint32(54, true)]).toEqual(['fact', 4, 3, 'data', 24]);
    expect(Array.from({ length: 6 }, (_, i) => dv.getFloat32(58 + 4 * i, true))).toEqual([0.5, -0.5, 1, -1, 0.25, 0]);
  });
  it('makes a valid empty file of no packet', () => {
    const w = leWav([], 48000);
    const dv = new DataView(w.buffer);
    expect([w.byteLength, dv.getUint32(4, true), dv.getUint32(46, true), dv.getUint32(54, true)]).toEqual([58, 50, 0, 0]);
  });
});
