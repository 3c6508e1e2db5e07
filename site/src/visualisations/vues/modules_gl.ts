// What the WebGL modules share on the GL service's context: render targets made
// per context generation (a lost or replaced context drops them), the separable
// 5-tap Gaussian blur with linear taps and the 3 × 3 reduction of the halos, and the
// release of a module's targets when it leaves.

import { serviceGl, VS_PLEIN, type Emprunt, type Pret, type Programme, type SourcesProgramme } from '../gl/index.ts';

/** A texture with its framebuffer. */
export interface Cible {
  readonly tex: WebGLTexture;
  readonly fb: WebGLFramebuffer;
  readonly l: number;
  readonly h: number;
}

/** A module's targets on the context of one generation. */
export class CiblesGl {
  private gen = -1;
  private readonly cibles = new Map<string, Cible>();

  /** False (and the targets forgotten) when the context changed since they were made: they start empty again. */
  valides(p: Pret): boolean {
    if (p.generation === this.gen) return true;
    // The context that held them is gone: nothing to delete.
    this.cibles.clear();
    this.doubles.clear();
    this.gen = p.generation;
    return false;
  }

  /** Target `nom` at l × h (half-float when the context renders floats, else bytes), made or remade empty when its size differs. */
  prendre(p: Pret, nom: string, l: number, h: number, repete = false): Cible {
    this.valides(p);
    const lw = Math.max(1, Math.round(l));
    const lh = Math.max(1, Math.round(h));
    const c = this.cibles.get(nom);
    if (c && c.l === lw && c.h === lh) return c;
    const gl = p.gl;
    if (c) detruire(gl, c);
    const n = creerCible(gl, lw, lh, p.flottant, repete);
    this.cibles.set(nom, n);
    return n;
  }

  private readonly doubles = new Map<string, WebGLFramebuffer>();

  /** A framebuffer writing targets `a` and `b` together (two outputs), made once per pair. */
  double(p: Pret, nom: string, a: Cible, b: Cible): WebGLFramebuffer {
    this.valides(p);
    const cle = `${nom}|${a.l}x${a.h}`;
    let fb = this.doubles.get(cle);
    if (fb && this.cibles.get(`${nom}:a`) === a && this.cibles.get(`${nom}:b`) === b) return fb;
    const gl = p.gl;
    if (fb) gl.deleteFramebuffer(fb);
    fb = gl.createFramebuffer()!;
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, a.tex, 0);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT1, gl.TEXTURE_2D, b.tex, 0);
    gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1]);
    this.doubles.set(cle, fb);
    this.cibles.set(`${nom}:a`, a);
    this.cibles.set(`${nom}:b`, b);
    return fb;
  }

  /** Target `nom` as it is, when it exists on this generation. */
  get(p: Pret, nom: string): Cible | undefined {
    return this.valides(p) ? this.cibles.get(nom) : undefined;
  }

  /** Deletes target `nom` when it exists. */
  oublier(gl: WebGL2RenderingContext, nom: string): void {
    const c = this.cibles.get(nom);
    if (!c) return;
    detruire(gl, c);
    this.cibles.delete(nom);
  }

  /** Whether target `nom` exists on this generation. */
  a(p: Pret, nom: string): boolean {
    return this.valides(p) && this.cibles.has(nom);
  }

  /** Deletes every target (the context lent now is the one they were made on). */
  vider(gl: WebGL2RenderingContext): void {
    for (const [k, c] of this.cibles) if (!k.includes(':')) detruire(gl, c);
    for (const fb of this.doubles.values()) gl.deleteFramebuffer(fb);
    this.cibles.clear();
    this.doubles.clear();
  }

  get vide(): boolean {
    return this.cibles.size === 0;
  }
}

function creerCible(gl: WebGL2RenderingContext, l: number, h: number, flottant: boolean, repete: boolean): Cible {
  const tex = gl.createTexture()!;
  gl.bindTexture(gl.TEXTURE_2D, tex);
  gl.texStorage2D(gl.TEXTURE_2D, 1, flottant ? gl.RGBA16F : gl.RGBA8, l, h);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  const w = repete ? gl.REPEAT : gl.CLAMP_TO_EDGE;
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, w);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, w);
  const fb = gl.createFramebuffer()!;
  gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  return { tex, fb, l, h };
}

function detruire(gl: WebGL2RenderingContext, c: Cible): void {
  gl.deleteFramebuffer(c.fb);
  gl.deleteTexture(c.tex);
}

/** Draws into `c` (null: the borrow's picture) with program `prog`. */
export function vers(p: Pret, c: Cible | null, prog: Programme): WebGL2RenderingContext {
  const gl = p.gl;
  gl.bindFramebuffer(gl.FRAMEBUFFER, c ? c.fb : null);
  gl.viewport(0, 0, c ? c.l : p.largeur, c ? c.h : p.hauteur);
  gl.useProgram(prog.prog);
  return gl;
}

