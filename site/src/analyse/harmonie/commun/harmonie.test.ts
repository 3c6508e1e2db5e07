import { describe, expect, it } from 'vitest';
import { FFT_FAB } from '../../../visualisations/flux/commun/fft.ts';
import { TEXTES_VIZ } from '../../../visualisations/textes.ts';
import {
  creerHarmonie,
  nomAccord,
  nomTon,
  SANS_ACCORD,
  VA_NOTE,
  vaFeed,
  vaKeyDe,
  vaPcName,
  vaKey,
  vaMontre,
  vaShownDe,
  type EtatHarmonie,
  type NomsMusique,
} from './index.ts';

const SR = 44100;
const PAS = 1 / 60;

function noms(langue: string): NomsMusique {
  const t = TEXTES_VIZ[langue]!;
  const liste = (k: string): string[] => String(t[k]).split(',');
  return { plain: liste('mus.plain'), sharp: liste('mus.sharp'), flat: liste('mus.flat'), majeur: String(t['mus.major']), mineur: String(t['mus.minor']) };
}

const freq = (m: number): number => 440 * 2 ** ((m - 69) / 12);

/** Adds a tone of MIDI m from t0 to t1 s: harmonics `harm` (amplitudes), a short attack and release. */
function ton(x: Float32Array, m: number, t0: number, t1: number, amp: number, harm: readonly number[]): void {
  const i0 = Math.round(t0 * SR);
  const i1 = Math.min(x.length, Math.round(t1 * SR));
  const f = freq(m);
  for (let i = i0; i < i1; i++) {
    const t = (i - i0) / SR;
    const env = Math.min(1, t / 0.01, (i1 - i) / SR / 0.02) * Math.exp(-t * 0.6);
    let v = 0;
    for (let h = 0; h < harm.length; h++) if ((h + 1) * f < SR / 2) v += harm[h]! * Math.sin(2 * Math.PI * (h + 1) * f * t);
    x[i] = x[i]! + amp * env * v;
  }
}

const PIANO = [1, 0.5, 0.33, 0.25, 0.2, 0.15, 0.1, 0.08];
/** Strong odd harmonics, weak even ones. */
const CLARINETTE = [1, 0.05, 0.75, 0.04, 0.5, 0.03, 0.3, 0.02, 0.2];

/** Triads (root MIDI in octave 3 and minor flag) one per bar: the bass an octave and a half below, the chord in close position. */
const ACCORDS: Record<string, [number, boolean]> = { Am: [57, true], F: [53, false], C: [48, false], G: [55, false], Dm: [50, true], E: [52, false] };
/** A melody in A minor over each chord, one note a beat: it rests on the tonic and the fifth. */
const CHANT: Record<string, number[]> = { Am: [69, 68, 69, 76], F: [69, 72, 69, 77], C: [76, 72, 76, 72], G: [71, 69, 74, 69] };

/** Index of a chord named as in ACCORDS. */
const indexAccord = (n: string): number => {
  const [r, mineur] = ACCORDS[n]!;
  return (mineur ? 12 : 0) + (r % 12);
};

function progression(noms: readonly string[], bpm: number, temps: number, chant = true): { x: Float32Array; mesure: number } {
  const mesure = (60 / bpm) * temps;
  const x = new Float32Array(Math.ceil(noms.length * mesure * SR) + SR);
  noms.forEach((n, i) => {
    const [r, mineur] = ACCORDS[n]!;
    const t0 = i * mesure;
    ton(x, r - 12 - (r >= 55 ? 12 : 0), t0, t0 + mesure, 0.12, PIANO);
    for (let b = 0; b < temps; b++) {
      const tb = t0 + (b * 60) / bpm;
      for (const iv of [0, mineur ? 3 : 4, 7]) ton(x, r + iv, tb, tb + 60 / bpm, 0.06, PIANO);
      const m = CHANT[n]?.[b];
      if (chant && m) ton(x, m, tb, tb + 0.9 * (60 / bpm), 0.07, [1, 0.3, 0.1]);
    }
  });
  return { x, mesure };
}

/** Runs the estimate over x at 60 steps a second, calling `voir` after every step with its time. */
function lire(x: Float32Array, voir: (VA: EtatHarmonie, t: number) => void, VA = creerHarmonie()): EtatHarmonie {
  const fft = FFT_FAB();
  const db = new Float32Array(4096);
  const fen = new Float32Array(8192);
  for (let n = 1; n * PAS * SR < x.length; n++) {
    const fin = Math.round(n * PAS * SR);
    fen.fill(0);
    const a = Math.max(0, fin - 8192);
    fen.set(x.subarray(a, fin), 8192 - (fin - a));
    // The page smooths its spectrum over time as the analyser does.
    fft(fen, fen, db, 0.55);
    vaFeed(VA, db, SR, PAS);
    voir(VA, n * PAS);
  }
  return VA;
}

