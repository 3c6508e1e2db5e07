import { beforeAll, describe, expect, it, vi } from 'vitest';
import { documentFactice } from './essai_toile.ts';

// The views import the frame, which reads the document when it loads.
vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);

let fentes: typeof import('./fentes.ts');
let harmono: typeof import('./harmono.ts');
let givre: typeof import('./givre.ts');
let vie: typeof import('./vie.ts');
let murmur: typeof import('./murmur.ts');
let commun: typeof import('../commun/index.ts');

beforeAll(async () => {
  fentes = await import('./fentes.ts');
  harmono = await import('./harmono.ts');
  givre = await import('./givre.ts');
  vie = await import('./vie.ts');
  murmur = await import('./murmur.ts');
  commun = await import('../commun/index.ts');
});

describe('the double slit', () => {
  /** Distance between the two brightest maxima nearest the axis on the plate, image heights. */
  const interfrange = (pitch: number): number => {
    const { intensite, lambda } = fentes.essaiFentes;
    const k = (2 * Math.PI) / lambda(pitch);
    const ar = 6;
    const maxima: number[] = [];
    let a = intensite(k, 0.85 * ar, 0, 0.15 * ar, 1, 0);
    let b = intensite(k, 0.85 * ar, 0.0005, 0.15 * ar, 1, 0);
    for (let y = 0.001; y <= 1; y += 0.0005) {
      const c = intensite(k, 0.85 * ar, y, 0.15 * ar, 1, 0);
      if (b > a && b >= c) maxima.push(y - 0.0005);
      a = b;
      b = c;
    }
    const pres = maxima.sort((p, q) => Math.abs(p - 0.5) - Math.abs(q - 0.5)).slice(0, 2);
    return Math.abs(pres[0]! - pres[1]!);
  };

  it.each([
    [60, 72],
    [57, 69],
    [69, 81],
  ])('spaces the fringes of pitch %i wider than those of pitch %i, by about the ratio of the wavelengths', (bas, haut) => {
    const r = interfrange(bas) / interfrange(haut);
    expect(r).toBeGreaterThan(1.3);
    expect(r).toBeCloseTo(fentes.essaiFentes.lambda(bas) / fentes.essaiFentes.lambda(haut), 1);
  });

  it('lights the axis and, with the fringes blurred by a measurement, keeps the mean but loses the dark lines', () => {
    const { intensite, lambda } = fentes.essaiFentes;
    const k = (2 * Math.PI) / lambda(60);
    const net = Array.from({ length: 200 }, (_, i) => intensite(k, 5.1, 0.3 + i * 0.002, 0.9, 1, 0));
    const flou = Array.from({ length: 200 }, (_, i) => intensite(k, 5.1, 0.3 + i * 0.002, 0.9, 0, 0));
    expect(Math.min(...net)).toBeLessThan(0.05 * Math.max(...net));
    expect(Math.min(...flou)).toBeGreaterThan(0.3 * Math.max(...flou));
  });
});

describe('the harmonograph', () => {
  it.each([
    [[0], 1],
    [[0, 7], 3 / 2],
    [[0, 4, 7], 3 / 2],
    [[0, 4], 5 / 4],
    [[0, 5], 4 / 3],
    [[0, 3], 6 / 5],
    [[0, 1], 16 / 15],
    [[0, 6], 45 / 32],
    [[0, 1, 6], 16 / 15],
    [[9, 4], 3 / 2],
    [[7, 7], 1],
  ])('classes %j (lowest first) draw the ratio %d', (classes, q) => {
    expect(harmono.rapport(classes)).toBeCloseTo(q, 12);
  });

  it.each([
    [0, 1],
    [0.35, 0.3],
    [0.975, 0.15],
    [1.6, 0],
    [5, 0],
  ])('gives the old figure the weight %d s after the turn: %d', (age, poids) => {
    expect(harmono.poidsVieux(age)).toBeCloseTo(poids, 9);
  });
});

