// Pulsar: a star field rushing towards the viewer around a circular core; 72 frequency
// bands become pairs of rays around the core (lows at the bottom, highs at the top,
// mirrored left and right). Kicks swell the core and speed the stars, mid attacks send
// rings outwards, high hits brighten the stars; the track's progress runs as an arc
// inside the core. The rays' glow is a pre-blurred sprite stretched along each ray.

import { bandDb, dbN, dynb, fAt } from '../commun/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, mixRgb, rgbDe, sentir, Sprites, type Ecoute } from './scenes_outils.ts';

const NB = 72;
const ETOILES = 260;
/** The rays' glow reach, units (a blur of 12 units around the line). */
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
  sp: Sprites;
}

/** A soft bar: across its width a Gaussian-like profile, along its length faded at both ends; white, tinted at drawing. */
function barre(sp: Sprites, hex: string): HTMLCanvasElement {
  return sp.obtenir(`b${hex}`, 64, (c, t) => {
    const r = rgbDe(hex);
    const g = c.createLinearGradient(0, 0, t, 0);
    g.addColorStop(0, `rgba(${r},0)`);
    g.addColorStop(0.3, `rgba(${r},0.18)`);
    g.addColorStop(0.5, `rgba(${r},0.7)`);
    g.addColorStop(0.7, `rgba(${r},0.18)`);
    g.addColorStop(1, `rgba(${r},0)`);
    c.fillStyle = g;
    c.fillRect(0, 0, t, t);
    const m = c.createLinearGradient(0, 0, 0, t);
    m.addColorStop(0, 'rgba(0,0,0,0)');
    m.addColorStop(0.2, 'rgba(0,0,0,1)');
    m.addColorStop(0.8, 'rgba(0,0,0,1)');
    m.addColorStop(1, 'rgba(0,0,0,0)');
    c.globalCompositeOperation = 'destination-in';
    c.fillStyle = m;
    c.fillRect(0, 0, t, t);
  });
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
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.fillStyle = col.bg;
  c.fillRect(0, 0, w, H);
  const halo = c.createRadialGradient(cx, cy, 0.5 * r0, cx, cy, 0.6 * m);
  halo.addColorStop(0, `rgba(${rgbDe(col.a)},${Math.min(0.85, 0.08 + 0.16 * P.loud + 0.45 * kick)})`);
  halo.addColorStop(0.45, `rgba(${rgbDe(col.b)},0.05)`);
  halo.addColorStop(1, `rgba(${rgbDe(col.b)},0)`);
  c.fillStyle = halo;
  c.fillRect(0, 0, w, H);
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
  // Rays: glow sprites first, then the lines, in six groups of colour.
  const maxL = Math.max(8 * u, Math.min(1.3 * base, (Math.min(w, H) / 2 - r0 - 4 * u) * 0.95));
  const lw = Math.max(1.5 * u, ((Math.PI * r0) / NB) * 0.55);
  const r1 = r0 + 4 * u;
  const couleurs = Array.from({ length: 6 }, (_, g) => mixRgb(col.a, col.b, (g + 0.5) / 6));
  const glow = LUEUR * u;
  c.globalCompositeOperation = 'lighter';
  for (let i = 0; i < NB; i++) {
    const len = 1.5 * u + e.pul[i]! * maxL;
    const sp = barre(e.sp, couleurs[Math.floor((i * 6) / NB)]!);
    for (const sgn of [1, -1]) {
      const ang = Math.PI / 2 + (sgn * (i + 0.5) * Math.PI) / NB;
      c.save();
      c.translate(cx, cy);
      c.rotate(ang);
      c.globalAlpha = 0.8;
      // The sprite's profile runs across its width: turned a quarter, it lies along the ray.
      c.rotate(Math.PI / 2);
      c.drawImage(sp, -glow - lw / 2, -(r1 + len + glow), 2 * glow + lw, len + 2 * glow);
      c.restore();
    }
  }
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.lineWidth = lw;
  c.lineCap = 'butt';
  for (let g = 0; g < 6; g++) {
    c.strokeStyle = couleurs[g]!;
    c.beginPath();
    for (let i = Math.ceil((g * NB) / 6); i < ((g + 1) * NB) / 6; i++) {
      const len = 1.5 * u + e.pul[i]! * maxL;
      for (const sgn of [1, -1]) {
        const ang = Math.PI / 2 + (sgn * (i + 0.5) * Math.PI) / NB;
        const co = Math.cos(ang);
        const si = Math.sin(ang);
        c.moveTo(cx + co * r1, cy + si * r1);
        c.lineTo(cx + co * (r1 + len), cy + si * (r1 + len));
      }
    }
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
      sp: new Sprites(),
    };
  },
  pas: pasPulsar,
  dessin: dessinPulsar,
});
