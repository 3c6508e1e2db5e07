// Ferrofluide: a puddle of magnetic fluid in a dish seen at an angle; 48 frequency bands
// raise a hexagonal field of spikes (lows in the centre, highs at the rim), lit by three
// studio lights (lows from the left, mids from above, highs from the right). Kicks make
// the spikes jump and throw drops that fall back and are absorbed, mid attacks send a ring
// wave through the spikes, highs sparkle at the tips. The steps move everything; the
// painter only draws, so a paused scene shows its last image. Sizes in device px; a unit
// is one CSS px times the pixel ratio; drop heights are units above the puddle's dome.

import { bandDb, clamp01, dbN, dynb, fAt, layer, smooth01, type Couche, type EffetChoix } from '../commun/index.ts';
import type { Couleurs } from '../etat.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, lueur, mixRgb, poser, reduite, rgbDe, sentir, sombre, Sprites, type Ecoute } from './scenes_outils.ts';

const NB = 48;
/** Gravity of the drops, units per frame². */
const G = 0.55;
/** The farthest a drop lands, as a fraction of the puddle's radius. */
export const BORD_GOUTTES = 0.92;

/** The spikes' lattice: hexagonal points inside the unit disc, back to front, each with its phase. */
export interface Treillis {
  u: Float32Array;
  v: Float32Array;
  d: Float32Array;
  ph: Float32Array;
}

export function treillis(): Treillis {
  const pts: [number, number, number][] = [];
  let graine = 12345;
  const rnd = (): number => ((graine = (graine * 1103515245 + 12345) >>> 0) % 1e6) / 1e6;
  for (let q = -9; q <= 9; q++)
    for (let r = -9; r <= 9; r++) {
      const x = (q + r / 2) / 7.2;
      const y = (0.866 * r) / 7.2;
      if (Math.hypot(x, y) <= 1.001) pts.push([x, y, rnd() * Math.PI * 2]);
    }
  pts.sort((a, b) => a[1] - b[1]);
  return {
    u: Float32Array.from(pts, (p) => p[0]),
    v: Float32Array.from(pts, (p) => p[1]),
    d: Float32Array.from(pts, (p) => Math.min(1, Math.hypot(p[0], p[1]))),
    ph: Float32Array.from(pts, (p) => p[2]),
  };
}

export interface Goutte {
  u: number;
  v: number;
  z: number;
  vu: number;
  vv: number;
  vz: number;
  r: number;
  life: number;
  col: 0 | 1;
  /** 0 in flight; then the absorption's progress, 0 to 1. */
  sink: number;
}

/**
 * A drop thrown from (u, v) at height z0 with vertical speed vz under gravity g (any one
 * length unit, per frame and per frame²) and plane velocity (vu, vv) (puddle radii per
 * frame): its flight time, and the plane velocity scaled down when it would land beyond
 * `BORD_GOUTTES`.
 */
export function viserGoutte(u: number, v: number, z0: number, vz: number, vu: number, vv: number, g = G): { vu: number; vv: number; T: number } {
  const T = (vz + Math.sqrt(vz * vz + 2 * g * z0)) / g;
  let lu = u + vu * T;
  let lv = v + vv * T;
  if (Math.hypot(lu, lv) > BORD_GOUTTES) {
    // The largest k in [0, 1] with |(u, v) + k T (vu, vv)| = 0.92.
    const a = (vu * vu + vv * vv) * T * T;
    const b = 2 * T * (u * vu + v * vv);
    const c = u * u + v * v - BORD_GOUTTES * BORD_GOUTTES;
    const k = a > 0 ? Math.max(0, Math.min(1, (-b + Math.sqrt(Math.max(0, b * b - 4 * a * c))) / (2 * a))) : 0;
    vu *= k;
    vv *= k;
    lu = u + vu * T;
    lv = v + vv * T;
  }
  return { vu, vv, T };
}

