// The "poly3d" layer type's drawing: a turning wireframe solid (cube,
// tetrahedron, octahedron, icosahedron or the 4D hypercube) in perspective,
// faster with the sound, with nested copies at 0.68 of the size. The edges
// are the pairs of vertices at the smallest distance.

import { cvCol, cvDt, cvLvl } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, nb, oui, tableau, trait, u2 } from './outils_son.ts';

const PHI = (1 + Math.sqrt(5)) / 2;

/** The vertices of each solid, as rows of 4 coordinates (w = 0 for the 3D ones). */
function sommetsDe(forme: string): number[][] {
  const s = [-1, 1];
  const v: number[][] = [];
  switch (forme) {
    case 'tetra':
      return [
        [1, 1, 1, 0],
        [1, -1, -1, 0],
        [-1, 1, -1, 0],
        [-1, -1, 1, 0],
      ];
    case 'octa':
      for (const a of s) v.push([a, 0, 0, 0], [0, a, 0, 0], [0, 0, a, 0]);
      return v;
    case 'ico':
      for (const a of s) for (const b of s) v.push([0, a, b * PHI, 0], [a, b * PHI, 0, 0], [a * PHI, 0, b, 0]);
      return v.map((p) => p.map((c) => c / PHI));
    case 'tesseract':
      for (const a of s) for (const b of s) for (const c of s) for (const d of s) v.push([a, b, c, d]);
      return v;
    default:
      for (const a of s) for (const b of s) for (const c of s) v.push([a, b, c, 0]);
      return v;
  }
}

/** The edges: every pair of vertices at the smallest distance between two vertices. */
export function aretes(sommets: readonly (readonly number[])[]): [number, number][] {
  const d2 = (a: readonly number[], b: readonly number[]) => a.reduce((s, x, k) => s + (x - (b[k] ?? 0)) ** 2, 0);
  let min = Infinity;
  for (let i = 0; i < sommets.length; i++) for (let j = i + 1; j < sommets.length; j++) min = Math.min(min, d2(sommets[i]!, sommets[j]!));
  const sortie: [number, number][] = [];
  for (let i = 0; i < sommets.length; i++)
    for (let j = i + 1; j < sommets.length; j++) if (Math.abs(d2(sommets[i]!, sommets[j]!) - min) <= 1e-6 * min) sortie.push([i, j]);
  return sortie;
}

export const FORMES_3D = ['cube', 'tetra', 'octa', 'ico', 'tesseract'] as const;

interface Solide {
  sommets: Float32Array;
  aretes: Uint16Array;
  n: number;
}
const SOLIDES = new Map<string, Solide>();

/** A solid's vertices and edges, computed once. */
export function solide(forme: string): Solide {
  const f = (FORMES_3D as readonly string[]).includes(forme) ? forme : 'cube';
  let s = SOLIDES.get(f);
  if (!s) {
    const v = sommetsDe(f);
    s = { sommets: Float32Array.from(v.flat()), aretes: Uint16Array.from(aretes(v).flat()), n: v.length };
    SOLIDES.set(f, s);
  }
  return s;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const sol = solide(choix(L, 'form', 'cube'));
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const vit = nb(L, 'speed', 0.4) * (1 + nb(L, 'boost', 1) * lv);
    const a = (((S['a'] as number | undefined) ?? 0.6) + vit * dt) % (Math.PI * 20);
    S['a'] = a;
    const ay = a;
    const ax = a * 0.63 + 0.4;
    const aw = a * 0.41;
    const r = m * nb(L, 'size', 0.22) * (1 + nb(L, 'grow', 0.2) * lv);
    const copies = ent(L, 'nest', 0, 0, 8);
    const pts = tableau(S, '_p', sol.n * 3);
    const lw = trait(L, dpr, 2);
    const [cy1, sy1, cx1, sx1, cw1, sw1] = [Math.cos(ay), Math.sin(ay), Math.cos(ax), Math.sin(ax), Math.cos(aw), Math.sin(aw)];
    // Turned and projected once; the copies are scaled about the centre.
    for (let i = 0; i < sol.n; i++) {
      let x = sol.sommets[4 * i]!;
      let y = sol.sommets[4 * i + 1]!;
      let z = sol.sommets[4 * i + 2]!;
      const ww = sol.sommets[4 * i + 3]!;
      if (sol.n === 16) {
        // The 4D turn in the x–w plane, then the perspective from 4D.
        const x4 = x * cw1 - ww * sw1;
        const w4 = x * sw1 + ww * cw1;
        const k4 = 1.6 / (2.6 - w4);
        x = x4 * k4;
        y *= k4;
        z *= k4;
      }
      const x1 = x * cy1 + z * sy1;
      const z1 = -x * sy1 + z * cy1;
      const y1 = y * cx1 - z1 * sx1;
      const z2 = y * sx1 + z1 * cx1;
      const k = 3 / (3.6 - z2);
      pts[3 * i] = x1 * k;
      pts[3 * i + 1] = y1 * k;
      pts[3 * i + 2] = z2;
    }
    ctx.lineJoin = 'round';
    for (let c = copies; c >= 0; c--) {
      const e = r * Math.pow(0.68, c);
      const u = copies ? c / copies : 0;
      ctx.strokeStyle = cvCol(L, u, 1 - 0.5 * u);
      ctx.lineWidth = lw * (1 - 0.4 * u);
      ctx.beginPath();
      for (let k = 0; k < sol.aretes.length; k += 2) {
        const p = sol.aretes[k]!;
        const q = sol.aretes[k + 1]!;
        ctx.moveTo(cx + pts[3 * p]! * e, cy + pts[3 * p + 1]! * e);
        ctx.lineTo(cx + pts[3 * q]! * e, cy + pts[3 * q + 1]! * e);
      }
      ctx.stroke();
      if (oui(L, 'dots', true)) {
        ctx.fillStyle = cvCol(L, u2(L) * (1 - u));
        ctx.beginPath();
        for (let i = 0; i < sol.n; i++) {
          const rd = lw * (1.2 + 0.5 * pts[3 * i + 2]!);
          const x = cx + pts[3 * i]! * e;
          const y = cy + pts[3 * i + 1]! * e;
          ctx.moveTo(x + rd, y);
          ctx.arc(x, y, Math.max(0.5, rd), 0, Math.PI * 2);
        }
        ctx.fill();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    ctx.strokeRect(s * 0.18, s * 0.32, s * 0.46, s * 0.46);
    ctx.strokeRect(s * 0.36, s * 0.18, s * 0.46, s * 0.46);
    ctx.beginPath();
    for (const [x, y] of [
      [0.18, 0.32],
      [0.64, 0.32],
      [0.18, 0.78],
      [0.64, 0.78],
    ] as const) {
      ctx.moveTo(s * x, s * y);
      ctx.lineTo(s * (x + 0.18), s * (y - 0.14));
    }
    ctx.stroke();
  },
};
