import { describe, expect, it } from 'vitest';
import { TYPES_MATIERES } from '../commun/calques_matieres.ts';
import { cvLayer, cvNewF, CV_N, PLAFONDS, type Calque, type CvF, type EtatCalque } from '../commun/index.ts';
import type { Ctx2D, RenduCalque, Toile } from './contrat.ts';
import { dessinCalque } from './liste.ts';
import type { Essaim } from './outils_matieres.ts';

/** An argument as written down: numbers rounded, pictures by the sum of their pixels. */
function montrer(a: unknown): string {
  if (typeof a === 'number') return a.toFixed(1);
  if (typeof a === 'string') return a;
  const d = (a as { data?: unknown } | null)?.data;
  if (d instanceof Uint8ClampedArray) return `image:${d.reduce((x, y) => x + y, 0)}`;
  return '·';
}

/** A 2D context that draws nothing and writes down every call and every property set. */
function faux(w = 320, h = 180, appels: string[] = []): { ctx: Ctx2D; appels: string[]; dessins: () => number } {
  const DESSINS = new Set(['fill', 'stroke', 'fillRect', 'strokeRect', 'fillText', 'strokeText', 'drawImage', 'putImageData']);
  const degrade = { addColorStop() {} };
  const propres: Record<string, unknown> = {
    canvas: { width: w, height: h },
    font: '10px sans-serif',
    createLinearGradient: () => degrade,
    createRadialGradient: () => degrade,
    createImageData: (iw: number, ih: number) => ({ width: iw, height: ih, data: new Uint8ClampedArray(iw * ih * 4) }),
    // The "painted" picture read back: opaque in the middle third.
    getImageData: (_x: number, _y: number, iw: number, ih: number) => {
      const data = new Uint8ClampedArray(iw * ih * 4);
      for (let y = Math.floor(ih / 3); y < (2 * ih) / 3; y++) for (let x = Math.floor(iw / 3); x < (2 * iw) / 3; x++) data[(y * iw + x) * 4 + 3] = 255;
      return { width: iw, height: ih, data };
    },
    measureText: (t: string) => ({ width: 7 * t.length }),
  };
  const ctx = new Proxy(propres, {
    get(cible, cle: string) {
      if (cle in cible) return cible[cle];
      return (...args: unknown[]) => {
        appels.push(`${cle}(${args.map(montrer).join(',')})`);
      };
    },
    set(cible, cle: string, v) {
      cible[cle] = v;
      appels.push(`${cle}=${typeof v === 'number' ? v.toFixed(2) : String(v)}`);
      return true;
    },
  }) as unknown as Ctx2D;
  return { ctx, appels, dessins: () => appels.filter((a) => DESSINS.has(a.slice(0, a.indexOf('(')))).length };
}

/** The calls of the work canvases, reset with each frame. */
let travail: string[] = [];

function rendu(): RenduCalque {
  const toiles = new Map<string, Toile>();
  return {
    dessous: { width: 320, height: 180, getContext: () => faux().ctx } as unknown as Toile,
    vignette: false,
    flou(ctx, src, px) {
      ctx.drawImage(src as CanvasImageSource, 0, 0);
      ctx.globalAlpha = px > 0 ? 1 : 0.99;
    },
    teinte(ctx, src) {
      ctx.drawImage(src as CanvasImageSource, 0, 0);
    },
    toile(nom, w, h) {
      let t = toiles.get(nom);
      if (!t || t.width !== w || t.height !== h) {
        const f = faux(w, h, { push: (...v: string[]) => travail.push(...v) } as unknown as string[]);
        t = { width: w, height: h, getContext: () => f.ctx } as unknown as Toile;
        toiles.set(nom, t);
      }
      return t;
    },
  };
}

/** Demonstration-like features at time t: a sloping spectrum with a kick every 0.47 s, a moving level and note. */
function traits(F: CvF, t: number): CvF {
  const dernier = Math.floor(t / 0.47) * 0.47;
  F.dt = t - F.t;
  F.t = t;
  F.lastKick = F.lastSnare = F.lastHat = F.lastAtt = dernier;
  F.kick = F.snare = F.hat = F.att = Math.exp(-7 * ((t - dernier) / 0.47));
  for (let i = 0; i < CV_N; i++)
    F.spec[i] = Math.min(1, Math.max(0, 0.55 - (0.25 * i) / CV_N + 0.25 * Math.sin(i * 0.3 + t * 2) + 0.4 * F.kick * Math.max(0, 1 - i / 20)));
  for (const k of Object.keys(F.lv)) F.lv[k] = 0.45 + 0.3 * Math.sin(t * 1.7) + 0.2 * F.kick;
  F.notePc = Math.floor(t / 0.8) % 12;
  F.per = 0.508;
  F.bc = t / 0.508;
  return F;
}

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
/** What some types need to draw anything: a drawing, an image (decoded here by hand), a text. */
const FIXTURES: Record<string, Record<string, unknown>> = {
  draw: {
    strokes: [
      [-0.3, -0.2, -0.1, 0.1, 0.1, -0.1, 0.3, 0.2],
      [0, 0, 0.2, 0.2, 0.3, 0],
    ],
  },
  image: { img: PNG },
  ptext: { text: 'Ulma' },
  text: { src: 'words', text: 'un/deux/trois' },
};
const etatDe = (type: string): EtatCalque => (type === 'image' ? { _image: { url: PNG, img: { width: 64, height: 32 }, ok: true } } : {});

