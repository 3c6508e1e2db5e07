// The "iso" layer type's drawing: isometric 3D bars, the columns the
// frequencies and the rows the past (a new row at a fixed interval), drawn
// from the back to the front so that nearer bars hide farther ones.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, spectre, tableau, u2 } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const cols = ent(L, 'cols', 14, 2, 64);
    const rows = ent(L, 'rows', 10, 1, 48);
    const v = spectre(L, F, S, cols, dt, false, 'smooth', 0.6);
    // The rows: row 0 is the newest; a ring of rows × cols values.
    const hist = tableau(S, '_hist', rows * cols);
    let tete = (S['tete'] as number | undefined) ?? 0;
    let attente = ((S['att'] as number | undefined) ?? 0) + dt;
    const tous = Math.max(0.01, nb(L, 'every', 0.08));
    if (attente >= tous) {
      attente = Math.min(attente - tous, tous);
      tete = (tete + rows - 1) % rows;
    }
    S['att'] = attente;
    S['tete'] = tete;
    for (let c = 0; c < cols; c++) hist[tete * cols + c] = v[c]!;
    const m = Math.min(w, h);
    const larg = w * Math.min(3, Math.max(0.05, nb(L, 'size', 0.8)));
    // Cell size along each isometric axis (columns go right-down, rows go left-down).
    const cell = larg / (cols + rows);
    const dx = cell * 0.866;
    const dy = cell * 0.5;
    const H = m * nb(L, 'h', 0.35);
    const ox = w / 2 + ((rows - cols) * dx) / 2;
    const oy = h * 0.5 - ((cols + rows) * dy) / 2 + H * 0.5;
    const ax = dx * 0.82;
    const ay = dy * 0.82;
    // By diagonals from the back to the front: the bars of one diagonal never
    // overlap, each diagonal hides only those behind it, so each face of a
    // diagonal is one path (three fills per diagonal). The older rows are at the back.
    const diagonales = cols + rows - 1;
    for (let d = 0; d < diagonales; d++) {
      const fade = 0.3 + (0.7 * (d + 1)) / diagonales;
      const c0 = Math.max(0, d - rows + 1);
      const c1 = Math.min(cols - 1, d);
      for (let face = 0; face < 3; face++) {
        ctx.fillStyle = face === 0 ? cvCol(L, u2(L), fade * 0.6) : face === 1 ? cvCol(L, 0.5 * u2(L), fade * 0.8) : cvCol(L, 0, fade);
        ctx.beginPath();
        for (let c = c0; c <= c1; c++) {
          const rr = d - c;
          const val = Math.min(1.5, hist[((tete + rows - 1 - rr) % rows) * cols + c]!);
          const x = ox + (c - rr) * dx;
          const y = oy + (c + rr) * dy;
          const top = y - Math.max(dpr, val * H);
          if (face === 0) {
            // Left face.
            ctx.moveTo(x - ax, top + ay);
            ctx.lineTo(x, top + 2 * ay);
            ctx.lineTo(x, y + 2 * ay);
            ctx.lineTo(x - ax, y + ay);
          } else if (face === 1) {
            // Right face.
            ctx.moveTo(x + ax, top + ay);
            ctx.lineTo(x, top + 2 * ay);
            ctx.lineTo(x, y + 2 * ay);
            ctx.lineTo(x + ax, y + ay);
          } else {
            // Top face.
            ctx.moveTo(x, top);
            ctx.lineTo(x + ax, top + ay);
            ctx.lineTo(x, top + 2 * ay);
            ctx.lineTo(x - ax, top + ay);
          }
          ctx.closePath();
        }
        ctx.fill();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    for (const [x, hh] of [
      [0.3, 0.3],
      [0.5, 0.5],
      [0.7, 0.25],
    ] as const) {
      ctx.beginPath();
      ctx.moveTo(s * x, s * (0.75 - hh));
      ctx.lineTo(s * (x + 0.1), s * (0.8 - hh));
      ctx.lineTo(s * (x + 0.1), s * 0.85);
      ctx.lineTo(s * x, s * 0.8);
      ctx.lineTo(s * (x - 0.1), s * 0.85);
      ctx.lineTo(s * (x - 0.1), s * (0.8 - hh));
      ctx.closePath();
      ctx.stroke();
    }
  },
};