/** One frame of a drop (dt frames; heights and speeds in px, `unite` px per unit): magnet pull and gravity, flight, absorption. False once it is gone. */
export function bougerGoutte(g: Goutte, dt: number, unite: number): boolean {
  if (g.sink > 0) {
    g.sink += 0.16 * dt;
    return g.sink < 1;
  }
  const pull = 1.2 * Math.exp(-g.z / (18 * unite));
  // Gravity and speeds are in units: scaled to pixels here.
  g.vz -= (G + pull) * dt * unite;
  g.u += g.vu * dt;
  g.v += g.vv * dt;
  // The magnet's pull lands a drop sooner than aimed, and one thrown from the rim may start
  // beyond the edge: it never crosses it.
  const d = Math.hypot(g.u, g.v);
  if (d > BORD_GOUTTES) {
    g.u *= BORD_GOUTTES / d;
    g.v *= BORD_GOUTTES / d;
    g.vu = g.vv = 0;
  }
  g.z += g.vz * dt;
  g.life -= 0.008 * dt;
  if (g.z <= 0 && g.vz < 0) {
    g.z = 0;
    g.sink = 0.001;
  }
  return g.life > 0 || g.sink > 0;
}

export interface EtatFerro {
  ec: Ecoute;
  fer: Float32Array;
  fD: number;
  fG: number;
  voc: number;
  air: number;
  fKick: number;
  fIb: number;
  fIm: number;
  fIh: number;
  fFb: number;
  fFm: number;
  fFh: number;
  fSpawn: number;
  frip: { r: number; s: number }[];
  drops3: Goutte[];
  L: Treillis;
  /** Per spike: height (0..), lean, spark level. */
  h: Float32Array;
  pen: Float32Array;
  eti: Float32Array;
  /** Sharp high hits counted (the sparks' selection). */
  nHo: number;
  couche: Couche;
  /** Where the drops landed, as fractions of the puddle's radius (the last 64). */
  poses: number[];
  sp: Sprites;
  /** The background and the lights, quarter size. */
  fond: HTMLCanvasElement | null;
  /** The scene's clock, s (advanced by the steps only). */
  t: number;
}

/** The three light colours (lows, mids, highs) and the liquid: the user's own, else their defaults. */
export function couleursFerro(col: { a: string; b: string }, choix: EffetChoix | null): { cB: string; cM: string; cH: string; liq: string | null } {
  return {
    cB: choix?.cust['graves'] ?? mixRgb('#ff3d7f', col.a, 0.15),
    cM: choix?.cust['mediums'] ?? mixRgb('#8a6bff', col.b, 0.1),
    cH: choix?.cust['aigus'] ?? mixRgb('#36d6ff', col.b, 0.15),
    liq: choix?.cust['liquide'] ?? (choix?.v ? choix.v.m : null),
  };
}

const gate = (L: Couche): number => L.x * smooth01(0.1, 0.28, L.v);
const vers = (x: number, cible: number, monte: number, descend: number, dt: number): number =>
  x + (cible - x) * (1 - (1 - (cible > x ? monte : descend)) ** dt);