/** Draws a layer frame after frame at 60 per second from `t0` to `t1`; the calls of the last frame. */
function suite(L: Calque, S: EtatCalque, F: CvF, R: RenduCalque, t0: number, t1: number): ReturnType<typeof faux> {
  const d = dessinCalque(L.type)!;
  let f = faux();
  for (let t = t0; t <= t1 + 1e-9; t += 1 / 30) {
    f = faux();
    travail = [];
    d.draw(f.ctx, 320, 180, L, traits(F, t), S, 1, R);
    f.appels.push(...travail);
  }
  return f;
}

const IDS = Object.keys(TYPES_MATIERES);

describe('the drawing of the texture, own and composing layer types', () => {
  it.each(IDS)('%s draws something, and something else a second later', (type) => {
    const L = cvLayer(type, { id: 'l1', ...FIXTURES[type] });
    const S = etatDe(type);
    const F = cvNewF();
    const R = rendu();
    const a = suite(L, S, F, R, 0, 2);
    expect(a.dessins(), a.appels.slice(0, 20).join(' ')).toBeGreaterThan(0);
    if (type === 'clone') return; // a copy of what lies below: it changes with what lies below
    const b = suite(L, S, F, R, 2 + 1 / 30, 3);
    expect(b.dessins()).toBeGreaterThan(0);
    expect(b.appels.join('\n')).not.toBe(a.appels.join('\n'));
  });

  it.each(IDS)('%s has an icon', (type) => {
    const f = faux(32, 32);
    dessinCalque(type)!.ico(f.ctx, 32, '#ffffff');
    expect(f.dessins()).toBeGreaterThan(0);
  });

  it('the copy of what lies below is drawn blurred, or as it is without blur, and nothing without anything below', () => {
    const d = dessinCalque('clone')!;
    const F = cvNewF();
    for (const [blur, attendu] of [
      [2, 'globalAlpha=1.00'],
      [0, 'drawImage(·,0.0,0.0,320.0,180.0)'],
    ] as const) {
      const f = faux();
      d.draw(f.ctx, 320, 180, cvLayer('clone', { id: 'l1', blur }), F, {}, 1, rendu());
      expect(f.appels).toContain(attendu);
    }
    const f = faux();
    d.draw(f.ctx, 320, 180, cvLayer('clone', { id: 'l1' }), F, {}, 1, { ...rendu(), dessous: null });
    expect(f.dessins()).toBe(0);
  });

  it('a text layer in words mode shows the next word at each hit', () => {
    const L = cvLayer('text', { id: 'l1', src: 'words', text: 'un/deux/trois', upper: false, spacing: 0 });
    const S: EtatCalque = {};
    const F = cvNewF();
    const mots: string[] = [];
    const R = rendu();
    for (const t of [0.2, 0.3, 0.5, 0.6, 1.0]) {
      F.t = t;
      F.lastKick = t === 0.5 || t === 1.0 ? t - 0.01 : -1e9;
      const f = faux();
      travail = [];
      dessinCalque('text')!.draw(f.ctx, 320, 180, L, F, S, 1, R);
      const lettres = travail.filter((a) => a.startsWith('fillText(')).map((a) => a.split(',')[0]!.slice(9));
      if (lettres.length) mots.push(lettres.join(''));
      expect(f.dessins()).toBe(1);
    }
    // The text is written again only when it changes.
    expect(mots).toEqual(['un', 'deux', 'trois']);
  });

  it('a text layer writes its source’s texts in the language the renderer translates labels to', () => {
    const EN: Record<string, string> = { '{n} mineur': '{n} minor', La: 'A', 'Titre du morceau': 'Track title' };
    const R = { ...rendu(), tl: (s: string) => EN[s] ?? s };
    const ecrit = (src: string, key: string): string => {
      const F = cvNewF();
      F.key = key;
      travail = [];
      dessinCalque('text')!.draw(faux().ctx, 320, 180, cvLayer('text', { id: 'l1', src }), F, {}, 1, R);
      return travail
        .filter((a) => a.startsWith('fillText('))
        .map((a) => a.split(',')[0]!.slice(9))
        .join('');
    };
    expect(ecrit('key', '21')).toBe('A MINOR');
    expect(ecrit('title', '')).toBe('TRACK TITLE');
  });

  it.each(['particles', 'smoke', 'confetti', 'fire'] as const)('%s keeps at most its cap of particles', (type) => {
    const L = cvLayer(type, { id: 'l1', rate: 5, burst: 500, n: 400, puff: 100, life: 20, h: 3 });
    const S: EtatCalque = {};
    const F = cvNewF();
    const R = rendu();
    let plus = 0;
    for (let i = 0; i < 400; i++) {
      const t = i * 0.05;
      traits(F, t);
      F.lastKick = t;
      F.lv['all'] = 2;
      dessinCalque(type)!.draw(faux().ctx, 320, 180, L, F, S, 1, R);
      plus = Math.max(plus, (S['p'] as Essaim).n);
    }
    expect((S['p'] as Essaim).cap).toBe(PLAFONDS[type]);
    expect(plus).toBeLessThanOrEqual(PLAFONDS[type]);
    // Far more are asked for than the cap: the swarm comes near it.
    expect(plus).toBeGreaterThan(PLAFONDS[type] * 0.5);
  });
});
