// Pulsar: a star field rushing towards the viewer around a circular core; 72 frequency
// bands become pairs of rays around the core (lows at the bottom, highs at the top,
// mirrored left and right). Kicks swell the core and speed the stars, mid attacks send
// rings outwards, high hits brighten the stars; the track's progress runs as an arc
// inside the core. The rays' glow is drawn small and blurred through the image effects.

import { bandDb, dbN, dynb, fAt } from '../commun/index.ts';
import { appliquerImage } from '../effets/commun/effets.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, mixRgb, reduite, rgbDe, sentir, type Ecoute } from './scenes_outils.ts';

const NB = 72;
const ETOILES = 260;
/** The rays' glow, units: the blur a shadow of 12 units gives (a deviation of half that). */
const LUEUR = 12;

export interface EtatPulsar {
  ec: Ecoute;
  pul: Float32Array;
  rot: number;
  sx: Float32Array;
  sy: Float32Array;
  sz: Float32Array;
  spz: Float32Array;
  pring: { r: number; life: number; s: number }[];
  fond: HTMLCanvasElement | null;
  lueur: HTMLCanvasElement | null;
}

function pasPulsar(a: ArgsVue<EtatPulsar>): void {
  const e = a.etat;
  if (!sentir(e.ec, a)) return;
  const T = e.ec.T!;
  const P = e.ec.P;
  const dt = P.dt;
  for (let i = 0; i < NB; i++) {
    const v = dynb(T, 'dpul', i, dbN(bandDb(T.freq, T.sr, fAt(i / NB), fAt((i + 1) / NB))), 1.6, i / NB);
    const o = e.pul[i]!;
    e.pul[i] = v > o ? v : 0.86 * o + 0.14 * v;
  }
  const sp = (0.004 + 0.012 * P.loud + 0.06 * Math.min(1.3, P.hit) + 0.02 * P.hp) * dt;
  if (P.mo > 0) e.pring.push({ r: 0, life: 1, s: P.mo });
  for (let i = e.pring.length - 1; i >= 0; i--) {
    const r = e.pring[i]!;
    r.r += 0.028 * dt;
    r.life -= 0.03 * dt;
    if (r.life <= 0) e.pring.splice(i, 1);
  }
  for (let i = 0; i < ETOILES; i++) {
    e.spz[i] = e.sz[i]!;
    e.sz[i] = e.sz[i]! - sp;
    if (e.sz[i]! <= 0.03) {
      e.sx[i] = Math.random() * 2 - 1;
      e.sy[i] = Math.random() * 2 - 1;
      e.sz[i] = e.spz[i] = 1;
    }
  }
  e.rot += (0.004 + 0.04 * Math.min(1.3, P.hit) + 0.03 * P.mo) * dt;
}