/** One step: bands, density, lights, flashes, kicks (drops), rings; then spikes and drops move. */
function pasFerro(a: ArgsVue<EtatFerro>): void {
  const e = a.etat;
  if (!sentir(e.ec, a)) return;
  const T = e.ec.T!;
  const P = e.ec.P;
  const dt = P.dt;
  const u = a.s.dpr;
  e.t += dt / 60;
  const top = Number.isNaN(T.dTop) ? 0.8 : T.dTop;
  let pres = 0;
  for (let i = 0; i < NB; i++) {
    const x = dbN(bandDb(T.freq, T.sr, fAt(i / NB), fAt((i + 1) / NB)));
    const pr = clamp01((x - (top - 0.3)) / 0.3);
    pres += pr;
    const v = dynb(T, 'dfer', i, x, 1.4, i / NB) * (e.fG + (1 - e.fG) * pr);
    const o = e.fer[i]!;
    e.fer[i] = v > o ? 0.7 * o + 0.3 * v : 0.92 * o + 0.08 * v;
  }
  const d = pres / NB;
  e.fD += (d - e.fD) * (1 - (d > e.fD ? 0.93 : 0.97) ** dt);
  e.fG = 0.3 + 0.7 * smooth01(0.02, 0.16, e.fD);
  const g6 = 0.4 + 0.6 * e.fG;
  e.voc = layer(T, 'Lvoc', 600, 3000, 8, e.couche).x * g6;
  e.air = layer(T, 'Lair', 6500, 16000, 4, e.couche).x * g6;
  e.fKick = Math.max(e.fKick * 0.86 ** dt, P.boom ? Math.min(1.2, 0.55 + 0.5 * P.hit) * e.fG : 0);
  e.fIb = vers(e.fIb, gate(layer(T, 'fLb', 40, 250, 4, e.couche)) * g6, 0.45, 0.1, dt);
  e.fIm = vers(e.fIm, gate(layer(T, 'fLm', 250, 4000, 8, e.couche)), 0.4, 0.1, dt);
  e.fIh = vers(e.fIh, gate(layer(T, 'fLh', 4000, 16000, 4, e.couche)), 0.5, 0.15, dt);
  e.fFb = Math.max(e.fFb * 0.88 ** dt, P.boom ? e.fG : 0);
  e.fFm = Math.max(e.fFm * 0.9 ** dt, P.mo * g6);
  e.fFh = Math.max(e.fFh * 0.8 ** dt, P.hp * g6);
  if (P.ho > 0) e.nHo++;
  if (P.boom && P.hit * e.fG > 0.35) e.fSpawn = Math.min(1.2, P.hit) * e.fG;
  if (P.mo > 0) e.frip.push({ r: 0, s: P.mo * g6 });
  for (let i = e.frip.length - 1; i >= 0; i--) {
    e.frip[i]!.r += 0.028 * dt;
    if (e.frip[i]!.r > 1.35) e.frip.splice(i, 1);
  }
  // Spikes: heights follow their targets, leans sway and open on kicks.
  const L = e.L;
  const t = e.t;
  for (let k = 0; k < L.u.length; k++) {
    const dd = L.d[k]!;
    const ph = L.ph[k]!;
    const x = Math.min(1, dd) * (NB - 1);
    const i0 = Math.floor(x);
    const band = e.fer[i0]! + (e.fer[Math.min(NB - 1, i0 + 1)]! - e.fer[i0]!) * (x - i0);
    let anneau = 0;
    for (const r of e.frip) anneau += r.s * 0.6 * Math.exp(-60 * (dd - r.r) ** 2) * Math.max(0, 1 - 0.7 * r.r);
    const ond = 0.86 + 0.14 * Math.sin(t * (1.4 + 2 * e.voc) + ph) + 0.07 * e.voc * Math.sin(9 * t + 3 * ph);
    const cible = Math.max(0.04, band ** 1.15 * ond * (1 + 0.75 * e.fKick * (1 - 0.5 * dd)) + anneau) * (1 - 0.45 * dd);
    const h = e.h[k]!;
    e.h[k] = h + (cible - h) * (1 - (1 - (cible > h ? 0.7 : 0.16)) ** dt);
    const pc = 0.09 * Math.sin(1.1 * t + ph) * (0.35 + e.voc) + 0.22 * e.fKick * L.u[k]!;
    e.pen[k] = e.pen[k]! + (pc - e.pen[k]!) * (1 - 0.8 ** dt);
    const sel = Math.max(0, Math.sin(37.1 * ph + 2.71 * e.nHo));
    e.eti[k] = e.air * (0.5 + 0.5 * Math.sin(6 * t + 5 * ph)) * dd * 0.8 + P.hp * sel * (0.3 + 0.7 * dd);
  }
  if (e.fSpawn > 0) lancer(e, e.fSpawn, a.s.w, a.s.h, u);
  for (let i = e.drops3.length - 1; i >= 0; i--) {
    const g = e.drops3[i]!;
    const enVol = g.sink === 0;
    if (!bougerGoutte(g, dt, u)) e.drops3.splice(i, 1);
    else if (enVol && g.sink > 0) {
      e.poses.push(Math.hypot(g.u, g.v));
      if (e.poses.length > 64) e.poses.shift();
    }
  }
}