/** Binds texture `t` to unit `u` as sampler `nom` of `prog`. */
export function lierTexture(gl: WebGL2RenderingContext, prog: Programme, nom: string, u: number, t: WebGLTexture): void {
  gl.activeTexture(gl.TEXTURE0 + u);
  gl.bindTexture(gl.TEXTURE_2D, t);
  gl.uniform1i(prog.lieu(nom), u);
}

/** Clears target `c` to transparent black. */
export function effacer(gl: WebGL2RenderingContext, c: Cible): void {
  gl.bindFramebuffer(gl.FRAMEBUFFER, c.fb);
  gl.viewport(0, 0, c.l, c.h);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(gl.COLOR_BUFFER_BIT);
}

/** Multiplies target `c` by `k` (a pass that only blends). */
export function attenuer(p: Pret, c: Cible, k: number): void {
  const prog = p.programme(SRC_NOIR);
  if (!prog) return;
  const gl = vers(p, c, prog);
  gl.enable(gl.BLEND);
  gl.blendColor(0, 0, 0, k);
  gl.blendFunc(gl.ZERO, gl.CONSTANT_ALPHA);
  p.plein();
  gl.disable(gl.BLEND);
}

const SRC_NOIR: SourcesProgramme = {
  nom: 'modules.noir',
  vs: VS_PLEIN,
  fs: `#version 300 es
precision mediump float;
out vec4 o;
void main() { o = vec4(0.0); }`,
};

const SRC_REDUIT: SourcesProgramme = {
  nom: 'modules.reduit',
  vs: VS_PLEIN,
  fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D src;
uniform vec2 pas;
out vec4 o;
void main() {
  vec4 s = vec4(0.0);
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) s += texture(src, uv + vec2(float(i), float(j)) * pas);
  o = s / 9.0;
}`,
};

const SRC_FLOU: SourcesProgramme = {
  nom: 'modules.flou',
  vs: VS_PLEIN,
  fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D src;
uniform vec2 dir;
out vec4 o;
void main() {
  vec4 c = texture(src, uv) * 0.2270270270;
  c += (texture(src, uv + dir * 1.3846153846) + texture(src, uv - dir * 1.3846153846)) * 0.3162162162;
  c += (texture(src, uv + dir * 3.2307692308) + texture(src, uv - dir * 3.2307692308)) * 0.0702702703;
  o = c;
}`,
};

/**
 * The halo of `src` (a texture of sl × sh px): a 3 × 3 average with taps `ecart` source
 * pixels apart into `a`, then `tours` rounds of a horizontal and a vertical blur through
 * `b`. The halo is in `a`; false while the programs compile.
 */
export function halo(p: Pret, src: WebGLTexture, sl: number, sh: number, ecart: number, a: Cible, b: Cible, tours: number): boolean {
  const r = p.programme(SRC_REDUIT);
  const f = p.programme(SRC_FLOU);
  if (!r || !f) return false;
  let gl = vers(p, a, r);
  lierTexture(gl, r, 'src', 0, src);
  gl.uniform2f(r.lieu('pas'), ecart / sl, ecart / sh);
  p.plein();
  gl = vers(p, b, f);
  for (let i = 0; i < tours; i++) {
    vers(p, b, f);
    lierTexture(gl, f, 'src', 0, a.tex);
    gl.uniform2f(f.lieu('dir'), 1 / a.l, 0);
    p.plein();
    vers(p, a, f);
    lierTexture(gl, f, 'src', 0, b.tex);
    gl.uniform2f(f.lieu('dir'), 0, 1 / a.h);
    p.plein();
  }
  return true;
}

/** The programs of a module are ready (compiled in the background); null otherwise. */
export function programmes<K extends string>(p: Pret, s: Record<K, SourcesProgramme>): Record<K, Programme> | null {
  const r = {} as Record<K, Programme>;
  let ok = true;
  for (const k of Object.keys(s) as K[]) {
    const prog = p.programme(s[k]);
    if (!prog) ok = false;
    else r[k] = prog;
  }
  return ok && p.programme(SRC_REDUIT) && p.programme(SRC_FLOU) && p.programme(SRC_NOIR) ? r : null;
}

/** A module's borrow of the shared context and its targets. */
export interface GlModule {
  e: Emprunt;
  cibles: CiblesGl;
  /** The context was lost since the last drawing (the picture starts again from empty targets). */
  perdu: boolean;
}

