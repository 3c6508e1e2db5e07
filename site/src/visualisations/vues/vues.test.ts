import { beforeAll, describe, expect, it, vi } from 'vitest';
import { chargerCfg } from '../../cadre/commun/reglages.ts';
import { creerMusique, zoneVide } from '../commun/index.ts';
import type { ArgsVue, ReglageVue, Surface, Vue } from './contrat.ts';
import { CheminFactice, documentFactice, toileFactice, type ToileFactice } from './essai_toile.ts';

// The views import the frame, which reads the document when it loads.
vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);
vi.stubGlobal('Path2D', CheminFactice);

type Modules = {
  contrat: typeof import('./contrat.ts');
  liste: typeof import('./liste.ts');
  registre: typeof import('./registre.ts');
  essai: typeof import('./essai.ts');
  vignette: typeof import('./vignette.ts');
  module: typeof import('./module.ts');
  etat: typeof import('../etat.ts');
  reglages: typeof import('../../cadre/reglages.ts');
};
let M: Modules;

beforeAll(async () => {
  M = {
    contrat: await import('./contrat.ts'),
    liste: await import('./liste.ts'),
    registre: await import('./registre.ts'),
    essai: await import('./essai.ts'),
    vignette: await import('./vignette.ts'),
    module: await import('./module.ts'),
    etat: await import('../etat.ts'),
    reglages: await import('../../cadre/reglages.ts'),
  };
});

const ctxCharge = (connue: (id: unknown) => boolean) => ({ largeur: 1200, hauteur: 800, vizConnue: connue });

describe('the registry of views', () => {
  it('names each view once, the waveform first, and refuses a list with a duplicate or an empty id', () => {
    const { VUES_PRODUIT } = M.liste;
    const ids = VUES_PRODUIT.map((v) => v.id);
    expect(ids).toEqual([
      'wave',
      'log',
      'lin',
      'notes',
      'osc',
      'gonio',
      'sgram',
      'lufs',
      'ferro',
      'smoke',
      'pulsar',
      'horizon',
      'syn',
      'sable',
      'vitrail',
      'aurora',
      'bh',
      'murmur',
      'fentes',
      'vie',
      'harmono',
      'lucioles',
      'givre',
      'orbites',
    ]);
    expect(M.registre.creerRegistre(VUES_PRODUIT).ids).toEqual(ids);
    const autre = { ...VUES_PRODUIT[1]! };
    expect(() => M.registre.creerRegistre([...VUES_PRODUIT, autre])).toThrow(/log/);
    expect(() => M.registre.creerRegistre([{ ...autre, id: '' }])).toThrow();
  });

  it('lists the measurement views for no automatic change, the others for it, and a palette for every view but the waveform', () => {
    for (const v of M.liste.VUES_PRODUIT) {
      expect(v.auto, v.id).toBe(v.genre !== 'mesure');
      expect(v.palette === null, v.id).toBe(v.id === 'wave');
      expect(v.icone, v.id).not.toBe('');
    }
  });

  it('takes a new view as one descriptor: the chooser shows it after the view it follows in the list, also under an order stored before it, and it is kept as the stored choice', () => {
    const { ESSAI } = M.essai;
    const avec = M.registre.creerRegistre([...M.liste.VUES_PRODUIT, ESSAI]);
    const sans = M.registre.creerRegistre(M.liste.VUES_PRODUIT);
    const liste = M.registre.vuesListees(avec, ['gonio', 'wave'], ['lin']);
    const ids = M.liste.VUES_PRODUIT.map((v) => v.id);
    // The views after the goniometer in the list follow it, the test view last of them.
    const suite = ids.slice(ids.indexOf('gonio') + 1);
    expect(liste.map((v) => v.id)).toEqual(['gonio', ...suite, 'essai', 'wave', 'log', 'notes', 'osc']);
    expect(liste[suite.length + 1]).toEqual({ id: 'essai', cle: 'viz.l.essai', rang: suite.length + 1 });
    expect(M.registre.vuesListees(avec, null, null).map((v) => v.id)).toEqual([...M.liste.VUES_PRODUIT.map((v) => v.id), 'essai']);
    expect(chargerCfg({ viz: 'essai' }, ctxCharge(avec.connue)).cfg.viz).toBe('essai');
    expect(chargerCfg({ viz: 'essai' }, ctxCharge(sans.connue)).cfg.viz).toBe('wave');
  });

  it('checks the stored choice against the views the area declares at start-up', () => {
    const { cfg, declarerVues, reglerCfg } = M.reglages;
    const avec = M.registre.creerRegistre([...M.liste.VUES_PRODUIT, M.essai.ESSAI]);
    reglerCfg('viz', 'essai');
    declarerVues(avec.connue);
    expect(cfg.viz).toBe('essai');
    declarerVues(M.registre.creerRegistre(M.liste.VUES_PRODUIT).connue);
    expect(cfg.viz).toBe('wave');
  });
});

