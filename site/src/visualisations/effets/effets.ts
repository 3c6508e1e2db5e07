// What a canvas filter would do (the web view's `ctx.filter` does nothing): blur, hue
// rotation, brightness, contrast and saturation of a 2D canvas, as passes through the
// shared GL context, or on the canvas's pixels when there is no context. Both follow
// the same steps (see commun/effets.ts) and give the same pixels within rounding.

import { serviceGl, VS_PLEIN, type Emprunt, type Pret, type SourcesProgramme } from '../gl/service.ts';
import { appliquerImage, domaine, margeFlou, matriceCouleur, noyau, paires, RAYON_MAX, sigmaFlou, type Effets } from './commun/effets.ts';

/** Pairs of taps of the widest kernel. */
const PAIRES_MAX = Math.ceil(RAYON_MAX / 2);

/** How the effects were drawn. */
export type VoieEffets = 'gl' | 'image';

/** A 2D canvas the effects read. */
export type ToileSource = HTMLCanvasElement | OffscreenCanvas;

const ENTETE = `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2D;
uniform sampler2D s;
out vec4 c;
`;

/** The source placed at (decalage) in the transparent work plane. */
const PLACER: SourcesProgramme = {
  nom: 'effets.placer',
  vs: VS_PLEIN,
  fs: `${ENTETE}uniform ivec2 decalage;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) - decalage;
  ivec2 t = textureSize(s, 0);
  c = (p.x >= 0 && p.y >= 0 && p.x < t.x && p.y < t.y) ? texelFetch(s, p, 0) : vec4(0.0);
}`,
};

/** The first halving read from the source itself: the placing and the 2 × 2 mean in one pass. */
const PLACER_REDUIRE: SourcesProgramme = {
  nom: 'effets.placerReduire',
  vs: VS_PLEIN,
  fs: `${ENTETE}uniform ivec2 decalage;
void main() {
  ivec2 q = ivec2(gl_FragCoord.xy) * 2 - decalage;
  ivec2 t = textureSize(s, 0);
  vec4 v = vec4(0.0);
  for (int i = 0; i < 4; i++) {
    ivec2 p = q + ivec2(i & 1, i >> 1);
    if (p.x >= 0 && p.y >= 0 && p.x < t.x && p.y < t.y) v += texelFetch(s, p, 0);
  }
  c = 0.25 * v;
}`,
};

/** Each pixel the mean of a 2 × 2 block of the image twice its size: one bilinear read at the block's centre. */
const REDUIRE: SourcesProgramme = {
  nom: 'effets.reduire',
  vs: VS_PLEIN,
  fs: `${ENTETE}void main() {
  c = texture(s, gl_FragCoord.xy * 2.0 / vec2(textureSize(s, 0)));
}`,
};

/**
 * One direction of the separable Gaussian, its taps read by pairs (bilinear reads between
 * two texels). The work plane's transparent border holds the kernel's reach, so reads held
 * at its edge read transparency.
 */
const FLOU: SourcesProgramme = {
  nom: 'effets.flou',
  vs: VS_PLEIN,
  fs: `${ENTETE}uniform vec2 dir;
uniform int n;
uniform float poids[${PAIRES_MAX + 1}];
uniform float decalages[${PAIRES_MAX + 1}];
void main() {
  vec2 t = 1.0 / vec2(textureSize(s, 0));
  vec2 p = gl_FragCoord.xy;
  vec4 v = poids[0] * texture(s, p * t);
  for (int i = 1; i <= ${PAIRES_MAX}; i++) {
    if (i > n) break;
    vec2 d = dir * decalages[i];
    v += poids[i] * (texture(s, (p + d) * t) + texture(s, (p - d) * t));
  }
  c = v;
}`,
};

/**
 * The last pass, into the drawing buffer (upside down: its first row is the bottom):
 * the work plane read back at full size (bilinearly from a reduced one), the colour map
 * on straight colour, premultiplied again.
 */
const FINIR: SourcesProgramme = {
  nom: 'effets.finir',
  vs: VS_PLEIN,
  fs: `${ENTETE}uniform float f;
uniform int bord;
uniform int hauteur;
uniform bool couleur;
uniform mat3 m;
uniform vec3 o;
void main() {
  ivec2 q = ivec2(gl_FragCoord.xy);
  ivec2 p = ivec2(q.x, hauteur - 1 - q.y) + bord;
  vec4 v = f > 1.0 ? texture(s, (vec2(p) + 0.5) / f / vec2(textureSize(s, 0))) : texelFetch(s, p, 0);
  float a = clamp(v.a, 0.0, 1.0);
  if (a <= 0.0) {
    c = vec4(0.0);
    return;
  }
  vec3 rgb = clamp(v.rgb / a, 0.0, 1.0);
  if (couleur) rgb = clamp(m * rgb + o, 0.0, 1.0);
  c = vec4(rgb * a, a);
}`,
};

interface Cible {
  readonly tex: WebGLTexture;
  readonly fb: WebGLFramebuffer;
  readonly l: number;
  readonly h: number;
}