/** Geometry of the dish for a w × H surface. */
function geo(w: number, H: number): { cx: number; cy: number; Rx: number; Ry: number } {
  const Rx = Math.min(0.33 * w, 0.82 * H);
  return { cx: w / 2, cy: 0.74 * H, Rx, Ry: 0.3 * Rx };
}

/** Throws the drops of a kick of strength f from the highest spikes. */
function lancer(e: EtatFerro, f: number, w: number, H: number, u: number): void {
  e.fSpawn = 0;
  const { Rx } = geo(w, H);
  const L = e.L;
  const ordre = Array.from(L.u, (_, k) => k).sort((x, y) => e.h[y]! - e.h[x]!);
  const n = 4 + Math.round(4 * f);
  for (const k of ordre.slice(0, n)) {
    const h = e.h[k]!;
    const haut = (4 * u + 0.52 * Rx * h) * (0.78 + (0.22 * (L.v[k]! + 1)) / 2);
    const nb = 1 + Math.floor(Math.random() * 3);
    const ang0 = Math.atan2(L.v[k]!, L.u[k]!);
    for (let j = 0; j < nb; j++) {
      const taille = j === 0 ? 1 : 0.35 + 0.25 * Math.random();
      const vz = (3.5 + 6 * Math.random()) * (0.6 + 0.5 * f) * (j === 0 ? 1 : 1.15) * u;
      const ang = ang0 + (Math.random() * 2 - 1) * 1.2;
      const vp = (0.002 + 0.005 * Math.random()) * (0.6 + 0.6 * f) * (L.d[k]! < 0.2 ? 0.6 : 1);
      const z0 = 0.97 * haut;
      const vis = viserGoutte(L.u[k]!, L.v[k]!, z0, vz, Math.cos(ang) * vp, Math.sin(ang) * vp * 1.6, G * u);
      e.drops3.push({
        u: L.u[k]!,
        v: L.v[k]!,
        z: z0,
        vu: vis.vu,
        vv: vis.vv,
        vz,
        r: (2 + 4.5 * Math.random() * (0.5 + 0.5 * h)) * u * taille,
        life: 1,
        col: L.u[k]! < 0 ? 0 : 1,
        sink: 0,
      });
    }
  }
}

