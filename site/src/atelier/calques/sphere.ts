// The "sphere" layer type's drawing: a turning 3D sphere of dots, spikes or
// latitude rings in perspective, its latitude bands swelling with the
// spectrum (the lows at the bottom).

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, nb, spectre, tableau, trait } from './outils_son.ts';

/** Latitude bands (each one a part of the spectrum). */
const BANDES = 24;
/** Segments of a latitude ring. */
const SEGMENTS = 48;

/** Points spread evenly over the unit sphere (a Fibonacci lattice): x, y, z in turn. */
export function pointsSphere(n: number, sortie: Float32Array): Float32Array {
  const dor = Math.PI * (3 - Math.sqrt(5));
  for (let i = 0; i < n; i++) {
    const y = 1 - (2 * (i + 0.5)) / n;
    const r = Math.sqrt(Math.max(0, 1 - y * y));
    const a = i * dor;
    sortie[3 * i] = Math.cos(a) * r;
    sortie[3 * i + 1] = y;
    sortie[3 * i + 2] = Math.sin(a) * r;
  }
  return sortie;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 1200, 20, 6000);
    const v = spectre(L, F, S, BANDES, dt);
    const base = tableau(S, '_base', 3 * n);
    if (S['_n'] !== n) {
      pointsSphere(n, base);
      S['_n'] = n;
    }
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const R = m * nb(L, 'r', 0.28);
    const amp = nb(L, 'amp', 0.25);
    const a = (((S['a'] as number | undefined) ?? 0) + nb(L, 'speed', 0.3) * dt) % (Math.PI * 2);
    S['a'] = a;
    const tilt = (nb(L, 'tilt', 20) * Math.PI) / 180;
    const [ca, sa, ct, st] = [Math.cos(a), Math.sin(a), Math.cos(tilt), Math.sin(tilt)];
    const style = choix(L, 'style', 'dots');
    const proj = (x: number, y: number, z: number, out: Float32Array) => {
      const x1 = x * ca + z * sa;
      const z1 = -x * sa + z * ca;
      const y1 = y * ct - z1 * st;
      const z2 = y * st + z1 * ct;
      const k = 2.6 / (2.6 - z2);
      out[0] = cx + x1 * k * R;
      out[1] = cy - y1 * k * R;
      out[2] = z2;
    };
    const p = tableau(S, '_q', 3);
    const q = tableau(S, '_q2', 3);
    const lw = trait(L, dpr, 1.6, 'dot');
    if (style === 'rings') {
      ctx.lineWidth = Math.max(dpr * 0.75, lw * 0.7);
      for (let b = 0; b < BANDES; b++) {
        const y = -1 + (2 * (b + 0.5)) / BANDES;
        const rr = Math.sqrt(1 - y * y);
        const e = 1 + amp * Math.min(1.5, v[b]!);
        ctx.strokeStyle = cvCol(L, b / (BANDES - 1), 0.4 + 0.6 * Math.min(1, v[b]!));
        ctx.beginPath();
        for (let k = 0; k <= SEGMENTS; k++) {
          const t = (k / SEGMENTS) * Math.PI * 2;
          proj(Math.cos(t) * rr * e, y * e, Math.sin(t) * rr * e, p);
          if (k === 0) ctx.moveTo(p[0]!, p[1]!);
          else ctx.lineTo(p[0]!, p[1]!);
        }
        ctx.stroke();
      }
      return;
    }
    // Points by band and by side (the far side dimmer): few style changes per frame.
    for (let face = 0; face < 2; face++)
      for (let b = 0; b < BANDES; b++) {
        const e = 1 + amp * Math.min(1.5, v[b]!);
        const u = b / (BANDES - 1);
        const alpha = face === 0 ? 0.3 : 1;
        ctx.beginPath();
        const i0 = Math.floor(((BANDES - 1 - b) * n) / BANDES);
        const i1 = Math.floor(((BANDES - b) * n) / BANDES);
        for (let i = i0; i < i1; i++) {
          const x = base[3 * i]!;
          const y = base[3 * i + 1]!;
          const z = base[3 * i + 2]!;
          if (style === 'spikes') {
            proj(x, y, z, p);
            if ((p[2]! >= 0 ? 1 : 0) !== face) continue;
            proj(x * e, y * e, z * e, q);
            ctx.moveTo(p[0]!, p[1]!);
            ctx.lineTo(q[0]!, q[1]!);
          } else {
            proj(x * e, y * e, z * e, p);
            if ((p[2]! >= 0 ? 1 : 0) !== face) continue;
            const d = lw * (0.7 + 0.3 * p[2]!);
            ctx.rect(p[0]! - d / 2, p[1]! - d / 2, d, d);
          }
        }
        if (style === 'spikes') {
          ctx.strokeStyle = cvCol(L, u, alpha);
          ctx.lineWidth = Math.max(dpr * 0.5, lw * 0.6);
          ctx.stroke();
        } else {
          ctx.fillStyle = cvCol(L, u, alpha);
          ctx.fill();
        }
      }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (let i = 0; i < 40; i++) {
      const y = 1 - (2 * (i + 0.5)) / 40;
      const r = Math.sqrt(1 - y * y);
      const a = i * 2.4;
      if (Math.sin(a) < 0) continue;
      ctx.fillRect(s / 2 + Math.cos(a) * r * s * 0.38 - s * 0.03, s / 2 - y * s * 0.38 - s * 0.03, s * 0.06, s * 0.06);
    }
  },
};
