// The one WebGL2 context of the page, lent to whoever draws with it (the web view
// keeps at most 16 contexts and loses the oldest). A borrower draws into it at its
// quality level's render size; the result is copied at once into the borrower's 2D
// canvas, so that one context serves the panel, thumbnails, previews and exports in
// the same frame, and every result is a 2D canvas like any other view's.
//
// The context is made at the first borrow (an idle page holds none), given back when
// the last borrower leaves. Lost, it is restored, or made again when no restore comes;
// the borrowers hear `perdu` and make their resources again at their next borrow.
// Everything here runs on the page's thread.

import { creerRegulateur, lireSonde, NIVEAUX, niveauInitial, noterImage, type Qualite, type Regulateur, type Sonde } from './commun/qualite.ts';

/** A program's sources; the object itself is the cache's key, so declare it once (a module constant). */
export interface SourcesProgramme {
  readonly nom: string;
  readonly vs: string;
  readonly fs: string;
}

/** A linked program of the current context, with its uniform locations cached. */
export interface Programme {
  readonly prog: WebGLProgram;
  lieu(nom: string): WebGLUniformLocation | null;
}

/** What a borrower draws with, valid during its drawing only. */
export interface Pret {
  readonly gl: WebGL2RenderingContext;
  /** Render size, px: the requested size times the render scale. The default framebuffer is bound with this viewport. */
  readonly largeur: number;
  readonly hauteur: number;
  readonly qualite: Qualite;
  /** Changes when the context is lost or replaced: resources made under another generation are gone. */
  readonly generation: number;
  /** Float and half-float colour targets can be rendered into (`EXT_color_buffer_float` is on). */
  readonly flottant: boolean;
  /** Largest texture side, px. */
  readonly tailleMax: number;
  /**
   * The program of these sources, compiled once per context. Null while it compiles in the
   * background (the borrower shows its fallback meanwhile), or when it failed (logged once);
   * with `attendre` it waits for the compile instead.
   */
  programme(s: SourcesProgramme, attendre?: boolean): Programme | null;
  /** Draws one triangle over the viewport (no buffer: the vertex shader is `VS_PLEIN`). */
  plein(): void;
}

export interface OptionsPeinture {
  /** Render scale in place of the quality level's (1 for an exact size). */
  readonly echelle?: number;
}

/** A borrower's handle, from `serviceGl.inscrire`. */
export interface Emprunt {
  readonly nom: string;
  /** Its quality level, moved by the GL cost of its frames. */
  readonly qualite: Qualite;
  /**
   * Draws with the context and copies the result into `cible` at (dx, dy, dl, dh) under the
   * context's current transform, alpha and composite operation. False without a usable
   * context (none, lost, compiling is up to the borrower): the caller draws its fallback.
   */
  peindre(cible: CanvasRenderingContext2D, dx: number, dy: number, dl: number, dh: number, dessin: (p: Pret) => void, options?: OptionsPeinture): boolean;
  /** Leaves the service; the last borrower out gives the context back. */
  rendre(): void;
}

export interface Auditeur {
  /** The context was lost or replaced: what was made on it is gone. */
  perdu?(): void;
}

/** Vertex shader of `plein`: a triangle covering the viewport, `uv` 0..1 from the bottom left. */
export const VS_PLEIN = `#version 300 es
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}`;

/** A context lost this long without being restored is replaced by a new one at the next borrow, ms. */
const DELAI_REMPLACEMENT = 1000;

/** After WebGL2 could not be made, no new try before this long, ms. */
const DELAI_NOUVEL_ESSAI = 5000;

const COMPLETION_STATUS_KHR = 0x91b1;

const ATTRIBUTS: WebGLContextAttributes = {
  alpha: true,
  premultipliedAlpha: true,
  antialias: false,
  depth: false,
  stencil: false,
  preserveDrawingBuffer: false,
  powerPreference: 'high-performance',
};

interface Entree extends Programme {
  etat: 'compile' | 'pret' | 'echec';
  readonly vs: WebGLShader;
  readonly fs: WebGLShader;
  readonly lieux: Map<string, WebGLUniformLocation | null>;
}