describe("a view's settings", () => {
  const declares: ReglageVue[] = [
    { cle: 'n', type: 'nombre', defaut: 0.5, min: 0, max: 1 },
    { cle: 'b', type: 'booleen', defaut: true },
    { cle: 'c', type: 'choix', defaut: 'a', choix: ['a', 'b'] },
    { cle: 'k', type: 'couleur', defaut: '#112233' },
  ];
  it.each([
    ['nothing stored: the defaults', undefined, { n: 0.5, b: true, c: 'a', k: '#112233' }],
    ['values of the declared types within bounds are kept', { n: 1, b: false, c: 'b', k: '#ABCDEF' }, { n: 1, b: false, c: 'b', k: '#ABCDEF' }],
    [
      'out of bounds, of another type, not listed, not a colour: the defaults',
      { n: 1.5, b: 'oui', c: 'z', k: 'rouge' },
      { n: 0.5, b: true, c: 'a', k: '#112233' },
    ],
    ['a number that is not finite, and keys not declared', { n: NaN, x: 3 }, { n: 0.5, b: true, c: 'a', k: '#112233' }],
  ])('%s', (_nom, brut, attendu) => {
    expect(M.contrat.reglagesValides(declares, brut)).toEqual(attendu);
  });
});

/** A hash of the bytes of a typed array. */
function fnv(o: ArrayBufferView): string {
  const b = new Uint8Array(o.buffer, o.byteOffset, o.byteLength);
  let h = 0x811c9dc5;
  for (let i = 0; i < b.length; i++) h = Math.imul(h ^ b[i]!, 0x01000193) >>> 0;
  return `${o.constructor.name}:${b.length}:${h.toString(16)}`;
}

/** Everything `x` holds, byte for byte: typed arrays by their bytes, canvases by their pixels and calls. */
function empreinte(x: unknown, vus = new Set<unknown>()): unknown {
  if (typeof x === 'function') return 'f';
  if (typeof x === 'number' && Number.isNaN(x)) return 'NaN';
  if (x === null || typeof x !== 'object') return x;
  if (vus.has(x)) return '↺';
  vus.add(x);
  if (ArrayBuffer.isView(x)) return fnv(x);
  if ('px' in x && 'appels' in x) {
    const t = x as ToileFactice;
    return { toile: `${t.width}x${t.height}`, px: fnv(t.px), appels: t.appels };
  }
  if (x instanceof Map) return [...x.entries()].map(([k, v]) => [k, empreinte(v, vus)]);
  if (Array.isArray(x)) return x.map((v) => empreinte(v, vus));
  return Object.fromEntries(
    Object.keys(x)
      .sort()
      .map((k) => [k, empreinte((x as Record<string, unknown>)[k], vus)]),
  );
}

