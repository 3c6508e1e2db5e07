import { describe, expect, it } from 'vitest';
import { apresLecture, bandDb, compterClips, creerTrame, decalageFenetre, N_TD } from './trame.ts';

const SR = 48000;
const PAUSE = Math.round(SR * 0.01);

/** A left channel of `n` quiet samples with clipped runs: [start, length]. */
function rafales(n: number, runs: [number, number][], niveau = 1): Float32Array<ArrayBuffer> {
  const x = new Float32Array(n).fill(0.2);
  for (const [d, l] of runs) for (let i = d; i < d + l; i++) x[i] = (i % 2 ? -1 : 1) * niveau;
  return x;
}

describe('clips', () => {
  const ms = (t: number) => Math.round((t * SR) / 1000);
  it.each([
    ['three clipped samples in a row', [[1000, 3]], 0],
    ['four in a row', [[1000, 4]], 1],
    ['a plateau of 100', [[1000, 100]], 1],
    [
      'two bursts 5 ms apart',
      [
        [1000, 8],
        [1008 + ms(5), 8],
      ],
      1,
    ],
    [
      'two bursts 15 ms apart',
      [
        [1000, 8],
        [1008 + ms(15), 8],
      ],
      2,
    ],
  ] as [string, [number, number][], number][])('%s', (_nom, runs, attendu) => {
    const A = creerTrame();
    const L = rafales(4000, runs);
    const R = new Float32Array(4000);
    compterClips(A, L, R, 0, L.length, PAUSE);
    expect(A.clips).toBe(attendu);
  });

  it('a run cut between two frames counts once, and a sample of 32,767 on 16 bits is clipped', () => {
    const A = creerTrame();
    const L = rafales(4000, [[1998, 4]], 32767 / 32768);
    const R = new Float32Array(4000);
    compterClips(A, L, R, 0, 2000, PAUSE);
    expect(A.clips).toBe(0);
    compterClips(A, L, R, 2000, 4000, PAUSE);
    expect(A.clips).toBe(1);
  });

  it('the right channel alone clips too, and samples under the threshold never do', () => {
    const A = creerTrame();
    compterClips(A, new Float32Array(100), rafales(100, [[10, 6]]), 0, 100, PAUSE);
    expect(A.clips).toBe(1);
    const B = creerTrame();
    compterClips(B, rafales(100, [[10, 50]], 0.9998), new Float32Array(100), 0, 100, PAUSE);
    expect(B.clips).toBe(0);
  });
});

describe('clips on a window that moves by whole replies', () => {
  // The engine's feed: the window moves when a reply comes, by the reply's samples, whatever
  // the time between two frames.
  const fenetre = (clipDepuisFin: number | null) => {
    const A = creerTrame();
    A.tdL = rafales(N_TD, clipDepuisFin === null ? [] : [[N_TD - clipDepuisFin, 44]], 32767 / 32768);
    A.tdR = new Float32Array(N_TD);
    return A;
  };
  it.each([
    [
      'the same window read on three frames (no reply between)',
      [
        [500, 500],
        [0, 0],
        [0, 0],
      ],
      1,
    ],
    ['a reply of 2,048 samples between frames 16 ms apart', [[500, 2048]], 1],
    ['a clip older than the new samples', [[3000, 2048]], 0],
  ] as [string, [number, number][], number][])('%s', (_nom, pas, attendu) => {
    // Each step: [where the clip ends up from the window's end, new samples].
    const A = fenetre(null);
    let t = 1000;
    for (const [depuisFin, nouveaux] of pas) {
      const B = depuisFin > 0 ? fenetre(depuisFin) : A;
      A.tdL = B.tdL;
      A.tdR = B.tdR;
      apresLecture(A, (t += 16.7), SR, nouveaux);
    }
    expect(A.clips).toBe(attendu);
  });
});

describe("the browser window's true move", () => {
  // A track: a 440 Hz tone with one burst at 0 dBFS 1 s in, at 44.1 kHz; the analyser's
  // window is its last N_TD samples up to the playing position.
  const piste = new Float32Array(3 * 44100);
  for (let i = 0; i < piste.length; i++) piste[i] = 0.3 * Math.sin((2 * Math.PI * 440 * i) / 44100);
  piste.fill(1, 44100, 44100 + 44);
  const fenetre = (fin: number) => piste.slice(fin - N_TD, fin);

  it.each([
    ['the window moved a quantum less than the clock says', 700, 828, 700],
    ['a quantum more', 828, 700, 828],
    ['not at all (read twice in one quantum)', 0, 128, 0],
    ['as the clock says', 512, 512, 512],
  ])('%s', (_nom, bouge, estime, attendu) => {
    const fin = 44100 + 2000;
    expect(decalageFenetre(fenetre(fin), fenetre(fin + bouge), estime)).toBe(attendu);
  });

  it('keeps the estimate when the windows agree nowhere or do not overlap', () => {
    const autre = new Float32Array(N_TD).map((_, i) => Math.cos(i / 7));
    expect(decalageFenetre(fenetre(50000), autre, 300)).toBe(300);
    expect(decalageFenetre(fenetre(50000), fenetre(50000 + N_TD + 10), N_TD + 10)).toBe(N_TD + 10);
  });

  it('counts a burst once when the clock read runs ahead of the window', () => {
    // [the window's move, the clock's] per frame: the burst ends 150 samples before the
    // window's end at the third frame; the fourth read of the clock runs 640 samples ahead of
    // the window, which catches up at the fifth.
    const pas = [
      [940, 940],
      [940, 940],
      [940, 940],
      [300, 940],
      [640, 0],
      [940, 940],
      [940, 940],
    ];
    const compter = (juste: boolean) => {
      const A = creerTrame();
      let fin = 44100 + 44 + 150 - 3 * 940;
      let avant = fenetre(fin);
      let t = 1000;
      for (const [bouge, estime] of pas) {
        fin += bouge!;
        A.tdL = fenetre(fin);
        A.tdR = A.tdL;
        apresLecture(A, (t += 16), 44100, juste ? decalageFenetre(avant, A.tdL, estime!) : estime!);
        avant = A.tdL;
      }
      return A.clips;
    };
    // From the clock alone the burst is counted twice.
    expect(compter(false)).toBe(2);
    expect(compter(true)).toBe(1);
  });
});

describe('bandDb', () => {
  const freq = new Float32Array(4096).fill(-50);
  freq[100] = -10;
  freq[101] = -30;
  freq[200] = -Infinity;
  const larg = SR / 8192;
  it('a band narrower than one bin interpolates between its two bins', () => {
    // The centre at bin 100.25.
    expect(bandDb(freq, SR, 100.2 * larg, 100.3 * larg)).toBeCloseTo(-15, 3);
  });
  it('a minus-infinity neighbour gives the finite one, not NaN', () => {
    expect(bandDb(freq, SR, 199.6 * larg, 199.7 * larg)).toBe(-50);
  });
  it('a wide band takes its highest bin', () => {
    expect(bandDb(freq, SR, 90 * larg, 150 * larg)).toBe(-10);
  });
});