/** What the service reports of itself (the probe's reading, counts for the tests). */
export interface EtatGl {
  contexte: boolean;
  perdu: boolean;
  generation: number;
  /** Programs compiled since the page started, over every context. */
  compilations: number;
  programmes: number;
  emprunteurs: number;
  flottant: boolean;
  parallele: boolean;
  tailleMax: number;
  sonde: Sonde | null;
  toile: [number, number];
}

const SONDE: SourcesProgramme = {
  nom: 'sonde',
  vs: VS_PLEIN,
  fs: `#version 300 es
precision highp float;
in vec2 uv;
out vec4 c;
void main() {
  float v = 0.0;
  for (int i = 0; i < 24; i++) v = fract(sin(dot(uv, vec2(12.9898, 78.233)) + v) * 43758.5453);
  c = vec4(v, uv, 1.0);
}`,
};

class EmpruntGl implements Emprunt, Pret {
  readonly reg: Regulateur;
  private cout = 0;
  private prevu = false;
  largeur = 0;
  hauteur = 0;
  constructor(
    private readonly service: ServiceGl,
    readonly nom: string,
    readonly auditeur: Auditeur,
  ) {
    this.reg = creerRegulateur(niveauInitial(service.sonde));
  }
  get qualite(): Qualite {
    return NIVEAUX[this.reg.niveau]!;
  }
  /** The context of the borrow in progress. */
  courant: WebGL2RenderingContext | null = null;
  get gl(): WebGL2RenderingContext {
    if (!this.courant) throw new Error(`${this.nom}: the GL context is only lent while drawing`);
    return this.courant;
  }
  get generation(): number {
    return this.service.generation;
  }
  get flottant(): boolean {
    return this.service.flottant;
  }
  get tailleMax(): number {
    return this.service.tailleMax;
  }
  programme(s: SourcesProgramme, attendre = false): Programme | null {
    return this.service.programme(s, attendre);
  }
  plein(): void {
    this.gl.drawArrays(this.gl.TRIANGLES, 0, 3);
  }
  peindre(cible: CanvasRenderingContext2D, dx: number, dy: number, dl: number, dh: number, dessin: (p: Pret) => void, options?: OptionsPeinture): boolean {
    return this.service.peindre(this, cible, dx, dy, dl, dh, dessin, options?.echelle ?? this.qualite.echelle);
  }
  /** A frame was judged: the level is the regulator's from now on. */
  juge = false;
  /** The borrows of one task make one frame: their costs are summed, then judged once the task ends. */
  noter(ms: number): void {
    this.juge = true;
    this.cout += ms;
    if (this.prevu) return;
    this.prevu = true;
    queueMicrotask(() => {
      this.prevu = false;
      noterImage(this.reg, this.cout, performance.now());
      this.cout = 0;
    });
  }
  rendre(): void {
    this.service.rendre(this);
  }
}

class ServiceGl {
  private toile: HTMLCanvasElement | null = null;
  private gl: WebGL2RenderingContext | null = null;
  private perduDepuis = NaN;
  private essaiApres = -Infinity;
  private parallele = false;
  private compilations = 0;
  private readonly programmes = new Map<SourcesProgramme, Entree>();
  private readonly emprunts = new Set<EmpruntGl>();
  generation = 0;
  flottant = false;
  tailleMax = 0;
  /** Largest viewport, px. */
  private vueMax: [number, number] = [0, 0];
  sonde: Sonde | null = null;

  inscrire(nom: string, auditeur: Auditeur = {}): Emprunt {
    const e = new EmpruntGl(this, nom, auditeur);
    this.emprunts.add(e);
    return e;
  }

  rendre(e: EmpruntGl): void {
    if (!this.emprunts.delete(e) || this.emprunts.size) return;
    // The last one out: the context is given back now, not at the next collection.
    const gl = this.gl;
    this.oublier();
    this.generation++;
    if (gl && !gl.isContextLost()) gl.getExtension('WEBGL_lose_context')?.loseContext();
  }

