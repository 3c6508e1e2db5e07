import { describe, expect, it } from 'vitest';
import { N_BINS, N_TD } from '../../visualisations/commun/index.ts';
import { COUPURE_GROSSE_CAISSE, creerDetecteur, cvTot, gainSections, passeBas, Q_BUTTERWORTH_4 } from './coups.ts';
import { cvNewF } from './sons.ts';
import { cvBpm, cvFeatures, cvHasard, cvKick, plier, type SonLu } from './traits.ts';

const SR = 48000;

/** A reproducible random source. */
function hasard(graine = 1): () => number {
  let s = graine >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/** Frames of 16 ms over a signal `x(t)` (t in s), the detector fed the last N_TD samples at each: the frame times of the hits. */
function coupsSur(x: (t: number) => number, duree: number, ks = 1, sr = SR): number[] {
  const D = creerDetecteur();
  const n = Math.round(duree * sr);
  const s = new Float32Array(n + N_TD);
  for (let i = 0; i < s.length; i++) s[i] = x((i - N_TD) / sr);
  const coups: number[] = [];
  let avant = 0;
  for (let t = 0.016; t <= duree; t += 0.016) {
    const fin = N_TD + Math.round(t * sr);
    const b = s.subarray(fin - N_TD, fin);
    // As the features step does: one kick per 0.2 s at most.
    if (cvTot(D, b, b, sr, t - avant, ks, t) && !(t - (coups[coups.length - 1] ?? -1) < 0.2)) coups.push(t);
    avant = t;
  }
  return coups;
}

/** A kick: a 55 Hz body falling to 45 Hz, 0.25 s long, from `t0`. */
const kick = (t0: number) => (t: number) => {
  const u = t - t0;
  return u < 0 ? 0 : 0.8 * Math.exp(-u / 0.08) * Math.sin(2 * Math.PI * (45 * u + 10 * 0.05 * (1 - Math.exp(-u / 0.05))));
};

describe('the fast kick detector', () => {
  it('is a 4th-order Butterworth at 200 Hz: −3 dB at the cut-off, −48 dB two octaves up', () => {
    const s = Q_BUTTERWORTH_4.map((q) => passeBas(COUPURE_GROSSE_CAISSE, q, SR));
    expect(20 * Math.log10(gainSections(s, 200, SR))).toBeCloseTo(-3.01, 1);
    expect(20 * Math.log10(gainSections(s, 800, SR))).toBeLessThan(-47);
    expect(gainSections(s, 50, SR)).toBeCloseTo(1, 2);
  });

  it('sees a kick within a frame of its start, alone or over a voice', () => {
    const seul = coupsSur(kick(0.5), 1);
    expect(seul.length).toBe(1);
    expect(seul[0]! - 0.5).toBeGreaterThanOrEqual(0);
    expect(seul[0]! - 0.5).toBeLessThan(0.034);
    const voix = (t: number) => 0.3 * Math.sin(2 * Math.PI * 180 * t + 2 * Math.sin(2 * Math.PI * 5 * t)) + 0.15 * Math.sin(2 * Math.PI * 360 * t);
    const dessus = coupsSur((t) => voix(t) + kick(0.7)(t), 1.2);
    expect(dessus.some((t) => t >= 0.7 && t < 0.74)).toBe(true);
  });

  it('does not fire on a slowly rising bass, a voice-like tone or hi-hat noise', () => {
    // A bass swelling from −60 dB to full level over 2 s.
    const monte = (t: number) => (t < 0 ? 0.001 : 10 ** ((-60 + Math.min(60, 30 * t)) / 20)) * Math.sin(2 * Math.PI * 60 * t);
    expect(coupsSur(monte, 2.4)).toEqual([]);
    // A sung vowel: 220 Hz with its harmonics, vibrato and a syllable envelope.
    const voyelle = (t: number) => {
      const v = 2 * Math.PI * 220 * t + 1.5 * Math.sin(2 * Math.PI * 5.5 * t);
      const env = 0.6 + 0.4 * Math.sin(2 * Math.PI * 3 * t);
      return env * (0.3 * Math.sin(v) + 0.2 * Math.sin(2 * v) + 0.1 * Math.sin(3 * v));
    };
    expect(coupsSur(voyelle, 2)).toEqual([]);
    // Hi-hats: bursts of high-passed noise every 0.25 s, from silence.
    const h = hasard(7);
    const bruit = Float32Array.from({ length: 3 * SR + N_TD + 2 }, () => h() * 2 - 1);
    const hat = (t: number) => {
      const i = Math.round(t * SR) + N_TD;
      const u = ((t % 0.25) + 0.25) % 0.25;
      return 0.9 * Math.exp(-u / 0.02) * (bruit[i]! - 2 * bruit[i + 1]! + bruit[i + 2]!) * 0.25;
    };
    expect(coupsSur(hat, 2)).toEqual([]);
  });

  it('needs a tripling of energy at sensitivity 1 and only a doubling at 2', () => {
    // A tone whose period fits the 10.7 ms window exactly, whose energy jumps by 2.5 at 0.6 s.
    const f = SR / 512;
    const saut = (t: number) => (t < 0.6 ? 0.2 : 0.2 * Math.sqrt(2.5)) * Math.sin(2 * Math.PI * f * t);
    expect(coupsSur(saut, 1, 1)).toEqual([]);
    const a2 = coupsSur(saut, 1, 2);
    expect(a2.length).toBe(1);
    expect(a2[0]).toBeGreaterThan(0.6);
  });

  it('gives way to the level rule when the buffer cannot hold its reference (192 kHz)', () => {
    const b = new Float32Array(N_TD);
    expect(cvTot(creerDetecteur(), b, b, 192000, 0.016, 1, 0)).toBeNull();
    expect(cvTot(creerDetecteur(), b, b, 96000, 0.016, 1, 0)).toBe(false);
  });
});

describe('the beat period', () => {
  it('folds intervals into 70..170 BPM', () => {
    expect(plier(0.3)).toBeCloseTo(0.6);
    expect(plier(2)).toBeCloseTo(0.5);
    expect(plier(0.5)).toBe(0.5);
  });

  it('kicks every 0.3 s (200 BPM) give a 0.6 s period (100 BPM)', () => {
    const F = cvNewF();
    for (let i = 0; i < 12; i++) {
      F.t = 1 + 0.3 * i;
      cvKick(F, () => 0.5);
    }
    expect(F.per).toBeCloseTo(0.6, 2);
    expect(cvBpm(F)).toBe(100);
    // Kick times closer than 0.28 s are not kept.
    const n = F.kt.length;
    F.t += 0.1;
    cvKick(F);
    expect(F.kt.length).toBe(n);
    expect(F.kc).toBe(13);
  });
});

/** A live frame whose dB spectrum is `db` everywhere. */
function sonPlat(db: number): SonLu {
  const z = new Float32Array(N_TD);
  return { freq: new Float32Array(N_BINS).fill(db), sr: SR, tdL: z, tdR: z, mus: null, pos: 10, dur: 100, rec: null };
}

describe('the features step', () => {
  it('with nothing playing, shows the demonstration at about 118 BPM', () => {
    const F = cvNewF();
    cvHasard(F, hasard(3));
    const coups: number[] = [];
    for (let now = 0; now < 20000; now += 1000 / 60) {
      const avant = F.kc;
      cvFeatures(false, now, F);
      if (F.kc > avant) coups.push(F.t);
    }
    expect(F.demo).toBe(true);
    expect(Math.abs(cvBpm(F) - 118)).toBeLessThanOrEqual(1);
    // Kicks fall on the beats (nearly all), and the hats and snares come too.
    const surLeTemps = coups.filter((t) => {
      const b = (t * 118) / 60;
      return b - Math.floor(b) < 0.15;
    });
    expect(surLeTemps.length).toBeGreaterThan(25);
    expect(surLeTemps.length).toBeGreaterThanOrEqual(0.85 * coups.length);
    expect(F.lastHat).toBeGreaterThan(5);
    expect(F.lastSnare).toBeGreaterThan(5);
    expect(F.key).toBe('21');
  });

  it('smooths band levels up at 36 per second and down at 9', () => {
    const F = cvNewF();
    const fort = sonPlat(-20);
    cvFeatures(true, 0, F, fort);
    const p = 1000 / 60;
    cvFeatures(true, p, F, fort);
    const cible = F.spec[60]!;
    expect(cible).toBeGreaterThan(0.5);
    // After one step of 1/60 s from 0, the level is 36/60 of the way.
    expect(F.lv.mid).toBeCloseTo(cible * (36 / 60), 2);
    for (let i = 2; i < 30; i++) cvFeatures(true, i * p, F, fort);
    const haut = F.lv.mid!;
    expect(haut).toBeCloseTo(cible, 3);
    cvFeatures(true, 30 * p, F, sonPlat(-200));
    const bas = F.spec[60]!;
    expect(F.lv.mid).toBeCloseTo(haut + (bas - haut) * (9 / 60), 3);
  });

  it('keeps the floor above 0.3 and lets it fall 0.07 per second', () => {
    const F = cvNewF();
    cvFeatures(true, 0, F, sonPlat(-10));
    cvFeatures(true, 50, F, sonPlat(-10));
    const plein = F.env[40]!;
    cvFeatures(true, 100, F, sonPlat(-200));
    expect(F.env[40]).toBeCloseTo(Math.max(0.3, plein - 0.07 * 0.05), 5);
    for (let i = 3; i < 300; i++) cvFeatures(true, i * 100, F, sonPlat(-200));
    expect(F.env[40]).toBeCloseTo(0.3, 5);
  });

  it('sees a kick of the live samples within a frame, once, with the fast detector', () => {
    const F = cvNewF();
    const x = kick(0.5);
    const L = new Float32Array(N_TD);
    const son: SonLu = { ...sonPlat(-200), tdL: L, tdR: L };
    const vus: number[] = [];
    for (let t = 0.016; t < 1; t += 0.016) {
      for (let i = 0; i < N_TD; i++) L[i] = x(t - (N_TD - i) / SR);
      const avant = F.kc;
      cvFeatures(true, t * 1000, F, son);
      if (F.kc > avant) vus.push(t);
    }
    expect(vus).toHaveLength(1);
    expect(vus[0]! - 0.5).toBeLessThan(0.034);
    expect(F.kick).toBeGreaterThan(0);
  });

  it('takes the play progress from the player while live, the time over 90 s otherwise', () => {
    const F = cvNewF();
    cvFeatures(true, 1000, F, sonPlat(-40));
    expect(F.prog).toBeCloseTo(0.1);
    expect(F.med).toEqual({ rec: null, t: 10, dur: 100 });
    cvFeatures(false, 45000, F);
    expect(F.prog).toBeCloseTo(0.5);
    expect(F.dt).toBe(0.1);
  });
});