describe('the frost', () => {
  it('places the twelve seeds in circle-of-fifths order round the pane, C at the top', () => {
    const g = givre.graines(1600, 400, () => 0.5);
    const angle = (pc: number): number => Math.atan2(g[pc]![1] - 200, (g[pc]![0] - 800) / 4);
    expect(angle(0)).toBeCloseTo(-Math.PI / 2, 6);
    // G (one fifth on) a twelfth of a turn further, F (one fifth back) a twelfth before.
    expect(angle(7) - angle(0)).toBeCloseTo(Math.PI / 6, 1);
    expect(angle(0) - angle(5)).toBeCloseTo(Math.PI / 6, 1);
    for (const [x, y] of g) {
      expect(x).toBeGreaterThan(0);
      expect(x).toBeLessThan(1600);
      expect(y).toBeGreaterThan(0);
      expect(y).toBeLessThan(400);
    }
  });
});

describe('the culture dish', () => {
  it.each([
    [1542, 254, { GH: 220, GW: 1336, RK: 22 }],
    [1280, 720, { GH: 240, GW: 427, RK: 24 }],
    [3840, 2160, { GH: 440, GW: 782, RK: 45 }],
    [300, 100, { GH: 220, GW: 660, RK: 22 }],
  ])('a %i × %i panel has the grid %j', (w, h, g) => {
    expect(vie.grille(w, h)).toEqual(g);
  });
});

