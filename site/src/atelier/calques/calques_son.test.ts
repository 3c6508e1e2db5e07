import { describe, expect, it } from 'vitest';
import { CV_COMMON, CV_ONDE, CV_N, FAMILLES_CALQUES, cvFix, cvLayer, cvNewF, typeCalque, type Calque, type CvF, type EtatCalque } from '../commun/index.ts';
import { TYPES_SON } from '../commun/calques_son.ts';
import type { Ctx2D, RenduCalque, Toile } from './contrat.ts';
import { dessinCalque } from './liste.ts';
import { aretes, FORMES_3D, solide } from './poly3d.ts';
import { aiguilleVu } from './vu.ts';
import { branchesArbre } from './tree.ts';
import { NOMS_NOTES, notesJouees, placeNote } from './harmony.ts';
import { FRANCAIS_CALQUES_SON, LABELS_CALQUES_SON } from '../textes.ts';

const IDS = [...FAMILLES_CALQUES[0]!.types, ...FAMILLES_CALQUES[1]!.types];

/** A 2D context that records its drawing calls (name and rounded numbers) and accepts anything else. */
function fauxContexte() {
  const appels: string[] = [];
  const gradient = { addColorStop() {} };
  const propre: Record<string, unknown> = {
    createLinearGradient: () => gradient,
    createRadialGradient: () => gradient,
    createConicGradient: () => gradient,
    createImageData: (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    putImageData: (img: { data: Uint8ClampedArray }) => {
      let s = 0;
      for (let i = 3; i < img.data.length; i += 4) s += img.data[i]!;
      appels.push(`putImageData:${s}`);
    },
    measureText: () => ({ width: 10 }),
    // As a real canvas, a negative radius throws.
    arc: (...a: number[]) => {
      if (!(a[2]! >= 0)) throw new RangeError(`arc radius ${a[2]}`);
      appels.push(`arc:${a.map((x) => x.toFixed(1)).join(',')}`);
    },
    ellipse: (...a: number[]) => {
      if (!(a[2]! >= 0 && a[3]! >= 0)) throw new RangeError(`ellipse radii ${a[2]}, ${a[3]}`);
      appels.push(`ellipse:${a.map((x) => x.toFixed(1)).join(',')}`);
    },
  };
  const ctx = new Proxy(propre, {
    get(cible, cle: string) {
      if (cle in cible) return cible[cle];
      return (...args: unknown[]) => {
        appels.push(`${cle}:${args.map((a) => (typeof a === 'number' ? a.toFixed(1) : typeof a)).join(',')}`);
      };
    },
    set(cible, cle: string, v) {
      cible[cle] = v;
      return true;
    },
  });
  return { ctx: ctx as unknown as Ctx2D, appels };
}

function rendu(): RenduCalque & { contextes: ReturnType<typeof fauxContexte>[] } {
  const toiles = new Map<string, { width: number; height: number; getContext(): Ctx2D }>();
  const contextes: ReturnType<typeof fauxContexte>[] = [];
  return {
    contextes,
    dessous: null,
    vignette: false,
    flou() {},
    teinte() {},
    toile(nom, w, h) {
      let t = toiles.get(nom);
      if (!t) {
        const f = fauxContexte();
        contextes.push(f);
        t = { width: w, height: h, getContext: () => f.ctx };
        toiles.set(nom, t);
      }
      t.width = w;
      t.height = h;
      return t as unknown as Toile;
    },
  };
}

/** Features like the demonstration's at time t: a beat at 118 BPM, a moving spectrum, sine waves, an A minor chord. */
function sons(F: CvF, t: number): CvF {
  const beat = (t * 118) / 60;
  const kick = Math.exp(-7 * (beat % 1));
  F.t = t;
  F.dt = 1 / 60;
  F.kick = kick;
  F.hat = Math.exp(-14 * ((2 * beat + 0.5) % 1));
  F.snare = Math.exp(-9 * ((((beat - 1) % 2) + 2) % 2));
  F.att = kick;
  F.lastKick = (Math.floor(beat) * 60) / 118;
  F.lastHat = F.lastKick;
  F.lastSnare = F.lastKick;
  F.lastAtt = F.lastKick;
  for (let i = 0; i < CV_N; i++) {
    const u = i / (CV_N - 1);
    F.spec[i] = Math.min(1, Math.max(0, 0.5 - 0.22 * u + 0.85 * kick * Math.max(0, 1 - Math.abs(u - 0.1) / 0.13) + 0.2 * Math.sin(38 * u + 2.1 * t)));
  }
  for (const k of Object.keys(F.lv)) F.lv[k] = 0.4 + 0.4 * kick;
  for (let i = 0; i < CV_ONDE; i++) {
    const x = i / CV_ONDE;
    F.wave[i] = (0.3 + 0.3 * kick) * Math.sin(2 * Math.PI * (3 * x + t)) + 0.1 * Math.sin(2 * Math.PI * 37 * x);
    F.waveR[i] = (0.3 + 0.2 * kick) * Math.sin(2 * Math.PI * (3 * x + t) + 0.6);
  }
  F.chroma.fill(0.04);
  for (const pc of [9, 0, 4]) F.chroma[pc] = 0.75 + 0.25 * Math.sin(t);
  F.bc = beat;
  return F;
}

/** Draws a layer frame by frame from `t0` to `t1` at 60 frames per second; the calls of the last frame. */
function jouer(L: Calque, S: EtatCalque, R: ReturnType<typeof rendu>, F: CvF, t0: number, t1: number) {
  const d = dessinCalque(L.type)!;
  let dernier: string[] = [];
  for (let t = t0; t <= t1 + 1e-9; t += 1 / 60) {
    const { ctx, appels } = fauxContexte();
    d.draw(ctx, 480, 270, L, sons(F, t), S, 1, R);
    dernier = appels;
  }
  // Pixels drawn through a work canvas count as drawing.
  for (const c of R.contextes) dernier.push(...c.appels.slice(-1));
  return dernier;
}

const DESSINE = /^(fill|stroke|fillRect|strokeRect|drawImage|fillText|putImageData:[1-9])/;

describe('the spectrum and beating shapes layer types', () => {
  it('are the 27 types of their two families', () => {
    expect(Object.keys(TYPES_SON).sort()).toEqual([...IDS].sort());
    expect(IDS).toHaveLength(27);
  });

  it.each(IDS)('%s: every shown setting has its default, limits holding it and its choices', (id) => {
    const T = TYPES_SON[id]!;
    expect(T.ui?.length).toBeGreaterThan(0);
    for (const r of T.ui!) {
      const cle = r[0];
      expect(Object.hasOwn(T.def, cle) || Object.hasOwn(CV_COMMON, cle), cle).toBe(true);
      const def = T.def[cle];
      if (typeof r[2] === 'number') {
        const [, , min, max, pas, plus] = r as readonly [string, string, number, number, number, { lim?: readonly [number, number] }?];
        expect(typeof def, cle).toBe('number');
        const lim = T.lim?.[cle];
        expect(lim, cle).toBeDefined();
        expect(def as number, cle).toBeGreaterThanOrEqual(lim![0]);
        expect(def as number, cle).toBeLessThanOrEqual(lim![1]);
        expect(min, cle).toBeLessThan(max);
        expect(pas, cle).toBeGreaterThan(0);
        // The field's range lies within the hard limits.
        expect(min, cle).toBeGreaterThanOrEqual(lim![0]);
        expect(max, cle).toBeLessThanOrEqual(lim![1]);
        expect(plus?.lim, cle).toEqual(lim);
      } else if (Array.isArray(r[2])) {
        const valeurs = (r[2] as readonly (readonly [string, string])[]).map((o) => o[0]);
        expect(T.choix?.[cle], cle).toEqual(valeurs);
        expect(valeurs, cle).toContain(def);
      } else if (r[2] === 'b') expect(typeof def, cle).toBe('boolean');
    }
    // Conditions name shown settings and values they can take.
    for (const [cle, [autre, valeurs]] of Object.entries(T.when ?? {})) {
      expect(T.ui!.map((r) => r[0])).toContain(cle);
      expect(Object.hasOwn(T.def, autre)).toBe(true);
      for (const v of valeurs) expect(typeof v).toBe(typeof T.def[autre]);
    }
  });

  it.each(IDS)('%s: a new layer comes through the repair unchanged, and a broken one back to its defaults', (id) => {
    const L = cvLayer(id, { id: 'l1' });
    const c = { id: 'c1', name: 'x', bg: {}, fx: {}, layers: [structuredClone(L)] } as never;
    expect(cvFix(c, 'Sans nom').layers[0]).toEqual(L);
    const casse: Record<string, unknown> = { type: id, id: 'l2' };
    for (const k of Object.keys(TYPES_SON[id]!.def)) casse[k] = typeof L[k] === 'number' ? 1e9 : 'n’importe quoi';
    const r = cvFix({ id: 'c2', name: 'x', bg: {}, fx: {}, layers: [casse] } as never, 'Sans nom').layers[0]!;
    for (const [k, v] of Object.entries(TYPES_SON[id]!.def)) {
      if (typeof v === 'number') expect(r[k]).toBe(TYPES_SON[id]!.lim![k]![1]);
      else expect(r[k], k).toEqual(v);
    }
  });

  it('keeps the settings stored creations already hold for bars', () => {
    expect(typeCalque('bars')!.def).toMatchObject({ n: 56, h: 0.8, gap: 0.3, fall: 0.75 });
  });

  it.each(IDS)('%s draws with the sound and draws differently a second later', (id) => {
    const L = cvLayer(id, { id: 'l1' });
    const S: EtatCalque = {};
    const R = rendu();
    const F = cvNewF();
    const a = jouer(L, S, R, F, 10, 10.5);
    expect(
      a.some((c) => DESSINE.test(c)),
      a.slice(0, 10).join(' '),
    ).toBe(true);
    const b = jouer(L, S, R, F, 10.5 + 1 / 60, 11.5);
    expect(b.join(' ')).not.toBe(a.join(' '));
  });

  it.each(IDS)('%s draws with every setting at its lowest, then at its highest', (id) => {
    const T = TYPES_SON[id]!;
    for (const bout of [0, 1]) {
      const over: Record<string, unknown> = { id: 'l1' };
      for (const [k, b] of Object.entries(T.lim ?? {})) over[k] = b[bout];
      const L = cvLayer(id, over);
      const appels = jouer(L, {}, rendu(), cvNewF(), 2, 2.2);
      expect(appels.join(' ')).not.toMatch(/NaN|Infinity/);
    }
  });

  const CHOIX = IDS.flatMap((id) => Object.entries(TYPES_SON[id]!.choix ?? {}).flatMap(([k, valeurs]) => valeurs.map((v) => [id, k, v] as const)));
  it.each(CHOIX)('%s with %s "%s" draws', (id, k, v) => {
    // Every check box on too, so that each optional part is drawn.
    const over: Record<string, unknown> = { id: 'l1', [k]: v };
    for (const [c, d] of Object.entries(TYPES_SON[id]!.def)) if (typeof d === 'boolean') over[c] = true;
    const appels = jouer(cvLayer(id, over), {}, rendu(), cvNewF(), 4, 4.5);
    expect(appels.some((c) => DESSINE.test(c))).toBe(true);
    expect(appels.join(' ')).not.toMatch(/NaN|Infinity/);
  });

  it.each(IDS)('%s draws its icon', (id) => {
    const { ctx, appels } = fauxContexte();
    dessinCalque(id)!.ico(ctx, 24, '#ffffff');
    expect(appels.some((c) => DESSINE.test(c))).toBe(true);
  });

  it.each(IDS)('%s draws nothing broken in silence, and survives a tiny canvas', (id) => {
    const L = cvLayer(id, { id: 'l1' });
    const F = cvNewF();
    F.t = 5;
    const { ctx, appels } = fauxContexte();
    dessinCalque(id)!.draw(ctx, 1, 1, L, F, {}, 1, rendu());
    expect(appels.join(' ')).not.toMatch(/NaN|Infinity/);
  });
});

describe('the wireframe solids', () => {
  it.each([
    ['cube', 8, 12],
    ['tetra', 4, 6],
    ['octa', 6, 12],
    ['ico', 12, 30],
    ['tesseract', 16, 32],
  ] as const)('%s has %i vertices and %i edges', (forme, sommets, n) => {
    const s = solide(forme);
    expect(s.n).toBe(sommets);
    expect(s.aretes.length / 2).toBe(n);
    // Every vertex meets the same number of edges.
    const degres = new Array(s.n).fill(0);
    for (const k of s.aretes) degres[k]++;
    expect(new Set(degres).size).toBe(1);
  });

  it('finds the edges as the pairs at the smallest distance, and an unknown form is the cube', () => {
    expect(
      aretes([
        [0, 0],
        [1, 0],
        [3, 0],
      ]),
    ).toEqual([[0, 1]]);
    expect(solide('dodeca')).toBe(solide('cube'));
    expect(FORMES_3D).toEqual(TYPES_SON['poly3d']!.choix!['form']);
  });
});

describe('the needle meters', () => {
  it.each([
    [-20, -1],
    [-40, -1],
    [3, 1],
    [-8.5, 0],
    [0, (20 / 23) * 2 - 1],
    [10, 1.08],
    [-Infinity, -1],
  ])('%f dB puts the needle at %f', (db, p) => {
    expect(aiguilleVu(db)).toBeCloseTo(p, 6);
  });

  it('follows the sound at 7 per second and stays in its swing', () => {
    const L = cvLayer('vu', { id: 'l1', mode: 'one' });
    const S: EtatCalque = {};
    const F = cvNewF();
    F.wave.fill(1);
    F.waveR.fill(1);
    const { ctx } = fauxContexte();
    for (let i = 0; i < 2; i++) {
      F.t = i * 0.02;
      dessinCalque('vu')!.draw(ctx, 100, 100, L, F, S, 1, rendu());
    }
    // RMS 1 is 0 dB; from the left stop, one step of 0.016 s then one of 0.02 s.
    const cible = aiguilleVu(0);
    const p1 = -1 + (cible + 1) * 7 * 0.016;
    expect(S['p0']).toBeCloseTo(p1 + (cible - p1) * 7 * 0.02, 6);
  });
});

describe('the fractal tree', () => {
  it.each([
    [1, 1],
    [5, 31],
    [9, 511],
  ])('of depth %i has %i branches, each drawn once', (depth, n) => {
    expect(branchesArbre(depth)).toBe(n);
    const { ctx, appels } = fauxContexte();
    const F = sons(cvNewF(), 3);
    dessinCalque('tree')!.draw(ctx, 300, 300, cvLayer('tree', { id: 'l1', depth }), F, {}, 1, rendu());
    expect(appels.filter((c) => c.startsWith('lineTo')).length).toBe(n);
    expect(appels.filter((c) => c.startsWith('stroke')).length).toBe(depth);
  });
});

describe('the note circle', () => {
  it('places the notes by fifths or in order and links the notes of a triad', () => {
    expect([0, 7, 2, 9].map((pc) => placeNote(pc, true))).toEqual([0, 1, 2, 3]);
    expect(placeNote(7, false)).toBe(7);
    const chroma = new Float32Array(12).fill(0.04);
    chroma[9] = 0.9;
    chroma[0] = 0.8;
    chroma[4] = 0.7;
    const on = new Float32Array(12);
    expect(notesJouees(chroma, on)).toBe(3);
    expect(notesJouees(new Float32Array(12), on)).toBe(0);
    const { ctx, appels } = fauxContexte();
    const F = cvNewF();
    F.chroma.set(chroma);
    dessinCalque('harmony')!.draw(ctx, 300, 300, cvLayer('harmony', { id: 'l1', rays: false, names: false }), F, {}, 1, rendu());
    // A triangle: three links.
    const liens = appels.slice(appels.findIndex((c) => c.startsWith('stroke')) + 1);
    expect(
      liens
        .slice(
          0,
          liens.findIndex((c) => c.startsWith('stroke')),
        )
        .filter((c) => c.startsWith('lineTo')),
    ).toHaveLength(3);
  });
});

describe('the labels of the two families', () => {
  it('are translated in the five other languages, each label of the types, of their settings and of their choices', () => {
    const labels = new Set<string>(NOMS_NOTES);
    for (const T of Object.values(TYPES_SON)) {
      labels.add(T.lab);
      for (const r of T.ui ?? []) {
        labels.add(r[1]);
        if (Array.isArray(r[2])) for (const o of r[2] as readonly (readonly [string, string])[]) labels.add(o[1]);
      }
    }
    const manquent = [...labels].filter((l) => !FRANCAIS_CALQUES_SON.has(l));
    expect(manquent).toEqual([]);
    expect(Object.keys(LABELS_CALQUES_SON).sort()).toEqual(['de', 'en', 'es', 'ja', 'pt-BR']);
    for (const [code, { lab }] of Object.entries(LABELS_CALQUES_SON)) {
      expect(Object.keys(lab).length, code).toBe(FRANCAIS_CALQUES_SON.size);
      for (const l of labels) expect(lab[l], `${code}: ${l}`).toMatch(/\S/);
    }
    expect(LABELS_CALQUES_SON['en']!.lab['Barres de spectre']).toBe('Spectrum bars');
  });
});

describe('the shared reading of the spectrum and the beat', () => {
  it('mirrors the lows to the centre, the highs at both ends', async () => {
    const { spectre } = await import('./outils_son.ts');
    const F = cvNewF();
    for (let i = 0; i < CV_N; i++) F.spec[i] = i / (CV_N - 1);
    for (const n of [9, 10]) {
      const v = Array.from(spectre(cvLayer('bars', { id: 'l1' }), F, {}, n, 0.016, true));
      expect(v).toEqual([...v].reverse());
      const milieu = Math.floor((n - 1) / 2);
      for (let i = 0; i < milieu; i++) expect(v[i]!).toBeGreaterThan(v[i + 1]!);
    }
  });

  it('grows a beating shape with its hits or with its level', async () => {
    const { battement } = await import('./outils_son.ts');
    const F = cvNewF();
    F.kick = 0.5;
    F.snare = 1;
    for (const k of Object.keys(F.lv)) F.lv[k] = 0.25;
    expect(battement(cvLayer('pulse', { id: 'l1' }), F, 0.6)).toBeCloseTo(1 + 0.6 * 0.5);
    expect(battement(cvLayer('pulse', { id: 'l1', trig: 'snare', grow: 2 }), F, 0.6)).toBeCloseTo(3);
    expect(battement(cvLayer('pulse', { id: 'l1', src: 'lvl', grow: 2 }), F, 0.6)).toBeCloseTo(1.5);
  });

  it('draws the falling peaks of mirrored bars too', () => {
    const L = cvLayer('bars', { id: 'l1', mirror: true, peaks: true, n: 16 });
    const appels = jouer(L, {}, rendu(), cvNewF(), 1, 1.2);
    // The bars, then the 16 peaks.
    expect(appels.filter((c) => c.startsWith('rect')).length).toBe(32);
  });
});
