// The drawing loop: 60 steps a second while a track plays and the view on
// screen moves at every frame, one drawing per display frame; with the waveform
// on screen, a step only when something visible is due (the play head's next
// column, a step of the button's mini spectrum), woken by a timer, so that the
// web view updates its rendering only when a pixel changed; nothing at all once
// playback stops (the panel is then drawn on request only). The button's mini
// spectrum is painted only when its bars change (a repaint costs the web view
// far more than the step). An error in a step or a painter never stops the loop.

import { cfg, cleDe, decimaleLangue, lueurEnMouvement, lueurPas } from '../cadre/index.ts';
import { audio, lecture, pasBoucle, tempsDeBoucle, tempsSuiviParBoucle } from '../lecture/index.ts';
import {
  apresLecture,
  arreter,
  avancer,
  creerCadence,
  etendre,
  marquesVumetre,
  rectanglesDe,
  zoneVide,
  type Rect,
  musFeed,
  musNew,
  reposNiveaux,
  pasTete,
  REVEIL_SIGNAL_CACHE_MS,
  REVEIL_SIGNAL_MS,
  reveilBoucle,
  temoinClips,
  texteCreteVumetre,
} from './commun/index.ts';
import { canauxMontres, dessinerCanaux, fondMetre, metreAffiche, peindreBarre } from './canaux.ts';
import { choixVue } from './choix.ts';
import { A, COL, lireCouleurs, MUS, policeMono, W } from './etat.ts';
import { autoVizTick, avPause, surChangement } from './registre.ts';
import { compteur, lireTrame, nouveauxLus } from './source.ts';
import { notesLues } from './notes_lues.ts';
import { frappesLues } from './analyses_page.ts';
import { loClipBouton, loClipDessin } from './temoin.ts';
import { reglagesValides, vue, type ArgsVue, type DescripteurVue, type EntreeVue, type ValeurReglage, type Vue } from './vues/contrat.ts';
import { REGISTRE } from './vues/liste.ts';

const L = {
  looping: false,
  drawQueued: false,
  cad: creerCadence(),
  /** The id already reported after an error. */
  vizErr: '',
  /** The timer of the next step while the loop waits between display frames; 0 for none. */
  minuteur: 0,
  /** When a view that wakes by itself changes next (ms from the last drawing, and between two changes), read at the last drawing. */
  prochain: 0,
  periode: 0,
  /** performance.now() of that drawing, and of the last one that moved a play head. */
  dessine: 0,
  bouge: 0,
  /** A view that wakes by itself paints the whole panel at its next drawing (the panel was out of the layout). */
  entier: false,
  /** A measurement view's next drawing paints the whole panel (something else than its step changed). */
  plein: true,
  /** What the last drawing of a measurement view showed besides its view: the meter, the progress line. */
  cleMetre: '',
  cleProgres: '',
  /** The last drawing showed the per-channel meter (wider than the stereo one). */
  canaux: false,
  /** The button's mini spectrum showed at the end of the last step. */
  mini: true,
  /** This step changes pixels anyway (the time text, a drawing of the panel): what is due soon shares its rendering update. */
  peint: false,
  /** The frame time of the last step. */
  vu: -1,
  /** Something besides the panel reads each frame's analysis (the Atelier's preview). */
  externe: false,
};

/** What the measurement views' drawings painted since the page started: drawings of the whole panel, of a part (with their pixels), and drawings left out. */
export const REPEINTS = { plein: 0, partiel: 0, pixels: 0, rien: 0 };

/** What shows for an id of no view (a creation): the panel's colour, its ruler line and the progress line. */
const SANS_VUE = vue<null>({
  id: '',
  cle: cleDe('viz.l.', ''),
  genre: 'creation',
  entrees: [],
  palette: null,
  icone: '',
  vignette: false,
  etat: () => null,
  dessin() {},
});

/** The view on screen. */
export const vueCourante = (): Vue => REGISTRE.vue(cfg.viz) ?? SANS_VUE;

/** The view on screen and its state: the only live view state; made when the view comes, ended when it goes. */
const VIVANT = { vue: null as Vue | null, etat: undefined as unknown };

function etatCourant(v: Vue): unknown {
  if (VIVANT.vue !== v) {
    finirVivant();
    VIVANT.vue = v;
    VIVANT.etat = v.etat();
  }
  return VIVANT.etat;
}