export function emprunter(nom: string): GlModule {
  const g: GlModule = { e: null as unknown as Emprunt, cibles: new CiblesGl(), perdu: false };
  g.e = serviceGl.inscrire(nom, { perdu: () => (g.perdu = true) });
  return g;
}

/** Holds the context a moment after a module leaves, so that the next one finds it and its compiled programs. */
let garde: { e: Emprunt; minuteur: ReturnType<typeof setTimeout> } | null = null;
/** How long the context outlives the last module, ms. */
const GARDE_MS = 15000;

function garder(): void {
  if (garde) clearTimeout(garde.minuteur);
  const e = garde?.e ?? serviceGl.inscrire('modules');
  garde = {
    e,
    minuteur: setTimeout(() => {
      garde = null;
      e.rendre();
    }, GARDE_MS),
  };
}

/** The module leaves: its targets are deleted on the context they were made on, then the borrow ends. */
export function rendreGl(g: GlModule | null): void {
  if (!g) return;
  garder();
  if (!g.cibles.vide && typeof document !== 'undefined') {
    const c = document.createElement('canvas').getContext('2d');
    if (c) g.e.peindre(c, 0, 0, 1, 1, (p) => (g.cibles.valides(p) ? g.cibles.vider(p.gl) : undefined), { echelle: 1 });
  }
  g.e.rendre();
}

/** A hex colour to linear-ish 0..1 components for a shader. */
export function vec3(rgb: readonly number[]): [number, number, number] {
  return [rgb[0]! / 255, rgb[1]! / 255, rgb[2]! / 255];
}

declare global {
  /** Under automation only: the live state of each module by id, for the window tests. */
  var __ulmaModules: Record<string, unknown> | undefined;
}

/** Under automation, makes state `S` of module `id` readable by the window tests. */
export function exposerEssai(id: string, S: object): void {
  if (globalThis.navigator?.webdriver === true) (globalThis.__ulmaModules ??= {})[id] = S;
}

/** The picture of a paused module, kept so that a paused panel shows exactly the same frame. */
export interface Gel {
  toile: HTMLCanvasElement | null;
  cle: string;
}

export const creerGel = (): Gel => ({ toile: null, cle: '' });

/**
 * Paused: draws the kept picture when it was kept under `cle` (size, colours and whatever
 * the module changes while paused), and says so; the module then draws nothing else. A
 * paused module never borrows the context again, so no new quality level changes the frame.
 */
export function dessinerGel(c: CanvasRenderingContext2D, g: Gel, cle: string, F: { playing: boolean; w: number; h: number }): boolean {
  if (F.playing || !g.toile || g.cle !== cle || g.toile.width !== F.w || g.toile.height !== F.h) return false;
  c.drawImage(g.toile, 0, 0);
  return true;
}

/** Paused: keeps the picture just drawn (the panel's first F.w × F.h pixels) under `cle`. */
export function garderGel(c: CanvasRenderingContext2D, g: Gel, cle: string, F: { playing: boolean; w: number; h: number }): void {
  if (F.playing) {
    g.cle = '';
    return;
  }
  if (typeof document === 'undefined' || !c.canvas) return;
  if (!g.toile || g.toile.width !== F.w || g.toile.height !== F.h) g.toile = Object.assign(document.createElement('canvas'), { width: F.w, height: F.h });
  const x = g.toile.getContext('2d');
  if (!x) return;
  x.clearRect(0, 0, F.w, F.h);
  x.drawImage(c.canvas, 0, 0, F.w, F.h, 0, 0, F.w, F.h);
  g.cle = cle;
}

const GELS = new WeakMap<object, Gel & { version: number }>();

function gelDe(S: object): Gel & { version: number } {
  let g = GELS.get(S);
  if (!g) GELS.set(S, (g = { ...creerGel(), version: 0 }));
  return g;
}

/** The module's state changed while paused (an action): the kept picture is stale. */
export function changer(S: object): void {
  gelDe(S).version++;
}

/** A module's `dessin` that shows the kept picture while paused, and keeps it on the first paused frame. */
export function avecGel<
  S extends object,
  F extends { playing: boolean; w: number; h: number; col: { bg: string; a: string; b: string; notes: string[]; dark: boolean } },
>(dessin: (c: unknown, S: S, F: F) => void): (c: unknown, S: S, F: F) => void {
  return (cv, S, F) => {
    const c = cv as CanvasRenderingContext2D;
    const g = gelDe(S);
    const cle = `${F.w}x${F.h}|${F.col.bg}|${F.col.a}|${F.col.b}|${F.col.dark}|${F.col.notes.join('')}|${g.version}`;
    if (dessinerGel(c, g, cle, F)) return;
    dessin(cv, S, F);
    garderGel(c, g, cle, F);
  };
}