function dessinFerro(c: CanvasRenderingContext2D, a: ArgsVue<EtatFerro>): void {
  const e = a.etat;
  const { w, h: H, dpr: u } = a.s;
  const dark = sombre(a.col.bg);
  const { cB, cM, cH, liq } = couleursFerro(a.col, a.choix);
  const add = dark ? 'lighter' : 'source-over';
  const { cx, cy, Rx, Ry } = geo(w, H);
  const Ib = Math.min(1.3, 0.12 + 0.8 * e.fIb + 0.6 * e.fFb);
  const Im = Math.min(1.3, 0.1 + 0.8 * e.fIm + 0.5 * e.fFm);
  const Ih = Math.min(1.3, 0.1 + 0.8 * e.fIh + 0.6 * e.fFh);
  const m = Math.max(w, H);
  // The background and the three studio lights, on a quarter-size image laid over the panel.
  e.fond = reduite(e.fond, w, H, 4, dark ? a.col.bg : '#0f1115');
  const f = e.fond.getContext('2d');
  if (f) {
    f.globalCompositeOperation = add;
    for (const [x, y, r, col, I] of [
      [0.12 * w, 0.5 * H, 0.55 * m, cB, Ib],
      [0.5 * w, 0.05 * H, 0.5 * m, cM, Im],
      [0.88 * w, 0.5 * H, 0.55 * m, cH, Ih],
    ] as const) {
      const g = f.createRadialGradient(x, y, 0, x, y, r);
      g.addColorStop(0, `rgba(${rgbDe(col)},${Math.min(0.5, 0.04 + 0.26 * I)})`);
      g.addColorStop(1, `rgba(${rgbDe(col)},0)`);
      f.fillStyle = g;
      f.fillRect(0, 0, w, H);
    }
  }
  c.globalAlpha = 1;
  c.drawImage(e.fond, 0, 0, w, H);
  c.globalCompositeOperation = 'source-over';
  // The dish: its rim, then the near-black inside.
  const rim = c.createLinearGradient(cx - 1.22 * Rx, 0, cx + 1.22 * Rx, 0);
  rim.addColorStop(0, cB);
  rim.addColorStop(0.5, '#ffffff');
  rim.addColorStop(1, cH);
  c.strokeStyle = rim;
  c.globalAlpha = 0.55;
  c.lineWidth = 2 * u;
  c.beginPath();
  c.ellipse(cx, cy, 1.22 * Rx, 1.22 * Ry, 0, 0, Math.PI * 2);
  c.stroke();
  c.globalAlpha = 0.6;
  c.fillStyle = '#030305';
  c.fill();
  c.globalAlpha = 1;
  // The puddle's body, swollen by kicks, and the lights on it.
  const M0 = Ry * (0.28 + 0.14 * e.fKick);
  const teinte = (g: string): string => (liq ? mixRgb(g, liq, 0.28) : g);
  const by = cy - M0 * 0.35;
  const corps = c.createRadialGradient(cx, by - 0.5 * Ry, 0, cx, by, 1.08 * Rx);
  corps.addColorStop(0, teinte('#262a31'));
  corps.addColorStop(0.55, teinte('#0b0d11'));
  corps.addColorStop(1, teinte('#020203'));
  c.fillStyle = corps;
  c.beginPath();
  c.ellipse(cx, by, 1.08 * Rx, 1.08 * Ry + 0.35 * M0, 0, 0, Math.PI * 2);
  c.fill();
  c.globalCompositeOperation = add;
  for (const [dx, dy, r, col, I] of [
    [-0.55, -0.1, 0.55, cB, Ib],
    [0, -0.7, 0.8, cM, Im],
    [0.55, -0.1, 0.55, cH, Ih],
  ] as const) {
    const sp = lueur(e.sp, col);
    c.globalAlpha = Math.min(0.55, 0.05 + 0.3 * I);
    c.drawImage(sp, cx + dx * Rx - r * Rx, by + dy * Ry - 0.3 * r * Rx, 2 * r * Rx, 0.6 * r * Rx);
  }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
  // Spikes from back to front, drops in between at their depth.
  const L = e.L;
  const cell = Rx / 7.2;
  const gouttes = [...e.drops3].sort((x, y) => x.v - y.v);
  let gi = 0;
  const sM = lueur(e.sp, cM);
  const sH = lueur(e.sp, cH);
  // Row by row of the lattice (one depth each): the bodies in one path, the lit flanks in a
  // few paths by opacity step, then the tips' glows and sparks.
  const NIV = 8;
  const flancs: number[][][] = [[], []];
  for (let k0 = 0; k0 < L.u.length;) {
    const v = L.v[k0]!;
    let k1 = k0;
    while (k1 < L.u.length && L.v[k1] === v) k1++;
    while (gi < gouttes.length && gouttes[gi]!.v <= v) goutte(c, gouttes[gi++]!, cx, cy, Rx, Ry, M0, cB, cH, u, add);
    const persp = 0.78 + (0.22 * (v + 1)) / 2;
    const corps: number[] = [];
    const blanc: number[] = [];
    for (let q = 0; q < NIV; q++) {
      flancs[0]![q] = [];
      flancs[1]![q] = [];
    }
    const pointes: number[] = [];
    for (let k = k0; k < k1; k++) {
      const dd = L.d[k]!;
      const h = e.h[k]!;
      const bx = cx + L.u[k]! * Rx;
      const byk = cy + v * Ry - M0 * (1 - dd * dd);
      const haut = (4 * u + 0.52 * Rx * h) * persp;
      const hw = cell * (0.5 + 0.55 * Math.min(1.2, h)) * persp;
      const tx = bx + e.pen[k]! * haut;
      const ty = byk - haut;
      const mx = byk - haut * 0.45;
      corps.push(bx, byk, hw, mx, tx, ty);
      if (haut > 6 * u) {
        const qg = Math.min(NIV - 1, Math.round(Math.min(0.95, Ib * (0.2 + 0.8 * h)) * (NIV - 1)));
        const qd = Math.min(NIV - 1, Math.round(Math.min(0.95, Ih * (0.2 + 0.8 * h)) * (NIV - 1)));
        flancs[0]![qg]!.push(bx - hw, byk, bx - hw * 0.2, mx, tx, ty);
        flancs[1]![qd]!.push(tx, ty, bx + hw * 0.2, mx, bx + hw, byk);
        blanc.push(bx - hw * 0.15, byk - haut * 0.15, tx, ty);
        const al = Math.min(0.7, Im * (0.15 + 0.6 * h));
        // A glow too faint to see is not drawn.
        if (al >= 0.04) pointes.push(tx, ty, hw * (0.32 + 0.3 * h) * 2.5, al);
      }
      const tw = e.eti[k]!;
      if (tw >= 0.08) pointes.push(tx, ty, -(2 + 8 * tw) * u, Math.min(1, tw));
    }
    c.fillStyle = '#07080b';
    c.beginPath();
    for (let q = 0; q < corps.length; q += 6) {
      const [bx, byk, hw, mx, tx, ty] = corps.slice(q, q + 6) as [number, number, number, number, number, number];
      c.moveTo(bx - hw, byk);
      c.quadraticCurveTo(bx - hw * 0.2, mx, tx, ty);
      c.quadraticCurveTo(bx + hw * 0.2, mx, bx + hw, byk);
      c.closePath();
    }
    c.fill();
    c.lineWidth = Math.max(0.6, 0.9 * u * persp);
    for (let q = 1; q < NIV; q++) {
      c.globalAlpha = q / (NIV - 1);
      for (const [cote, col] of [
        [0, cB],
        [1, cH],
      ] as const) {
        const t = flancs[cote]![q]!;
        if (!t.length) continue;
        c.strokeStyle = col;
        c.beginPath();
        for (let j = 0; j < t.length; j += 6) {
          c.moveTo(t[j]!, t[j + 1]!);
          c.quadraticCurveTo(t[j + 2]!, t[j + 3]!, t[j + 4]!, t[j + 5]!);
        }
        c.stroke();
      }
    }
    c.globalAlpha = 0.22;
    c.strokeStyle = '#ffffff';
    c.lineWidth = Math.max(0.5, 0.5 * u);
    c.beginPath();
    for (let j = 0; j < blanc.length; j += 4) {
      c.moveTo(blanc[j]!, blanc[j + 1]!);
      c.lineTo(blanc[j + 2]!, blanc[j + 3]!);
    }
    c.stroke();
    c.globalCompositeOperation = add;
    for (let q = 0; q < pointes.length; q += 4) {
      const r = pointes[q + 2]!;
      // A negative radius is a spark (the highs' colour), else the glow of the mids.
      poser(c, r < 0 ? sH : sM, pointes[q]!, pointes[q + 1]!, Math.abs(r), pointes[q + 3]!);
    }
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
    k0 = k1;
  }
  while (gi < gouttes.length) goutte(c, gouttes[gi++]!, cx, cy, Rx, Ry, M0, cB, cH, u, add);
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

function goutte(
  c: CanvasRenderingContext2D,
  g: Goutte,
  cx: number,
  cy: number,
  Rx: number,
  Ry: number,
  M0: number,
  cB: string,
  cH: string,
  u: number,
  add: GlobalCompositeOperation,
): void {
  const dd = Math.min(1, Math.hypot(g.u, g.v));
  const x = cx + g.u * Rx;
  const y = cy + g.v * Ry - M0 * (1 - dd * dd) - g.z;
  const col = g.col === 0 ? cB : cH;
  if (g.sink > 0) {
    const s = Math.min(1, g.sink);
    c.fillStyle = '#050608';
    c.beginPath();
    c.ellipse(x, y, g.r * (1 + 0.5 * s), g.r * (0.85 - 0.6 * s), 0, Math.PI, 0);
    c.fill();
    c.globalCompositeOperation = add;
    c.strokeStyle = `rgba(${rgbDe(col)},${0.6 * (1 - s)})`;
    c.lineWidth = u;
    c.stroke();
    c.globalCompositeOperation = 'source-over';
    return;
  }
  const vit = Math.hypot(g.vz, g.vu * Rx, g.vv * Ry);
  const et = 1 + Math.min(0.35, vit / (30 * u));
  const ang = Math.atan2(-g.vz, g.vu * Rx) + Math.PI / 2;
  c.save();
  c.translate(x, y);
  c.rotate(ang);
  c.fillStyle = '#08090c';
  c.beginPath();
  c.ellipse(0, 0, g.r / Math.sqrt(et), g.r * et, 0, 0, Math.PI * 2);
  c.fill();
  c.globalCompositeOperation = add;
  c.strokeStyle = `rgba(${rgbDe(col)},0.85)`;
  c.lineWidth = Math.max(0.8, 0.35 * g.r);
  c.beginPath();
  c.ellipse(0, 0, g.r / Math.sqrt(et), g.r * et, 0, g.col === 0 ? Math.PI * 0.6 : -Math.PI * 0.4, g.col === 0 ? Math.PI * 1.4 : Math.PI * 0.4);
  c.stroke();
  c.fillStyle = 'rgba(255,255,255,0.8)';
  c.beginPath();
  c.arc(-0.3 * g.r, -0.35 * g.r * et, Math.max(0.6, 0.22 * g.r), 0, Math.PI * 2);
  c.fill();
  c.restore();
}

const TREILLIS = treillis();

export const FERRO = vue<EtatFerro>({
  id: 'ferro',
  cle: 'viz.l.ferro',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures'],
  palette: [
    { id: 'liquide', def: '#262a31' },
    { id: 'graves', def: (c) => mixRgb('#ff3d7f', c.a, 0.15) },
    { id: 'mediums', def: (c) => mixRgb('#8a6bff', c.b, 0.1) },
    { id: 'aigus', def: (c) => mixRgb('#36d6ff', c.b, 0.15) },
  ],
  icone: '<path d="M3 18c3 2 15 2 18 0M6 17l2-7 2 7M10 17l2-10 2 10M14 17l2-7 2 7"/>',
  regle: false,
  etat: () => ({
    ec: ecouteNeuve(),
    fer: new Float32Array(NB),
    fD: 0,
    fG: 0.3,
    voc: 0,
    air: 0,
    fKick: 0,
    fIb: 0,
    fIm: 0,
    fIh: 0,
    fFb: 0,
    fFm: 0,
    fFh: 0,
    fSpawn: 0,
    frip: [],
    drops3: [],
    L: TREILLIS,
    h: new Float32Array(TREILLIS.u.length).fill(0.04),
    pen: new Float32Array(TREILLIS.u.length),
    eti: new Float32Array(TREILLIS.u.length),
    nHo: 0,
    couche: { v: 0, x: 0, flux: 0 },
    poses: [],
    sp: new Sprites(),
    fond: null,
    t: 0,
  }),
  pas: pasFerro,
  dessin: dessinFerro,
});

export type { Couleurs };