/** The live state of view `v` when it is on screen, else none (nothing is made). */
export function etatVivant<S>(v: DescripteurVue<S>): S | undefined {
  return VIVANT.vue === (v as Vue) ? (VIVANT.etat as S) : undefined;
}

/** Ends the state of the view leaving the panel. */
function finirVivant(): void {
  const { vue: v, etat } = VIVANT;
  VIVANT.vue = null;
  VIVANT.etat = undefined;
  v?.fin?.(etat);
}

/**
 * What the panel hands its view: a record of the panel's, its fields set again at each
 * call (a view keeps nothing of it between calls); what few views read (the position, the
 * playing state, the language's separator, the stage mode) is read when they read it. The
 * base image has a record of its own: a view's step may rebuild it in the middle of a drawing.
 */
const argsPanneau = (): ArgsVue<unknown> => ({
  s: W,
  col: COL,
  A,
  mus: MUS,
  etat: undefined,
  now: 0,
  get pos() {
    return audio.currentTime || 0;
  },
  get joue() {
    return joue();
  },
  get duree() {
    const d = audio.duration;
    return Number.isFinite(d) && d > 0 ? d : 0;
  },
  get notesLues() {
    return notesLues();
  },
  get frappes() {
    return frappesLues();
  },
  get dec() {
    return decimaleLangue();
  },
  get scene() {
    return document.body.classList.contains('stage');
  },
  choix: null,
  reglages: {},
});
const ARGS = argsPanneau();
const ARGS_BASE = argsPanneau();

/** The panel's record for view `v` at `now`: the colour set with the user's choice for the view in it unless `base`, and the view's live state. */
function args(v: Vue, now: number, base = false): ArgsVue<unknown> {
  const choix = base ? null : choixVue(v.id);
  const a = base ? ARGS_BASE : ARGS;
  a.col = choix?.col ?? COL;
  a.etat = etatCourant(v);
  a.now = now;
  a.choix = choix?.ef ?? null;
  a.reglages = reglagesDe(v);
  return a;
}

/** The settings of each view: the stored values of its declared keys (validated), else its defaults; made again when a stored value changes. */
const REGLAGES = new WeakMap<Vue, { cle: string; r: Readonly<Record<string, ValeurReglage>> }>();
function reglagesDe(v: Vue): Readonly<Record<string, ValeurReglage>> {
  const stockes = cfg as unknown as Record<string, unknown>;
  let cle = '';
  for (const d of v.reglages) cle += `${String(stockes[d.cle])}|`;
  let r = REGLAGES.get(v);
  if (!r || r.cle !== cle) REGLAGES.set(v, (r = { cle, r: Object.freeze(reglagesValides(v.reglages, stockes)) }));
  return r.r;
}

/** Runs action `act` of view `id` on its live state; false when the view on screen has none by that id. */
export function agirVue(id: string, act: string): boolean {
  const v = vueCourante();
  const a = REGISTRE.vue(id) === v ? v.actions.find((x) => x.id === act) : undefined;
  if (!a) return false;
  a.agir(args(v, performance.now()));
  return true;
}

/** The tooltip's text of the view on screen at CSS (x, y) of a panel `larg` CSS px wide; undefined when the view has none of its own. */
export function bulleVue(x: number, y: number, larg: number): string | null | undefined {
  const v = vueCourante();
  return v.bulle ? v.bulle(x, y, larg, args(v, performance.now())) : undefined;
}

/** Painters of the small canvases drawn with the panel (the button's mini spectrum). */
const autres: (() => void)[] = [];
export function surDessin(f: () => void): void {
  autres.push(f);
}

const joue = (): boolean => !audio.paused && !audio.ended && lecture.playing !== false;

/** Schedules the loop on the next display frame unless it runs already. Called when playback starts. */
export function startLoop(): void {
  if (L.looping) return;
  L.looping = true;
  tempsSuiviParBoucle(true);
  requestAnimationFrame(tick);
}

/** One drawing on the next display frame when the loop does not run, or waits for a timer. */
export function requestDraw(): void {
  L.plein = true;
  if (L.minuteur && !joue()) {
    // Playback stopped while the loop waited: its last step runs at once.
    window.clearTimeout(L.minuteur);
    L.minuteur = 0;
    requestAnimationFrame(tick);
    return;
  }
  if ((L.looping && !L.minuteur) || L.drawQueued) return;
  L.drawQueued = true;
  requestAnimationFrame(() => {
    L.drawQueued = false;
    L.peint = false;
    garde(draw);
    for (const f of autres) garde(f);
  });
}

