// The "mosaic" layer type's drawing: a grid of cells lit as an equaliser
// (each column a band, lit from the bottom), scattered (each cell its own
// band), or from the centre outward.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, hasard, nb, oui, spectre } from './outils_son.ts';

/** The bands of the scattered cells: a fixed shuffle per grid size. */
function melange(S: Record<string, unknown>, n: number): Uint16Array {
  let m = S['_mel'] as Uint16Array | undefined;
  if (!m || m.length !== n) {
    m = new Uint16Array(n);
    const r = hasard(n * 7919);
    for (let i = 0; i < n; i++) m[i] = i;
    for (let i = n - 1; i > 0; i--) {
      const j = Math.floor(r() * (i + 1));
      const t = m[i]!;
      m[i] = m[j]!;
      m[j] = t;
    }
    S['_mel'] = m;
  }
  return m;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const dt = cvDt(S, F);
    const cols = ent(L, 'cols', 24, 1, 128);
    const rows = ent(L, 'rows', 14, 1, 80);
    const mode = choix(L, 'mode', 'eq');
    const cw = w / cols;
    const chh = h / rows;
    const g = Math.min(0.95, Math.max(0, nb(L, 'gap', 0.18)));
    const bw = cw * (1 - g);
    const bh = chh * (1 - g);
    const rond = oui(L, 'round') && typeof ctx.roundRect === 'function';
    const rr = Math.min(bw, bh) * 0.3;
    // Cells by brightness step: one fill per step.
    const PAS = 6;
    const n = mode === 'eq' ? cols : mode === 'center' ? Math.ceil(Math.hypot(cols, rows) / 2) + 1 : Math.min(cols * rows, 512);
    const v = spectre(L, F, S, n, dt);
    const mel = mode === 'scatter' ? melange(S, cols * rows) : null;
    for (let p = 1; p <= PAS; p++) {
      ctx.fillStyle = cvCol(L, p / PAS, 0.25 + (0.75 * p) / PAS);
      ctx.beginPath();
      for (let c = 0; c < cols; c++)
        for (let r = 0; r < rows; r++) {
          let lum: number;
          if (mode === 'eq') {
            // The column's level lights the cells from the bottom.
            const hauteur = Math.min(1.2, v[c]!) * rows;
            const depuisBas = rows - 1 - r;
            lum = Math.min(1, Math.max(0, hauteur - depuisBas)) * (0.5 + (0.5 * depuisBas) / rows + 0.5 * Math.min(1, v[c]!));
          } else if (mode === 'center') {
            const d = Math.hypot(c - (cols - 1) / 2, r - (rows - 1) / 2);
            lum = Math.min(1, v[Math.min(n - 1, Math.floor(d))]! * 1.2);
          } else lum = Math.min(1, v[mel![c * rows + r]! % n]! * 1.2);
          if (Math.min(PAS, Math.ceil(lum * PAS - 1e-6)) !== p) continue;
          const x = c * cw + (cw - bw) / 2;
          const y = r * chh + (chh - bh) / 2;
          if (rond) ctx.roundRect(x, y, bw, bh, rr);
          else ctx.rect(x, y, bw, bh);
        }
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (let i = 0; i < 4; i++)
      for (let j = 0; j < 4; j++) if ((i + j) % 2 === 0 || j > 2 - (i % 3)) ctx.fillRect(s * (0.12 + i * 0.2), s * (0.12 + j * 0.2), s * 0.15, s * 0.15);
  },
};