  /** The context when it can be drawn with, made or replaced as needed; null otherwise. */
  contexte(): WebGL2RenderingContext | null {
    const gl = this.gl;
    if (gl && !gl.isContextLost()) return gl;
    const maintenant = performance.now();
    if (gl) {
      // Lost: wait for its restore a moment, then make a new one.
      this.marquerPerdu();
      if (maintenant - this.perduDepuis < DELAI_REMPLACEMENT) return null;
      this.oublier();
      this.generation++;
    }
    if (maintenant < this.essaiApres) return null;
    return this.creer(maintenant);
  }

  private creer(maintenant: number): WebGL2RenderingContext | null {
    const toile = document.createElement('canvas');
    toile.width = 1;
    toile.height = 1;
    const gl = toile.getContext('webgl2', ATTRIBUTS);
    if (!gl) {
      this.essaiApres = maintenant + DELAI_NOUVEL_ESSAI;
      return null;
    }
    toile.addEventListener('webglcontextlost', (ev) => {
      if (this.gl !== gl) return;
      // Without this the context is never restored.
      ev.preventDefault();
      this.marquerPerdu();
    });
    toile.addEventListener('webglcontextrestored', () => {
      if (this.gl !== gl) return;
      this.perduDepuis = NaN;
      this.preparer(gl);
    });
    this.toile = toile;
    this.gl = gl;
    this.perduDepuis = NaN;
    this.preparer(gl);
    if (!this.sonde) {
      this.sonde = this.sonder(gl);
      // Those who came before the probe start where it says.
      for (const e of this.emprunts) if (!e.juge) e.reg.niveau = niveauInitial(this.sonde);
    }
    return gl;
  }

  /** What a fresh or restored context needs before any drawing. */
  private preparer(gl: WebGL2RenderingContext): void {
    this.flottant = gl.getExtension('EXT_color_buffer_float') !== null;
    this.parallele = gl.getExtension('KHR_parallel_shader_compile') !== null;
    this.tailleMax = gl.getParameter(gl.MAX_TEXTURE_SIZE) as number;
    const v = gl.getParameter(gl.MAX_VIEWPORT_DIMS) as Int32Array;
    this.vueMax = [v[0]!, v[1]!];
  }

  /** Drops the context without telling anyone (the caller does). */
  private oublier(): void {
    this.toile = null;
    this.gl = null;
    this.perduDepuis = NaN;
    this.programmes.clear();
  }

  /** Once per loss (the event or a borrow may see it first). */
  private marquerPerdu(): void {
    if (!Number.isNaN(this.perduDepuis)) return;
    this.perduDepuis = performance.now();
    this.perte();
  }

  /** The context's resources are gone: a new generation, and every borrower hears it. */
  private perte(): void {
    this.programmes.clear();
    this.generation++;
    for (const e of this.emprunts) {
      try {
        e.auditeur.perdu?.();
      } catch (err) {
        console.error(err);
      }
    }
  }

  programme(s: SourcesProgramme, attendre: boolean): Programme | null {
    const gl = this.gl;
    if (!gl || gl.isContextLost()) return null;
    let e = this.programmes.get(s);
    if (!e) {
      e = this.compiler(gl, s);
      this.programmes.set(s, e);
    }
    if (e.etat === 'pret') return e;
    if (e.etat === 'echec') return null;
    if (this.parallele && !attendre && !gl.getProgramParameter(e.prog, COMPLETION_STATUS_KHR)) return null;
    if (!gl.getProgramParameter(e.prog, gl.LINK_STATUS)) {
      e.etat = 'echec';
      if (!gl.isContextLost())
        console.error(`GL program ${s.nom}: ${gl.getShaderInfoLog(e.vs) ?? ''} ${gl.getShaderInfoLog(e.fs) ?? ''} ${gl.getProgramInfoLog(e.prog) ?? ''}`);
      return null;
    }
    e.etat = 'pret';
    gl.detachShader(e.prog, e.vs);
    gl.detachShader(e.prog, e.fs);
    gl.deleteShader(e.vs);
    gl.deleteShader(e.fs);
    return e;
  }