describe('a view painted apart from the panel', () => {
  const PANNEAU: Surface = { w: 320, h: 120, dpr: 1, rulerH: 18, lanesH: 102 };

  /** The panel's view after a few frames: its state, its frame record, the music measures and its canvas. */
  function vivant(v: Vue) {
    const A = M.vignette.trameDemo();
    for (let i = 0; i < A.tdL.length; i++) A.tdL[i] = 0.4 * Math.sin(i / 7);
    const toile = toileFactice(PANNEAU.w, PANNEAU.h);
    const c = toile.getContext('2d');
    const a: ArgsVue<unknown> = {
      s: PANNEAU,
      col: M.etat.COL,
      A,
      mus: creerMusique(),
      etat: v.etat(),
      now: 0,
      pos: 0,
      joue: true,
      dec: ',',
      scene: false,
      choix: null,
      reglages: M.contrat.reglagesValides(v.reglages, undefined),
    };
    for (let i = 0; i < 6; i++) {
      const ai = { ...a, now: 1000 + 16 * i };
      v.fond?.(c, ai);
      v.pas?.(ai);
      v.zone?.(zoneVide(), ai);
      v.dessin(c, ai);
    }
    return { a, toile };
  }

  /** A module with a state of its own type: its steps, and the sizes it was drawn at. */
  const module = () =>
    M.module.vueModule<{ pas: number; tailles: string[] }>({
      id: 'm',
      etat: () => ({ pas: 0, tailles: [] }),
      init() {},
      pas: (S) => void S.pas++,
      dessin: (c, S, F) => {
        S.tailles.push(`${F.w}x${F.h}`);
        (c as CanvasRenderingContext2D).fillRect(0, 0, F.w, F.h);
      },
    });

  it.each([
    'log',
    'lin',
    'notes',
    'osc',
    'gonio',
    'sgram',
    'lufs',
    'ferro',
    'smoke',
    'pulsar',
    'horizon',
    'syn',
    'sable',
    'vitrail',
    'aurora',
    'bh',
    'murmur',
    'fentes',
    'vie',
    'harmono',
    'lucioles',
    'givre',
    'orbites',
    'essai',
    'm',
  ])("%s: a thumbnail and a drawing into a second canvas leave the panel's view as it was", (id) => {
    const v = [...M.liste.VUES_PRODUIT, M.essai.ESSAI, module()].find((x) => x.id === id)!;
    const { a, toile } = vivant(v);
    const avant = empreinte({ etat: a.etat, A: a.A, mus: a.mus, col: a.col, toile });
    const vignette = toileFactice(M.vignette.VIGNETTE.w, M.vignette.VIGNETTE.h);
    M.vignette.peindreVignette(vignette.getContext('2d'), v, M.vignette.VIGNETTE, a.col, M.vignette.trameDemo(), a.mus, ',');
    const autre = toileFactice(200, 90);
    M.vignette.peindreVignette(autre.getContext('2d'), v, { w: 200, h: 90, dpr: 2, rulerH: 36, lanesH: 54 }, a.col, M.vignette.trameDemo(), a.mus, '.');
    expect(empreinte({ etat: a.etat, A: a.A, mus: a.mus, col: a.col, toile })).toEqual(avant);
    // The thumbnail was drawn, into its own canvas.
    expect(vignette.appels).toBeGreaterThan(0);
  });
});

describe('the grid labels of a frequency axis', () => {
  it('keeps a label near either edge whole inside the canvas', async () => {
    const { reperesX } = await import('./outils.ts');
    const ecrits: { t: string; x: number }[] = [];
    const c = {
      fillRect() {},
      measureText: (t: string) => ({ width: 6 * t.length }),
      fillText: (t: string, x: number) => void ecrits.push({ t, x }),
    } as unknown as CanvasRenderingContext2D;
    const s = { w: 600, h: 90, dpr: 1, rulerH: 20, lanesH: 70 } as Surface;
    const col = { line: '#333', muted: '#999' } as unknown as Parameters<typeof reperesX>[2];
    // 22 kHz of a 22,050 Hz axis lies 1.4 px from the right edge; 0.1 kHz 2.7 px from the left.
    reperesX(c, s, col, [
      ['0.1k', 2.7],
      ['10k', 272],
      ['22k', (22000 / 22050) * 600],
    ]);
    for (const { t, x } of ecrits) {
      expect(x - 3 * t.length, t).toBeGreaterThanOrEqual(0);
      expect(x + 3 * t.length, t).toBeLessThanOrEqual(600);
    }
    expect(ecrits[1]!.x).toBe(272);
  });
});