function garde(f: () => void): void {
  try {
    f();
  } catch (e) {
    vizFault(e);
  }
}

/** The first error of a visualisation goes to the console; NaNs of the shared frame record become 0. */
export function vizFault(e: unknown): void {
  const id = cfg.viz;
  if (L.vizErr !== id) {
    L.vizErr = id;
    console.warn(`[Ulma] visualisation « ${id} » :`, e);
  }
  const rec = A as unknown as Record<string, unknown>;
  for (const k of Object.keys(rec)) {
    const v = rec[k];
    if (v instanceof Float32Array || v instanceof Float64Array) {
      for (let i = 0; i < v.length; i++) if (Number.isNaN(v[i])) v[i] = 0;
    } else if (typeof v === 'number' && Number.isNaN(v)) rec[k] = 0;
  }
}

function tick(now: number): void {
  L.vu = now;
  const enCours = joue();
  let pas = false;
  // The running time shows at the loop's steps: a new text and the drawing share one rendering update.
  L.peint = enCours && tempsDeBoucle();
  if (enCours) {
    pasBoucle(now);
    pas = avancer(L.cad, now);
    if (!pas) {
      const montre = panneauMontre();
      // A view that wakes by itself may be due between two steps; its drawing tells that itself.
      if (vueCourante().repeint && montre) garde(draw);
      lueurPas(now, L.peint);
      suite(montre);
      return;
    }
  } else arreter(L.cad);
  if (Math.min(globalThis.devicePixelRatio || 1, 2) !== W.dpr) dimensionner();
  // A panel out of the layout neither steps nor paints its view (the button's mini
  // spectrum still reads the signal); it is painted whole when it shows again.
  const ecran = panneauMontre();
  if (!ecran) {
    L.plein = true;
    L.entier = true;
  }
  garde(() => {
    const dues = entreesDues(ecran);
    if (enCours && lireTrame(dues.has('spectre'))) {
      A.live = true;
      apresLecture(A, now, A.sr, nouveauxLus());
      // The loudness record follows every sample (its view shows the track since its start);
      // the notes, key and stereo image only feed the module views.
      musFeed(MUS, A, now, musNew(MUS, compteur(now), now), lecture.current?.id ?? '', audio.currentTime || 0, dues.has('notes'));
      if (ecran) computeViz(now);
      autoVizTick(now);
    }
    if (ecran || !enCours) draw();
    for (const f of autres) f();
  });
  if (enCours) {
    lueurPas(now, L.peint);
    suite(ecran);
    return;
  }
  L.looping = false;
  tempsSuiviParBoucle(false);
  lueurEnMouvement(false);
  metreAffiche(false);
  avPause();
  reposNiveaux(A);
  L.plein = true;
  garde(draw);
  for (const f of autres) garde(f);
}

/**
 * The step of the display frame at `now` is due but has not run yet (a track plays and
 * the loop waits for that frame): what reads this frame's analysis runs after it.
 */
export const pasLecteurAttendu = (now: number): boolean => L.looping && !L.minuteur && joue() && L.vu !== now;

/**
 * While `oui`, a playing track's loop steps at every display frame even with the panel
 * out of the layout: something else (the Atelier's preview) reads each frame's analysis.
 */
export function lectureParImage(oui: boolean): void {
  if (L.externe === oui) return;
  L.externe = oui;
  if (oui && L.looping && L.minuteur) {
    window.clearTimeout(L.minuteur);
    L.minuteur = 0;
    requestAnimationFrame(tick);
  }
}

/** The panel is laid out on screen (a panel out of the layout shows nothing). */
function panneauMontre(): boolean {
  const cv = W.cv;
  return !!cv && W.w >= 2 && cv.isConnected && cv.getClientRects().length > 0;
}

/**
 * What this step computes: what the view on screen declares (when the panel is in the
 * layout), the spectrum for the button's mini spectrum when it shows, and always the
 * samples and the per-frame measures (the meter, and the loudness record that follows
 * every sample).
 */
function entreesDues(ecran: boolean): Set<EntreeVue> {
  const r = new Set<EntreeVue>(['signal', 'mesures']);
  if (ecran) for (const e of vueCourante().entrees) r.add(e);
  if (L.mini || L.externe) r.add('spectre');
  return r;
}