  private compiler(gl: WebGL2RenderingContext, s: SourcesProgramme): Entree {
    this.compilations++;
    const shader = (type: number, src: string): WebGLShader => {
      const sh = gl.createShader(type)!;
      gl.shaderSource(sh, src);
      gl.compileShader(sh);
      return sh;
    };
    const vs = shader(gl.VERTEX_SHADER, s.vs);
    const fs = shader(gl.FRAGMENT_SHADER, s.fs);
    const prog = gl.createProgram()!;
    gl.attachShader(prog, vs);
    gl.attachShader(prog, fs);
    gl.linkProgram(prog);
    const lieux = new Map<string, WebGLUniformLocation | null>();
    return {
      etat: 'compile',
      vs,
      fs,
      prog,
      lieux,
      lieu(nom: string): WebGLUniformLocation | null {
        let l = lieux.get(nom);
        if (l === undefined) lieux.set(nom, (l = gl.getUniformLocation(prog, nom)));
        return l;
      },
    };
  }

  /**
   * Times full-screen passes of some arithmetic over 1024 × 512 against the same passes over
   * one pixel: the difference is the fill cost, which tells software GL from a graphics card.
   */
  private sonder(gl: WebGL2RenderingContext): Sonde | null {
    const p = this.programme(SONDE, true);
    if (!p) return null;
    const l = 1024;
    const h = 512;
    const tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, l, h);
    const fb = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    gl.useProgram(p.prog);
    gl.disable(gl.BLEND);
    const px = new Uint8Array(4);
    const passes = (n: number, cote: [number, number]): number => {
      const t0 = performance.now();
      gl.viewport(0, 0, cote[0], cote[1]);
      for (let i = 0; i < n; i++) gl.drawArrays(gl.TRIANGLES, 0, 3);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      return performance.now() - t0;
    };
    // The first draw also prepares the shader for the device.
    passes(1, [l, h]);
    const n = 2;
    const grand = passes(n, [l, h]);
    const petit = passes(n, [1, 1]);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.deleteFramebuffer(fb);
    gl.deleteTexture(tex);
    return lireSonde(grand, petit, (n * l * h) / 1e6);
  }

  peindre(e: EmpruntGl, cible: CanvasRenderingContext2D, dx: number, dy: number, dl: number, dh: number, dessin: (p: Pret) => void, echelle: number): boolean {
    if (!(dl >= 1 && dh >= 1)) return false;
    const gl = this.contexte();
    const toile = this.toile;
    if (!gl || !toile) return false;
    const t0 = performance.now();
    const l = Math.min(this.vueMax[0], Math.max(1, Math.round(dl * echelle)));
    const h = Math.min(this.vueMax[1], Math.max(1, Math.round(dh * echelle)));
    // The canvas only grows: a smaller borrow uses its bottom left corner.
    if (toile.width < l) toile.width = l;
    if (toile.height < h) toile.height = h;
    e.largeur = l;
    e.hauteur = h;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, l, h);
    for (const cap of [gl.BLEND, gl.DEPTH_TEST, gl.CULL_FACE, gl.STENCIL_TEST]) gl.disable(cap);
    gl.colorMask(true, true, true, true);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(0, 0, l, h);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
    e.courant = gl;
    try {
      dessin(e);
    } finally {
      e.courant = null;
    }
    if (gl.isContextLost() || this.gl !== gl) return false;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    // The drawing buffer is read here, in the same task: it is not kept after it.
    cible.drawImage(toile, 0, toile.height - h, l, h, dx, dy, dl, dh);
    e.noter(performance.now() - t0);
    return true;
  }

  etat(): EtatGl {
    return {
      contexte: this.gl !== null,
      perdu: this.gl?.isContextLost() ?? false,
      generation: this.generation,
      compilations: this.compilations,
      programmes: this.programmes.size,
      emprunteurs: this.emprunts.size,
      flottant: this.flottant,
      parallele: this.parallele,
      tailleMax: this.tailleMax,
      sonde: this.sonde,
      toile: [this.toile?.width ?? 0, this.toile?.height ?? 0],
    };
  }
}

/** The page's one GL service. */
export const serviceGl = new ServiceGl();
export type { ServiceGl };
