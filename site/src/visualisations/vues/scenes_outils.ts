// What the 2D scenes share: a frame record of their own over the host's (the
// detectors' private state and the track dynamics stay in the scene's state, so a
// thumbnail or a lent canvas never moves the panel's), the reactivity steps, glow
// sprites cached by colour, and work canvases of a given size.

import { creerReactivite, feel, hitsHM, mixRgb, type Reactivite, type Trame } from '../commun/index.ts';
import type { ArgsVue } from './contrat.ts';

/** A scene's sound state: its frame record over the host's, and its reactivity. */
export interface Ecoute {
  /** The host's record it was made over. */
  src: Trame | null;
  /** The record the scene reads and its detectors write (`np`, `dTop`, `e`…): its own. */
  T: Trame | null;
  P: Reactivite;
  /** A frame was felt since the state was made. */
  senti: boolean;
}

export const ecouteNeuve = (): Ecoute => ({ src: null, T: null, P: creerReactivite(), senti: false });

/** The scene's own view of frame `A`: samples and spectrum read through, everything it writes kept apart. */
export function trameDe(e: Ecoute, A: Trame): Trame {
  if (e.src !== A || !e.T) {
    const T = Object.create(A) as Trame;
    T.np = new Map();
    T.dTop = NaN;
    T.eAvg = NaN;
    T.ePk = 0;
    T.e = 0;
    e.T = T;
    e.src = A;
  }
  return e.T;
}

/** `feel` then `hitsHM` on the scene's record; false (nothing felt) before any sound. */
export function sentir(e: Ecoute, a: ArgsVue<unknown>): boolean {
  const T = trameDe(e, a.A);
  if (!a.A.live) return false;
  feel(T, e.P, a.now, a.mus.lu);
  hitsHM(T, e.P, a.now);
  e.senti = true;
  return true;
}

/** A canvas of w × h (rounded, at least 1): `t` when it has that size already. */
export function toile(t: HTMLCanvasElement | null, w: number, h: number): HTMLCanvasElement {
  const lw = Math.max(1, Math.round(w));
  const lh = Math.max(1, Math.round(h));
  if (t && t.width === lw && t.height === lh) return t;
  return Object.assign(document.createElement('canvas'), { width: lw, height: lh });
}

/** Sprites by key, made once: `faire` paints one on a fresh canvas of `taille` px. */
export class Sprites {
  private readonly m = new Map<string, HTMLCanvasElement>();
  obtenir(cle: string, taille: number, faire: (c: CanvasRenderingContext2D, t: number) => void): HTMLCanvasElement {
    let s = this.m.get(cle);
    if (!s) {
      if (this.m.size > 256) this.m.clear();
      s = Object.assign(document.createElement('canvas'), { width: taille, height: taille });
      const c = s.getContext('2d');
      if (c) faire(c, taille);
      this.m.set(cle, s);
    }
    return s;
  }
}

/** `hex` (#rrggbb) as "r,g,b" for rgba(). */
export function rgbDe(hex: string): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) return '128,128,128';
  return `${parseInt(m[1]!, 16)},${parseInt(m[2]!, 16)},${parseInt(m[3]!, 16)}`;
}

/** A radial sprite: colour stops [offset, css colour] from the centre to the edge. */
export function radial(arrets: readonly [number, string][]): (c: CanvasRenderingContext2D, t: number) => void {
  return (c, t) => {
    const g = c.createRadialGradient(t / 2, t / 2, 0, t / 2, t / 2, t / 2);
    for (const [o, col] of arrets) g.addColorStop(o, col);
    c.fillStyle = g;
    c.fillRect(0, 0, t, t);
  };
}

/** The glow sprite of a colour: white at the centre, the colour at 85 % at 0.18, 22 % at 0.5, transparent at the edge (64 px). */
export function lueur(sp: Sprites, hex: string): HTMLCanvasElement {
  const r = rgbDe(hex);
  return sp.obtenir(
    `l${hex}`,
    64,
    radial([
      [0, 'rgba(255,255,255,1)'],
      [0.18, `rgba(${r},0.85)`],
      [0.5, `rgba(${r},0.22)`],
      [1, `rgba(${r},0)`],
    ]),
  );
}

/** Draws sprite `sp` centred on (x, y) with radius r at opacity a (the context's alpha is set and left). */
export function poser(c: CanvasRenderingContext2D, sp: HTMLCanvasElement, x: number, y: number, r: number, a: number): void {
  if (r <= 0 || a <= 0.003) return;
  c.globalAlpha = Math.min(1, a);
  c.drawImage(sp, x - r, y - r, 2 * r, 2 * r);
}

/** A dark theme: the background's luminance under one half. */
export function sombre(bg: string): boolean {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(bg);
  if (!m) return true;
  const v = 0.2126 * parseInt(m[1]!, 16) + 0.7152 * parseInt(m[2]!, 16) + 0.0722 * parseInt(m[3]!, 16);
  return v < 128;
}

/** A scene's own colour: the user's choice for it, else its default. */
export const propreOu = (a: ArgsVue<unknown>, id: string, defaut: string): string => a.choix?.cust[id] ?? defaut;

export { mixRgb };

/**
 * A work image at 1/`f` of the surface's size, cleared to `fond` (none: transparent), for the
 * soft parts of a scene (lights, halos, haze): painting gradients there and laying the image
 * scaled up costs a fraction of painting them over the whole panel.
 */
export function reduite(t: HTMLCanvasElement | null, w: number, H: number, f: number, fond: string | null): HTMLCanvasElement {
  const r = toile(t, Math.ceil(w / f), Math.ceil(H / f));
  const c = r.getContext('2d');
  if (c) {
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
    if (fond) {
      c.fillStyle = fond;
      c.fillRect(0, 0, r.width, r.height);
    } else c.clearRect(0, 0, r.width, r.height);
    c.setTransform(r.width / w, 0, 0, r.height / H, 0, 0);
  }
  return r;
}