/** The button's mini spectrum, drawn from the signal, is on screen. */
function miniMontre(): boolean {
  const s = document.getElementById('spec');
  return !!s && s.getClientRects().length > 0;
}

/**
 * Schedules the next step of a playing track: the next display frame, or a timer at the
 * first visible change due. `ecran`: the panel is in the layout (`panneauMontre`).
 */
function suite(ecran: boolean): void {
  // The chooser's glow moves with the panel, and the per-channel meter is asked only while it shows.
  lueurEnMouvement(ecran);
  metreAffiche(ecran && cfg.meter);
  const vague = ecran && !!vueCourante().repeint;
  // Read here, after the step's drawing, where the layout is up to date: the next step's inputs follow it.
  L.mini = miniMontre();
  const maintenant = performance.now();
  const r = reveilBoucle({
    chaqueImage: (ecran && (!vague || cfg.meter)) || L.externe,
    signal: L.mini ? (ecran ? REVEIL_SIGNAL_MS : REVEIL_SIGNAL_CACHE_MS) : Infinity,
    prochain: vague ? Math.max(L.prochain - (maintenant - L.dessine), pasTete(L.periode) - (maintenant - L.bouge)) : Infinity,
    periode: vague ? L.periode : Infinity,
  });
  if (r === 'image') {
    requestAnimationFrame(tick);
    return;
  }
  L.minuteur = window.setTimeout(() => {
    L.minuteur = 0;
    tick(performance.now());
  }, r);
}

/** One step of the visualisation on screen. */
export function computeViz(now: number): void {
  const v = vueCourante();
  v.pas?.(args(v, now));
}

/**
 * Sizes the panel to its layout box × the pixel ratio (at most 2), in whole device pixels,
 * and rebuilds its base image. The canvas's own box is set to exactly that many device
 * pixels: a box of a fractional size (a flexible panel 185.45 px high) made the web view
 * scale the whole canvas at each repaint.
 */
export function dimensionner(): void {
  const cv = W.cv;
  if (!cv) return;
  const r = (cv.parentElement ?? cv).getBoundingClientRect();
  W.dpr = Math.min(globalThis.devicePixelRatio || 1, 2);
  W.w = Math.max(1, Math.round(r.width * W.dpr));
  W.h = Math.max(1, Math.round(r.height * W.dpr));
  if (cv.width !== W.w) cv.width = W.w;
  if (cv.height !== W.h) cv.height = W.h;
  const lw = `${W.w / W.dpr}px`;
  const lh = `${W.h / W.dpr}px`;
  if (cv.style.width !== lw) cv.style.width = lw;
  if (cv.style.height !== lh) cv.style.height = lh;
  W.rulerH = Math.round(18 * W.dpr);
  W.lanesH = Math.max(1, W.h - W.rulerH);
  W.c = cv.getContext('2d');
  const v = vueCourante();
  if (v.taille) garde(() => v.taille!(args(v, performance.now())));
  rebatir();
}

/** The panel's base image: its colour and the static background of the view on screen. */
export function rebatir(): void {
  lireCouleurs();
  if (W.w < 2) return;
  const b = W.base ?? document.createElement('canvas');
  b.width = W.w;
  b.height = W.h;
  W.base = b;
  const c = b.getContext('2d');
  if (!c) return;
  c.fillStyle = COL.bg;
  c.fillRect(0, 0, W.w, W.h);
  const v = vueCourante();
  if (v.regle) {
    c.fillStyle = COL.line;
    c.fillRect(0, W.lanesH, W.w, 1);
  }
  if (v.fond) garde(() => v.fond!(c, args(v, performance.now(), true)));
  L.plein = true;
  requestDraw();
}