function dessinPulsar(c: CanvasRenderingContext2D, a: ArgsVue<EtatPulsar>): void {
  const e = a.etat;
  const { w, h: H, dpr: u } = a.s;
  const col = a.col;
  const P = e.ec.P;
  const kick = Math.min(1.3, P.hit);
  const cx = w / 2;
  const cy = H / 2;
  const base = Math.min(0.2 * H, 0.16 * w);
  const r0 = base * (1 + 0.3 * kick);
  const m = Math.max(w, H);
  const maxL = Math.max(8 * u, Math.min(1.3 * base, (Math.min(w, H) / 2 - r0 - 4 * u) * 0.95));
  const lw = Math.max(1.5 * u, ((Math.PI * r0) / NB) * 0.55);
  const r1 = r0 + 4 * u;
  const couleurs = Array.from({ length: 6 }, (_, g) => mixRgb(col.a, col.b, (g + 0.5) / 6));
  /** The rays of group g as one path: two per band from r1, mirrored left and right. */
  const rayons = (x: CanvasRenderingContext2D, g: number): void => {
    x.beginPath();
    for (let i = Math.ceil((g * NB) / 6); i < ((g + 1) * NB) / 6; i++) {
      const len = 1.5 * u + e.pul[i]! * maxL;
      for (const sgn of [1, -1]) {
        const ang = Math.PI / 2 + (sgn * (i + 0.5) * Math.PI) / NB;
        const co = Math.cos(ang);
        const si = Math.sin(ang);
        x.moveTo(cx + co * r1, cy + si * r1);
        x.lineTo(cx + co * (r1 + len), cy + si * (r1 + len));
      }
    }
  };
  // The rays' glow: the rays on a quarter-size image blurred through the image effects (a
  // blur of 12 units around each line, as a shadow would give, for the cost of one small image).
  e.lueur = reduite(e.lueur, w, H, 4, null);
  const l = e.lueur.getContext('2d');
  if (l) {
    l.lineWidth = 2 * lw;
    l.globalAlpha = 0.9;
    for (let g = 0; g < 6; g++) {
      l.strokeStyle = couleurs[g]!;
      rayons(l, g);
      l.stroke();
    }
    const d = l.getImageData(0, 0, e.lueur.width, e.lueur.height);
    appliquerImage(d.data, d.width, d.height, { flou: (LUEUR * u) / 2 / 4 });
    l.putImageData(d, 0, 0);
  }
  // Background, halo and glow on a quarter-size image laid over the panel.
  e.fond = reduite(e.fond, w, H, 4, col.bg);
  const f = e.fond.getContext('2d');
  if (f) {
    const halo = f.createRadialGradient(cx, cy, 0.5 * r0, cx, cy, 0.6 * m);
    halo.addColorStop(0, `rgba(${rgbDe(col.a)},${Math.min(0.85, 0.08 + 0.16 * P.loud + 0.45 * kick)})`);
    halo.addColorStop(0.45, `rgba(${rgbDe(col.b)},0.05)`);
    halo.addColorStop(1, `rgba(${rgbDe(col.b)},0)`);
    f.fillStyle = halo;
    f.fillRect(0, 0, w, H);
    f.globalCompositeOperation = 'lighter';
    f.drawImage(e.lueur, 0, 0, w, H);
  }
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.drawImage(e.fond, 0, 0, w, H);
  // Stars: streaks from the previous depth to the current one, grouped by opacity and width.
  const s = 0.3 * m;
  const groupes = new Map<number, number[]>();
  for (let i = 0; i < ETOILES; i++) {
    const z = e.sz[i]!;
    const pz = e.spz[i]!;
    const x1 = cx + (e.sx[i]! / z) * s;
    const y1 = cy + (e.sy[i]! / z) * s;
    if (x1 < 0 || y1 < 0 || x1 > w || y1 > H) continue;
    const x0 = cx + (e.sx[i]! / pz) * s;
    const y0 = cy + (e.sy[i]! / pz) * s;
    const op = Math.min(1, 1.3 * (1 - z) * (0.75 + 0.6 * P.hp));
    const ko = Math.round(op * 8);
    if (ko <= 0) continue;
    const kl = Math.min(3, Math.floor((1 - z) * 4));
    const cle = ko * 4 + kl;
    let g = groupes.get(cle);
    if (!g) groupes.set(cle, (g = []));
    g.push(x0, y0, x1, y1);
  }
  c.strokeStyle = col.text;
  c.lineCap = 'round';
  for (const [cle, pts] of groupes) {
    const kl = cle % 4;
    c.globalAlpha = Math.floor(cle / 4) / 8;
    c.lineWidth = (0.5 + 1.6 * ((kl + 0.5) / 4)) * (1 + 0.5 * P.hp) * u;
    c.beginPath();
    for (let k = 0; k < pts.length; k += 4) {
      c.moveTo(pts[k]!, pts[k + 1]!);
      c.lineTo(pts[k + 2]!, pts[k + 3]!);
    }
    c.stroke();
  }
  c.globalAlpha = 1;
  // Rings from the mid attacks.
  c.strokeStyle = col.b;
  for (const r of e.pring) {
    c.globalAlpha = Math.max(0, r.life * 0.55 * r.s);
    c.lineWidth = (1 + 2 * r.life) * u;
    c.beginPath();
    c.arc(cx, cy, r0 * (1.05 + 1.6 * r.r), 0, Math.PI * 2);
    c.stroke();
  }
  c.globalAlpha = 1;
  // Rays over their glow, in six groups of colour.
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.lineWidth = lw;
  c.lineCap = 'butt';
  for (let g = 0; g < 6; g++) {
    c.strokeStyle = couleurs[g]!;
    rayons(c, g);
    c.stroke();
  }
  // The core.
  c.fillStyle = col.bg;
  c.beginPath();
  c.arc(cx, cy, r0, 0, Math.PI * 2);
  c.fill();
  const wg = c.createLinearGradient(cx - r0, 0, cx + r0, 0);
  wg.addColorStop(0, col.wa);
  wg.addColorStop(1, col.wb);
  c.strokeStyle = wg;
  c.lineWidth = 1.5 * u;
  c.stroke();
  c.strokeStyle = col.line;
  c.lineWidth = u;
  for (const f of [0.8, 0.62, 0.44]) {
    c.beginPath();
    c.arc(cx, cy, f * r0, 0, Math.PI * 2);
    c.stroke();
  }
  const duree = a.duree ?? 0;
  if (duree > 0) {
    const pg = c.createLinearGradient(cx - r0, 0, cx + r0, 0);
    pg.addColorStop(0, col.a);
    pg.addColorStop(1, col.b);
    c.strokeStyle = pg;
    c.lineWidth = 3 * u;
    c.lineCap = 'round';
    const f = Math.min(1, Math.max(0, a.pos / duree));
    c.beginPath();
    c.arc(cx, cy, Math.max(1, r0 - 7 * u), -Math.PI / 2, -Math.PI / 2 + f * Math.PI * 2);
    c.stroke();
  }
  c.fillStyle = col.head;
  c.beginPath();
  c.arc(cx + Math.cos(e.rot) * 0.53 * r0, cy + Math.sin(e.rot) * 0.53 * r0, 2.4 * u, 0, Math.PI * 2);
  c.fill();
  c.fillStyle = col.text;
  c.beginPath();
  c.arc(cx, cy, 3 * (1 + kick) * u, 0, Math.PI * 2);
  c.fill();
}

export const PULSAR = vue<EtatPulsar>({
  id: 'pulsar',
  cle: 'viz.l.pulsar',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures'],
  palette: [
    { id: 'graves', cible: 'a' },
    { id: 'aigus', cible: 'b' },
  ],
  icone: '<circle cx="12" cy="12" r="3.5"/><path d="M12 2v4M12 18v4M2 12h4M18 12h4M5 5l3 3M16 16l3 3M19 5l-3 3M8 16l-3 3"/>',
  regle: false,
  progres: false,
  etat: () => {
    const sz = Float32Array.from({ length: ETOILES }, () => 0.03 + 0.97 * Math.random());
    return {
      ec: ecouteNeuve(),
      pul: new Float32Array(NB),
      rot: 0,
      sx: Float32Array.from({ length: ETOILES }, () => Math.random() * 2 - 1),
      sy: Float32Array.from({ length: ETOILES }, () => Math.random() * 2 - 1),
      sz,
      spz: Float32Array.from(sz),
      pring: [],
      fond: null,
      lueur: null,
    };
  },
  pas: pasPulsar,
  dessin: dessinPulsar,
});