describe('the murmuration', () => {
  type Etat = ReturnType<typeof murmur.etat>;
  type Frame = ReturnType<typeof commun.creerFrame>;

  /** A playing frame of a 60 s track with the live sound at `loud`, chroma `classes`. */
  function frame(classes: number[], loud = 0.5): Frame {
    const F = commun.creerFrame();
    const ch = new Float64Array(12);
    for (const k of classes) ch[k] = 1;
    Object.assign(F, { w: 1200, h: 300, playing: true, dt: 1 / 60, loud, son: 0.5, duree: 60, chroma: ch });
    return F;
  }

  /** Steps for `s` seconds of play; `chaque` sees every step. */
  function jouer(S: Etat, F: Frame, s: number, chaque?: () => void): void {
    for (let k = 0; k < Math.round(s * 60); k++) {
      F.t += 1 / 60;
      murmur.pas(S, F);
      chaque?.();
    }
  }

  const angle = (a: number): number => Math.atan2(Math.sin(a), Math.cos(a));
  /** Direction of the mean velocity of the guides (1) or of the others (0). */
  const cap = (S: Etat, guide: number): number => {
    let x = 0,
      z = 0;
    for (let i = 0; i < murmur.N; i++)
      if (S.guide[i] === guide) {
        x += S.vx[i]!;
        z += S.vz[i]!;
      }
    return Math.atan2(z, x);
  };

  it('turns the heading by 30 degrees on the circle of fifths from C major to G major, and the flock follows its guides', () => {
    const c = murmur.directionHarmonie([1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0]);
    const g = murmur.directionHarmonie([0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1]);
    expect(angle(g.ang - c.ang)).toBeCloseTo(Math.PI / 6, 9);
    expect(c.hn).toBeGreaterThan(0.5);
    // The same flock twice (the same seed): the chord changes for one, stays for the other.
    const S = murmur.etat();
    const F = frame([0, 4, 7]);
    const T = murmur.etat();
    const FT = frame([0, 4, 7]);
    jouer(S, F, 1.5);
    jouer(T, FT, 1.5);
    const avant = S.cap;
    expect(angle(avant - c.ang)).toBeCloseTo(0, 1);
    const depart = [S.cx, S.cz];
    F.chroma = frame([7, 11, 2]).chroma;
    jouer(S, F, 1.5);
    jouer(T, FT, 1.5);
    expect(angle(S.cap - avant)).toBeCloseTo(Math.PI / 6, 1);
    // The guides turn at once; the flock follows them by alignment, so that its path
    // bends the same way (the other flock, same seed, same chord, as the reference).
    expect(angle(cap(S, 1) - cap(T, 1))).toBeGreaterThan(0.3);
    jouer(S, F, 1.5);
    jouer(T, FT, 1.5);
    const route = (E: Etat): number => Math.atan2(E.cz - depart[1]!, E.cx - depart[0]!);
    expect(angle(route(S) - route(T))).toBeGreaterThan(0.1);
  });

  it('frightens more birds more strongly on the first beat of a bar than on the others', () => {
    const peur = (mesure: number): { somme: number; max: number } => {
      const S = murmur.etat();
      const F = frame([0, 4, 7]);
      jouer(S, F, 1);
      Object.assign(F, { boom: true, hit: 1 });
      Object.assign(F.an, { mesure, conf: 0.8 });
      let somme = 0,
        max = 0;
      jouer(S, F, 0.6, () => {
        F.boom = false;
        somme += S.peurTotale;
        max = Math.max(max, ...S.peurMax);
      });
      return { somme, max };
    };
    const premier = peur(0);
    const autre = peur(2);
    expect(premier.max).toBeCloseTo(1, 2);
    expect(autre.max).toBeCloseTo(0.64, 2);
    expect(premier.somme).toBeGreaterThan(1.3 * autre.somme);
  });

  it('lands in the reeds in the last four seconds of a track, and rises again with the next one', () => {
    const S = murmur.etat();
    const F = frame([0, 4, 7], 0.2);
    F.duree = 30;
    F.t = 20;
    jouer(S, F, 6);
    expect(S.roost).toBeLessThan(0.05);
    expect(S.poses).toBe(0);
    jouer(S, F, 4);
    expect(S.roost).toBeGreaterThan(0.9);
    expect(S.poses).toBeGreaterThan(0.6 * murmur.N);
    murmur.morceau(S);
    F.t = 0;
    F.loud = 0.6;
    jouer(S, F, 5);
    expect(S.roost).toBeLessThan(0.05);
    expect(S.poses).toBeLessThan(0.01 * murmur.N);
    expect(S.cy).toBeGreaterThan(0.8);
  });

  it('roosts after more than 5 s of silence', () => {
    const S = murmur.etat();
    const F = frame([0, 4, 7]);
    jouer(S, F, 2);
    Object.assign(F, { son: 0, loud: 0 });
    jouer(S, F, 4.5);
    expect(S.roost).toBeLessThan(0.05);
    jouer(S, F, 4);
    expect(S.roost).toBeGreaterThan(0.9);
  });

  it('roosts in a long silence of a track read by the analysis, whose quiet level is that silence', () => {
    const S = murmur.etat();
    const F = frame([0, 4, 7]);
    // 8 s of sound, then 12 s of digital silence, at 60 pictures a second.
    const n = 20 * 60;
    const sgE = new Uint8Array(n);
    for (let i = 0; i < 8 * 60; i++) sgE[i] = 200;
    const r = { ev: new Float32Array(0), sgK: new Uint8Array(n * 3), sgE, sgFps: 60, sgE5: -100, sgE95: -20 };
    Object.assign(F.an, { ok: true, r });
    F.duree = 60;
    jouer(S, F, 7);
    expect(S.M.son).toBe(true);
    jouer(S, F, 7);
    expect(S.M.son).toBe(false);
    expect(S.roost).toBeGreaterThan(0.5);
  });

  it('draws its birds as small rectangles without WebGL', async () => {
    const { toileFactice, CheminFactice } = await import('./essai_toile.ts');
    const S = murmur.etat();
    const F = frame([0, 4, 7]);
    jouer(S, F, 0.5);
    const t = toileFactice(1200, 300);
    const c = t.getContext('2d');
    let rects = 0;
    (c as unknown as { rect: () => void }).rect = () => void rects++;
    void CheminFactice;
    const n = murmur.rectangles(c, S, F, '#000000');
    // Four birds an agent, none landed.
    expect(n).toBe(4 * murmur.N);
    expect(rects).toBe(n);
  });

  it.each([
    [0, { agents: 1667, par: 2, reflet: false }],
    [2, { agents: 3333, par: 4, reflet: true }],
    [4, { agents: 5000, par: 4, reflet: true }],
  ])('at quality level %i draws %j', async (niveau, r) => {
    const { NIVEAUX } = await import('../gl/index.ts');
    expect(murmur.reductions(NIVEAUX[niveau]!)).toEqual(r);
  });

  it('finds a gust on a swell of the air curve, and none on a steady one', () => {
    const fps = 43.06640625;
    const n = Math.round(60 * fps);
    const air = new Float32Array(n).fill(0.2);
    expect(murmurRafalesDe(air, fps)).toEqual([]);
    for (let i = Math.round(30 * fps); i < Math.round(31.5 * fps); i++) air[i] = 0.9;
    const g = murmurRafalesDe(air, fps);
    expect(g.length).toBe(1);
    expect(g[0]!.t).toBeGreaterThan(30);
    expect(g[0]!.t).toBeLessThan(31.5);
    expect(g[0]!.s).toBeGreaterThanOrEqual(0.35);
  });

  const murmurRafalesDe = (air: Float32Array, fps: number) => murmur.murmurRafales(air, fps);
});