/** Paints the panel. */
export function draw(): void {
  L.prochain = L.periode = Infinity;
  const c = W.c;
  if (!c || W.w < 2 || !W.base) return;
  const v = vueCourante();
  const a = args(v, performance.now());
  let bandes: Rect[] | null = null;
  if (v.repeint) {
    const r = v.repeint(a, { cle: cleMetre(), peint: L.peint, dessine: a.now, bouge: L.bouge });
    L.prochain = r.prochain;
    L.periode = r.periode;
    L.dessine = a.now;
    // The step may have rebuilt the base image (a zoomed view following the play head).
    if (!W.base || (r.bandes === 'rien' && !L.entier)) return;
    L.bouge = L.dessine;
    bandes = L.entier || r.bandes === 'rien' ? null : r.bandes;
    L.entier = false;
  } else if (v.zone) {
    const z = zonePeinte(v, a);
    if (z === 'rien') return;
    bandes = z;
  }
  L.peint = true;
  // A part of the panel is painted off screen and copied by its rectangles; when they
  // cover most of it (the loudness view's block), painting it whole costs less.
  if (bandes && bandes.reduce((s, b) => s + b.w * b.h, 0) < 0.75 * W.w * W.h) return peindreBandes(c, v, a, W.base, bandes);
  c.save();
  try {
    peindre(c, v, a, W.base);
  } finally {
    c.restore();
  }
}

/** The panel's size, off screen: the parts that changed are painted there first. */
let horsEcran: HTMLCanvasElement | null = null;

/**
 * Paints the rectangles `r` of the panel alone. The web view repaints the whole canvas on
 * screen after a draw that covers it, clipped or not (a full-size clear or image), so the
 * panel is painted off screen under a clip to the rectangles, and only these are copied
 * onto the panel: the web view then repaints them alone.
 */
function peindreBandes(c: CanvasRenderingContext2D, v: Vue, a: ArgsVue<unknown>, base: HTMLCanvasElement, r: readonly Rect[]): void {
  const h = (horsEcran ??= document.createElement('canvas'));
  if (h.width !== W.w) h.width = W.w;
  if (h.height !== W.h) h.height = W.h;
  const hc = h.getContext('2d');
  const bs = r.filter((b) => b.w > 0 && b.h > 0);
  if (!hc || bs.length === 0) return;
  hc.save();
  try {
    hc.beginPath();
    for (const b of bs) hc.rect(b.x, b.y, b.w, b.h);
    hc.clip();
    peindre(hc, v, a, base);
  } finally {
    hc.restore();
  }
  for (const b of bs) {
    c.clearRect(b.x, b.y, b.w, b.h);
    c.drawImage(h, b.x, b.y, b.w, b.h, b.x, b.y, b.w, b.h);
  }
}

/** The progress line's height and its end (whole device px: a line growing by less than a pixel draws the same). */
function progres(): { hh: number; x: number } | null {
  const d = audio.duration;
  if (!(Number.isFinite(d) && d > 0)) return null;
  return { hh: Math.round(3 * W.dpr), x: Math.round(Math.min(1, Math.max(0, audio.currentTime / d)) * W.w) };
}

/**
 * What a measurement view's drawing must paint: null for the whole panel, 'rien' when it
 * would draw what the panel shows, else the rectangles that changed (its view's step, the
 * meter, the progress line), apart when they do not touch.
 */
function zonePeinte(v: Vue, a: ArgsVue<unknown>): Rect[] | null | 'rien' {
  const z = zoneVide();
  v.zone!(z, a);
  const metre = cleMetre();
  const canaux = canauxMontres();
  const zm = zoneVide();
  if (metre !== L.cleMetre) etendre(zm, canaux || L.canaux ? 0 : W.w - largeurMetre(), 0, W.w, W.lanesH);
  L.cleMetre = metre;
  L.canaux = canaux;
  const p = progres();
  const cp = p ? `${p.x}|${p.hh}|${COL.line}|${COL.a}|${COL.b}|${cfg.gradMode}` : '';
  const zp = zoneVide();
  if (cp !== L.cleProgres) etendre(zp, 0, 0, W.w, Math.round(3 * W.dpr));
  L.cleProgres = cp;
  if (L.plein) {
    L.plein = false;
    REPEINTS.plein++;
    return null;
  }
  const r = rectanglesDe([z, zm, zp], W.w, W.h);
  if (r.length === 0) {
    REPEINTS.rien++;
    return 'rien';
  }
  REPEINTS.partiel++;
  for (const b of r) REPEINTS.pixels += b.w * b.h;
  return r;
}

/** The width of the stereo meter at the right of the drawing area, with a margin. */
function largeurMetre(): number {
  const d = W.dpr;
  return 2 * Math.round(6 * d) + Math.round(3 * d) + 2 * Math.round(6 * d) + Math.round(18 * d) + Math.ceil(2 * d);
}

