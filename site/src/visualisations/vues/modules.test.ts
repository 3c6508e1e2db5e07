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

describe('the planetarium', () => {
  type Essai = typeof import('./orbites.ts').essaiOrbites;
  type F = ReturnType<typeof import('../commun/index.ts').creerFrame>;
  let o: Essai;
  let creerFrame: () => F;
  beforeAll(async () => {
    o = (await import('./orbites.ts')).essaiOrbites;
    creerFrame = (await import('../commun/index.ts')).creerFrame;
  });

  /** A frame with the analysis: a clock at beat 0 of the bar (phase 0) or none, a speech flag over the first 60 s. */
  function frame(horloge: boolean, parole = false, r: object = {}): F {
    const F = creerFrame();
    F.dt = 0.02;
    Object.assign(F.an, { ok: true, conf: horloge ? 0.9 : 0, temps: horloge ? 0 : -1, mesure: horloge ? 0 : -1, phase: horloge ? 0 : -1, mes: 4 });
    F.an.r = { fin: 1, dur: 60, par: new Uint8Array(120).fill(parole ? 1 : 0), ...r };
    return F;
  }
  const coup = (q: number, s = 0.9) => ({ t0: 0, q, s, age: 0 });
  const note = (p: number, d: number, s = 0.8) => ({ i: 0, t0: 0, d, k: 0, p, pc: p % 12, s, y: 0.5, pan: 0, age: 0 });
  /** One step with these hits and notes, then the frame emptied again. */
  function pas(S: ReturnType<Essai['etat']>, F: F, coups: ReturnType<typeof coup>[] = [], notes: ReturnType<typeof note>[] = []) {
    F.an.coups.push(...coups);
    F.an.nouv.push(...notes);
    o.pas(S, F);
    F.an.coups.length = 0;
    F.an.nouv.length = 0;
    F.t += F.dt;
    return S.journal.map(([i, , petit]) => [i, petit]);
  }

  it('without a pulse, hi-hats only glow and kick and snare move one notch; in speech only a note held 0.3 s moves a wheel', () => {
    const S = o.etat();
    const F = frame(false);
    pas(S, F);
    const [hh, kick, caisse] = [S.o[0]!.cible, S.o[1]!.cible, S.o[2]!.cible];
    // The hi-hat comes as one of the analysis's own hits (region from its pitch −3).
    expect(pas(S, F, [coup(0), coup(1)], [{ ...note(0, 0.05), k: 1, p: -3, pc: -1 }])).toEqual([
      [1, false],
      [2, false],
      [0, true],
    ]);
    expect(S.o[0]!.cible).toBe(hh);
    expect(S.o[1]!.cible - kick).toBeCloseTo(1 / 16, 9);
    expect(S.o[2]!.cible - caisse).toBeCloseTo(1 / 16, 9);
    const P = o.etat();
    const G = frame(false, true);
    pas(P, G);
    const [basse, melodie] = [P.o[3]!.cible, P.o[4]!.cible];
    // Small glows, the strongest first: the kick, then the two notes.
    expect(pas(P, G, [coup(0)], [note(40, 0.2), note(67, 0.2)])).toEqual([
      [1, true],
      [3, true],
      [4, true],
    ]);
    expect([P.o[3]!.cible, P.o[4]!.cible]).toEqual([basse, melodie]);
    for (let k = 0; k < 10; k++) pas(P, G);
    expect(pas(P, G, [], [note(69, 0.35)])).toEqual([[4, false]]);
    expect(P.o[4]!.pc).toBe(9);
  });

  it('a second hit of a region 40 ms after the first only lights its place; a note repeated after 80 ms does nothing', () => {
    const S = o.etat();
    const F = frame(true);
    pas(S, F);
    expect(pas(S, F, [coup(0)])).toEqual([[1, false]]);
    pas(S, F);
    expect(pas(S, F, [coup(0)])).toEqual([[1, true]]);
    expect(pas(S, F, [], [note(64, 0.4)])).toEqual([[4, false]]);
    const marques = JSON.stringify(S.o[4]!.marques);
    for (let k = 0; k < 3; k++) pas(S, F);
    expect(pas(S, F, [], [note(64, 0.4)])).toEqual([]);
    // Its fading aside, the mark of E is as it was.
    expect(S.o[4]!.marques.map((m) => m.pc)).toEqual(JSON.parse(marques).map((m: { pc: number }) => m.pc));
    // Another class at the same moment is heard, as a glow (the planet leapt 80 ms ago).
    expect(pas(S, F, [], [note(67, 0.4)])).toEqual([[4, true]]);
  });

  it('three planets struck together at the same place give one discharge in that direction', () => {
    const S = o.etat();
    const F = frame(true);
    pas(S, F);
    pas(S, F, [coup(0), coup(1), coup(2)]);
    expect(S.conj.map((c) => c.id).sort((a, b) => a - b)).toEqual([1, 2, 12]);
    const d = o.decharges(S.conj);
    expect(d).toHaveLength(1);
    // The longest: through the snare's orbit, the outer of the three.
    expect(d[0]!.j).toBe(2);
  });

  /** An energy curve at 60 values a second: 40 dB until `monte` s, then `saut` dB more (2.5 units a dB). */
  const courbe = (monte: number, saut: number) => Uint8Array.from({ length: 600 }, (_, i) => (i / 60 < monte ? 140 : 140 + 2.5 * saut));

  it.each([
    [5.0, 20, 5.5, 5.0],
    [5.0, 4, 5.5, 5.5],
    [5.5, 20, 5.5, 5.5],
  ])('energy rising at %d s by %d dB: a drop at %d s starts at %d s', (monte, saut, drop, attaque) => {
    expect(o.orbites7Attaque({ sgE: courbe(monte, saut), sgFps: 60 }, drop)).toBeCloseTo(attaque, 2);
  });

  it('a drop starts its wave at the rise of its energy while playing through it, and none when a seek of more than 0.4 s skips it', () => {
    const r = { sgE: courbe(5, 20), sgFps: 60, sgE5: -44, sgE95: -12, drops: new Float32Array([5.5, 0.8]) };
    const S = o.etat();
    const F = frame(true, false, r);
    F.t = 4.8;
    let debut = NaN;
    while (F.t < 6 && Number.isNaN(debut)) {
      pas(S, F);
      if (S.ondes.length) debut = F.t - F.dt + 0.012;
    }
    expect(debut).toBeGreaterThanOrEqual(5);
    expect(debut).toBeLessThan(5.03);
    expect(S.ondes[0]!.f).toBeCloseTo(0.9, 6);
    const P = o.etat();
    const G = frame(true, false, r);
    G.t = 4.5;
    pas(P, G);
    G.t = 5.2;
    for (let k = 0; k < 30; k++) pas(P, G);
    expect(P.ondes).toHaveLength(0);
  });
});