describe('chords bar by bar and the key', () => {
  it('reads Am F C G three times over, in A minor', () => {
    const suite = ['Am', 'F', 'C', 'G', 'Am', 'F', 'C', 'G', 'Am', 'F', 'C', 'G'];
    const { x, mesure } = progression(suite, 120, 4);
    const parMesure: Map<number, number>[] = suite.map(() => new Map());
    let cleApres4 = -2;
    const VA = lire(x, (VA, t) => {
      const b = Math.floor(t / mesure);
      // The second half of each bar: the chord had time to be confirmed.
      if (b < suite.length && t - b * mesure > 0.5 * mesure) {
        const k = vaShownDe(VA);
        parMesure[b]!.set(k, (parMesure[b]!.get(k) ?? 0) + 1);
      }
      if (Math.abs(t - 4) < PAS / 2) cleApres4 = vaKeyDe(VA);
    });
    const fr = noms('fr');
    const en = noms('en');
    const lus = parMesure.map((m) => {
      const [k] = [...m.entries()].sort((a, b) => b[1] - a[1])[0]!;
      return nomAccord(k, -1, en);
    });
    expect(lus).toEqual(suite);
    expect(cleApres4).toBe(21);
    expect(vaKeyDe(VA)).toBe(21);
    expect(nomTon(vaKeyDe(VA), fr)).toBe('La mineur');
    expect(nomTon(vaKeyDe(VA), en)).toBe('A minor');
    expect(lus.slice(0, 4).map((n) => nomAccord(indexAccord(n), 21, fr))).toEqual(['Lam', 'Fa', 'Do', 'Sol']);
  });

  it('gives no chord and no key for silence', () => {
    const VA = lire(new Float32Array(SR * 3), () => {});
    expect(VA.chord).toBe(SANS_ACCORD);
    expect(VA.scores[SANS_ACCORD]).toBe(0);
    expect(VA.scores[0]).toBe(-1);
    expect(vaShownDe(VA)).toBe(-1);
    expect(vaKeyDe(VA)).toBe(-1);
  });
});

describe('a single note', () => {
  it('shows a clarinet note as a single note, not as a chord', () => {
    const x = new Float32Array(SR * 2);
    ton(x, 62, 0.2, 2, 0.2, CLARINETTE);
    const vus = new Set<number>();
    lire(x, (VA, t) => {
      if (t > 0.8 && t < 1.9) vus.add(vaShownDe(VA));
    });
    expect([...vus]).toEqual([VA_NOTE + 2]);
  });

  it('shows a lone note 0.06 s after it stands alone when no chord sounds', () => {
    const x = new Float32Array(SR * 4);
    ton(x, 62, 1, 3, 0.2, PIANO);
    let seulDes = -1;
    let montreA = -1;
    lire(x, (VA) => {
      if (VA.seul && seulDes < 0) seulDes = VA.t;
      if (seulDes >= 0 && montreA < 0 && vaShownDe(VA) === VA_NOTE + 2) montreA = VA.t;
    });
    expect(seulDes).toBeGreaterThan(1);
    expect(montreA - seulDes).toBeCloseTo(0.06, 1);
  });

  // When a note that stands alone replaces the chord on display, and how long it stays.
  const C = 0; // C major
  const cas: { nom: string; chord: number; deSeul?: boolean; note: number; etendu?: { k: number; seul: boolean }; seuil: number | null }[] = [
    { nom: 'no chord', chord: SANS_ACCORD, note: 2, seuil: 0.06 },
    { nom: 'a chord confirmed while the note stood alone', chord: C, deSeul: true, note: 7, seuil: 0.06 },
    { nom: 'a note outside the chord', chord: C, note: 6, seuil: 0.4 },
    { nom: 'a tone of the chord', chord: C, note: 7, seuil: 1.5 },
    { nom: 'a tone of the chord where the read path marks a single note', chord: C, note: 7, etendu: { k: C, seul: true }, seuil: 0.4 },
    { nom: 'where the read path says chord', chord: C, note: 6, etendu: { k: C, seul: false }, seuil: null },
  ];
  it.each(cas)('$nom: shown after $seuil s', ({ chord, deSeul, note, etendu, seuil }) => {
    const VA = creerHarmonie();
    Object.assign(VA, { on: true, chord, accordDeSeul: deSeul ?? false, note, seul: true, seulDepuis: 0, t: 0 });
    let montreA = -1;
    for (let i = 1; i <= 150; i++) {
      VA.t = i * PAS;
      vaMontre(VA, PAS, etendu ?? null);
      if (montreA < 0 && vaShownDe(VA) === VA_NOTE + note) montreA = VA.t;
    }
    if (seuil === null) {
      expect(montreA).toBe(-1);
      return;
    }
    expect(montreA).toBeGreaterThanOrEqual(seuil - 1e-9);
    expect(montreA).toBeLessThan(seuil + PAS);
    // Once it no longer stands alone, it stays shown 0.15 s.
    VA.seul = false;
    const fin = VA.t;
    let finA = -1;
    for (let i = 1; i <= 30 && finA < 0; i++) {
      VA.t = fin + i * PAS;
      vaMontre(VA, PAS, etendu ?? null);
      if (vaShownDe(VA) !== VA_NOTE + note) finA = VA.t - fin;
    }
    expect(finA).toBeGreaterThanOrEqual(0.15 - 1e-9);
    expect(finA).toBeLessThan(0.15 + PAS);
  });
});