/** Paints the panel (within the current clip). */
function peindre(c: CanvasRenderingContext2D, v: Vue, a: ArgsVue<unknown>, base: HTMLCanvasElement): void {
  c.clearRect(0, 0, W.w, W.h);
  c.drawImage(base, 0, 0);
  c.save();
  try {
    v.dessin(c, a);
  } finally {
    c.restore();
  }
  if (v.progres) {
    const p = progres();
    if (p) {
      const { hh, x } = p;
      c.fillStyle = COL.line;
      c.fillRect(0, 0, W.w, hh);
      const g = c.createLinearGradient(0, 0, cfg.gradMode === 'fixed' ? W.w : Math.max(1, x), 0);
      g.addColorStop(0, COL.a);
      g.addColorStop(1, COL.b);
      c.fillStyle = g;
      c.fillRect(0, 0, x, hh);
    }
  }
  // The clip indicator is the stereo meter's: hidden with it.
  if (cfg.meter && !dessinerCanaux(c, performance.now())) drawMeter(c);
  else loClipBouton(null);
}

/** The rows of the stereo meter: dB to device y between its top and bottom. */
function lignesMetre(): { haut: number; bas: number; y: (db: number) => number } {
  const d = W.dpr;
  const pad = Math.round(6 * d);
  const haut = pad + 18 * d + 11 * d + 4 * d;
  const bas = W.lanesH - pad;
  return { haut, bas, y: (db: number) => bas - ((Math.min(0, Math.max(-60, db)) + 60) / 60) * (bas - haut) };
}

/** What the meter would draw, to the device row; a unique key while the per-channel meter moves. */
function cleMetre(): string {
  if (!cfg.meter) return '';
  if (canauxMontres()) return String(performance.now());
  const { y } = lignesMetre();
  const r = (db: number) => Math.round(y(db));
  const pic = texteCreteVumetre(A.lvlPk[0]!, A.lvlPk[1]!, decimaleLangue()).texte;
  return [0, 1].map((ch) => `${r(A.lvl[ch]!)},${r(A.rms[ch]!)},${r(A.lvlPk[ch]!)}`).join(';') + `;${pic};${temoinClips(A.clips).texte}`;
}

/** The stereo level meter over the right edge of the drawing area: peak at 38 %, RMS opaque, the held peak as a line, the clip indicator on top. */
export function drawMeter(c: CanvasRenderingContext2D): void {
  const d = W.dpr;
  const bar = Math.round(6 * d);
  const gap = Math.round(3 * d);
  const pad = Math.round(6 * d);
  const lab = Math.round(18 * d);
  const larg = 2 * bar + gap + 2 * pad + lab;
  const x0 = fondMetre(c, larg);
  const { haut, bas, y } = lignesMetre();
  for (let ch = 0; ch < 2; ch++) {
    const x = x0 + pad + lab + ch * (bar + gap);
    peindreBarre(c, x, bar, haut, bas, y, A.lvl[ch]!, A.rms[ch]!, A.lvlPk[ch]!);
  }
  // The scale left of the bars, and the held peak of the louder channel above them.
  c.font = policeMono(9);
  c.textBaseline = 'middle';
  c.textAlign = 'right';
  c.fillStyle = COL.muted;
  for (const db of marquesVumetre(y)) {
    const yy = Math.round(y(db));
    c.fillText(String(db).replace('-', '−'), x0 + pad + lab - Math.round(3 * d), yy);
    c.fillRect(x0 + pad + lab - Math.round(2 * d), yy, Math.round(2 * d), 1);
  }
  const pic = texteCreteVumetre(A.lvlPk[0]!, A.lvlPk[1]!, decimaleLangue());
  c.textAlign = 'center';
  c.fillStyle = pic.danger ? COL.danger : COL.text;
  c.fillText(pic.texte, x0 + pad + lab + bar + gap / 2, haut - Math.round(4 * d) - Math.round(5.5 * d));
  // The clip indicator: a strip over the meter's width just above the 0 dB row, below the
  // panel's corner buttons (26 px high from 6 px), which cover the top of the meter.
  const h = Math.round(6 * d);
  loClipDessin(c, x0 + pad, haut - h - Math.round(d), larg - 2 * pad, h);
}

// The view leaving the panel ends its state; the next one starts from a new one.
surChangement(() => {
  finirVivant();
  rebatir();
});