/** Work images kept between calls (same sizes frame after frame), most recent last; one call uses at most 9 (the widest blur halves 7 times). */
const CIBLES_MAX = 12;

class PasseEffets {
  private emprunt: Emprunt | null = null;
  private generation = -1;
  private source: WebGLTexture | null = null;
  private readonly cibles = new Map<string, Cible>();
  private readonly poids = new Float32Array(PAIRES_MAX + 1);
  private readonly decalages = new Float32Array(PAIRES_MAX + 1);
  private readonly mat = new Float32Array(9);

  private pret(): Emprunt {
    return (this.emprunt ??= serviceGl.inscrire('effets', { perdu: () => this.oublier() }));
  }

  /** Resources of a lost context are gone: forget them, make them again. */
  private oublier(): void {
    this.source = null;
    this.cibles.clear();
  }

  private cible(p: Pret, l: number, h: number, cle: string): Cible {
    const gl = p.gl;
    const k = `${cle}:${l}x${h}`;
    const c = this.cibles.get(k);
    if (c) {
      this.cibles.delete(k);
      this.cibles.set(k, c);
      return c;
    }
    if (this.cibles.size >= CIBLES_MAX) {
      const [vieille, v] = this.cibles.entries().next().value!;
      gl.deleteTexture(v.tex);
      gl.deleteFramebuffer(v.fb);
      this.cibles.delete(vieille);
    }
    const tex = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, tex);
    // 8 bits: software GL samples them several times faster than half floats (its fixed-point
    // path), and the rounding it adds stays within one or two levels over the few passes.
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, l, h);
    for (const [n, v] of [
      [gl.TEXTURE_MIN_FILTER, gl.LINEAR],
      [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
      [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
    ] as const)
      gl.texParameteri(gl.TEXTURE_2D, n, v);
    const fb = gl.createFramebuffer()!;
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    const nouvelle = { tex, fb, l, h };
    this.cibles.set(k, nouvelle);
    return nouvelle;
  }

  /** A work image of that size other than the one a pass reads (never read and write the same). */
  private autre(p: Pret, l: number, h: number, lu: WebGLTexture): Cible {
    const a = this.cible(p, l, h, 'a');
    return a.tex === lu ? this.cible(p, l, h, 'b') : a;
  }

  /** One pass from `s` into `vers` (null: the drawing buffer, `l` × `h`). */
  private passe(p: Pret, prog: WebGLProgram, s: WebGLTexture, vers: Cible | null, l: number, h: number): void {
    const gl = p.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, vers?.fb ?? null);
    gl.viewport(0, 0, l, h);
    gl.useProgram(prog);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, s);
    p.plein();
  }

  /**
   * Draws `source` through the effects into `cible` at (dx, dy) − marge, `l` × `h` being
   * the source's size plus the margin on each side. False when the context cannot.
   */
  dessiner(cible: CanvasRenderingContext2D, source: ToileSource, e: Effets, marge: number, dx: number, dy: number): boolean {
    const sl = source.width;
    const sh = source.height;
    const l = sl + 2 * marge;
    const h = sh + 2 * marge;
    return this.pret().peindre(
      cible,
      dx - marge,
      dy - marge,
      l,
      h,
      (p) => {
        const gl = p.gl;
        const progs = [PLACER, PLACER_REDUIRE, REDUIRE, FLOU, FINIR].map((s) => p.programme(s, true));
        const [placer, placerReduire, reduire, flou, finir] = progs;
        if (!placer || !placerReduire || !reduire || !flou || !finir) throw new Error('effets: programmes');
        if (this.generation !== p.generation) {
          this.oublier();
          this.generation = p.generation;
        }
        if (Math.max(sl, sh) > p.tailleMax || p.largeur !== l || p.hauteur !== h) throw new Error(`effets: ${sl} × ${sh} over the device's ${p.tailleMax}`);
        // The canvas as it is stored, premultiplied, its first row the image's top.
        this.source ??= gl.createTexture();
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, this.source);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        let lu: WebGLTexture = this.source!;
        const sigma = sigmaFlou(e);
        let f = 1;
        let bord = 0;
        if (sigma > 0) {
          const D = domaine(sigma, l, h);
          if (Math.max(sl, sh, D.l, D.h) > p.tailleMax) throw new Error(`effets: ${D.l} × ${D.h} over the device's ${p.tailleMax}`);
          f = 2 ** D.k;
          bord = D.bord;
          let L = D.l;
          let H = D.h;
          // Placed in the work plane, halved at once when it is to be halved.
          const premier = D.k ? placerReduire : placer;
          if (D.k) {
            L >>= 1;
            H >>= 1;
          }
          let c = this.cible(p, L, H, 'a');
          gl.useProgram(premier.prog);
          gl.uniform1i(premier.lieu('s'), 0);
          gl.uniform2i(premier.lieu('decalage'), marge + bord, marge + bord);
          this.passe(p, premier.prog, lu, c, L, H);
          lu = c.tex;
          for (let i = 1; i < D.k; i++) {
            L >>= 1;
            H >>= 1;
            c = this.autre(p, L, H, lu);
            gl.useProgram(reduire.prog);
            gl.uniform1i(reduire.lieu('s'), 0);
            this.passe(p, reduire.prog, lu, c, L, H);
            lu = c.tex;
          }
          const pp = paires(noyau(D.sigmaReduit));
          this.poids.fill(0);
          this.poids.set(pp.poids);
          this.decalages.fill(0);
          this.decalages.set(pp.decalages);
          gl.useProgram(flou.prog);
          gl.uniform1i(flou.lieu('s'), 0);
          gl.uniform1i(flou.lieu('n'), pp.poids.length - 1);
          gl.uniform1fv(flou.lieu('poids'), this.poids);
          gl.uniform1fv(flou.lieu('decalages'), this.decalages);
          for (const dir of [
            [1, 0],
            [0, 1],
          ] as const) {
            c = this.autre(p, L, H, lu);
            gl.useProgram(flou.prog);
            gl.uniform2f(flou.lieu('dir'), dir[0], dir[1]);
            this.passe(p, flou.prog, lu, c, L, H);
            lu = c.tex;
          }
        }
        const m = matriceCouleur(e);
        gl.useProgram(finir.prog);
        gl.uniform1i(finir.lieu('s'), 0);
        gl.uniform1f(finir.lieu('f'), f);
        gl.uniform1i(finir.lieu('bord'), bord);
        gl.uniform1i(finir.lieu('hauteur'), h);
        gl.uniform1i(finir.lieu('couleur'), m ? 1 : 0);
        if (m) {
          // Column-major for GLSL.
          for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) this.mat[j * 3 + i] = m[4 * i + j]!;
          gl.uniformMatrix3fv(finir.lieu('m'), false, this.mat);
          gl.uniform3f(finir.lieu('o'), m[3]!, m[7]!, m[11]!);
        }
        this.passe(p, finir.prog, lu, null, l, h);
      },
      { echelle: 1 },
    );
  }
}