describe('the tuning and the key', () => {
  it('finds a tuning of 432 Hz and builds the scale again once', () => {
    const x = new Float32Array(SR * 6);
    const la432 = 12 * Math.log2(432 / 440);
    for (const m of [57, 60, 64]) ton(x, m + la432, 0, 6, 0.1, PIANO);
    const VA = lire(x, () => {});
    expect(VA.cents).toBeCloseTo(la432 * 100, -0.5);
    expect(Math.abs(VA.centsBati - la432 * 100)).toBeLessThan(4.5);
    expect(VA.constructions).toBe(2);
  });

  it('adopts a new key only after 4 s of a correlation better by 0.03', () => {
    const VA = creerHarmonie();
    VA.on = true;
    const gamme = (t: number): number[] => [0, 2, 4, 5, 7, 9, 11].map((i) => (i + t) % 12);
    const jouer = (tonique: number): void => {
      VA.trS.fill(0);
      for (const pc of gamme(tonique)) VA.trS[pc] = pc === tonique ? 1.4 : pc === (tonique + 7) % 12 ? 1.1 : 0.7;
    };
    let devant = -1;
    let change = -1;
    for (let i = 0; i < 60 * 40; i++) {
      VA.t = i * PAS;
      jouer(VA.t < 10 ? 0 : 7);
      vaKey(VA, PAS);
      if (VA.t < 10) continue;
      if (devant < 0 && VA.corr[7]! > VA.corr[0]! + 0.03) devant = VA.t;
      if (change < 0 && VA.key === 7) change = VA.t;
    }
    expect(devant).toBeGreaterThan(10);
    expect(change - devant).toBeGreaterThanOrEqual(4 - 1e-9);
    expect(change - devant).toBeLessThan(4 + 2 * PAS);
  });
});

describe('names', () => {
  const fr = noms('fr');
  const en = noms('en');
  it.each([
    // pitch class, key, French, English
    [10, 5, 'Si♭', 'B♭'], // F major: spelt with flats
    [10, 4, 'Si♭', 'B♭'], // outside E major: its common name
    [3, 4, 'Ré♯', 'D♯'], // the leading note of E major
    [3, 3, 'Mi♭', 'E♭'],
    [6, 7, 'Fa♯', 'F♯'],
    [1, -1, 'Do♯', 'C♯'], // no key
    [8, 21, 'Sol♯', 'G♯'], // the raised seventh of A minor
  ])('pitch class %i in key %i', (pc, key, f, e) => {
    expect(vaPcName(pc, key, fr)).toBe(f);
    expect(vaPcName(pc, key, en)).toBe(e);
  });
  it('names chords with their suffix', () => {
    expect(nomAccord(12 + 9, 21, en)).toBe('Am');
    expect(nomAccord(12 + 9, 21, fr)).toBe('Lam');
    expect(nomAccord(5 * 12 + 11, 0, en)).toBe('Bm7♭5');
    expect(nomAccord(VA_NOTE + 3, 15, en)).toBe('E♭');
    expect(nomAccord(-1, 0, en)).toBe('');
  });
});