const PASSE = new PasseEffets();

/** A canvas of pixels kept for the path without GL. */
let brouillon: HTMLCanvasElement | null = null;

function contexte2d(t: ToileSource): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null {
  return t.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
}

/** Errors of the GL pass already logged (logged once, the next frames fall back silently). */
const signales = new Set<string>();

/** Tries the GL pass; an error in it (a program that failed, a size over the device's) leaves the pixels path to run. */
function parGl(cible: CanvasRenderingContext2D, source: ToileSource, e: Effets, marge: number, dx: number, dy: number): boolean {
  try {
    return PASSE.dessiner(cible, source, e, marge, dx, dy);
  } catch (err) {
    const texte = String(err);
    if (!signales.has(texte)) {
      signales.add(texte);
      console.error(err);
    }
    return false;
  }
}

/** Applies the effects to a 2D canvas in place (its whole area). A blur there fades into transparency at the edges. */
export function appliquerEffets(toile: HTMLCanvasElement, e: Effets): VoieEffets {
  const c = toile.getContext('2d');
  if (!c || !toile.width || !toile.height) return 'image';
  if (!matriceCouleur(e) && !sigmaFlou(e)) return 'image';
  c.save();
  try {
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'copy';
    if (parGl(c, toile, e, 0, 0, 0)) return 'gl';
  } finally {
    c.restore();
  }
  const d = c.getImageData(0, 0, toile.width, toile.height);
  appliquerImage(d.data, d.width, d.height, e);
  c.putImageData(d, 0, 0);
  return 'image';
}

/**
 * Draws a 2D canvas into `cible` at (dx, dy) through the effects, as `drawImage` under a
 * canvas filter would: under the target's transform, alpha and composite operation, a
 * blur spreading `margeFlou(e)` px around the source.
 */
export function dessinerAvecEffets(cible: CanvasRenderingContext2D, source: ToileSource, e: Effets, dx = 0, dy = 0): VoieEffets {
  const marge = margeFlou(e);
  if (!source.width || !source.height) return 'image';
  if (!matriceCouleur(e) && !marge) {
    cible.drawImage(source, dx, dy);
    return 'image';
  }
  if (parGl(cible, source, e, marge, dx, dy)) return 'gl';
  const s = contexte2d(source);
  if (!s) return 'image';
  const l = source.width + 2 * marge;
  const h = source.height + 2 * marge;
  brouillon ??= document.createElement('canvas');
  if (brouillon.width < l) brouillon.width = l;
  if (brouillon.height < h) brouillon.height = h;
  const b = brouillon.getContext('2d')!;
  const d = b.createImageData(l, h);
  const lus = s.getImageData(0, 0, source.width, source.height).data;
  for (let y = 0; y < source.height; y++) d.data.set(lus.subarray(y * source.width * 4, (y + 1) * source.width * 4), ((y + marge) * l + marge) * 4);
  appliquerImage(d.data, l, h, e);
  b.putImageData(d, 0, 0);
  cible.drawImage(brouillon, 0, 0, l, h, dx - marge, dy - marge, l, h);
  return 'image';
}
