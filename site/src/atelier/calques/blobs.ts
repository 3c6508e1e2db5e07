// The "blobs" layer type's drawing: metaballs drifting and swelling with the
// spectrum, their field computed on a small grid ("res" columns, rows in
// proportion) and enlarged; filled, outlined or glowing.

import { cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { agrandir, choix, ent, nb, palette, petiteImage, spectre, tableau } from './outils_son.ts';

/** Each pixel's value from the field f (1 on the surface of the balls): alpha 0..255 and the position in the colours 0..255. */
export function pixelBoules(f: number, style: string): number {
  if (style === 'line') return Math.max(0, 1 - Math.abs(f - 1) * 5) * 255;
  if (style === 'glow') return Math.min(1, f * f * 0.6) * 255;
  return Math.min(1, Math.max(0, (f - 0.9) * 6)) * 255;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 7, 1, 32);
    const v = spectre(L, F, S, n, dt);
    const cols = ent(L, 'res', 110, 16, 320);
    // Rows in proportion, at most twice the columns (a tall layer).
    const rows = Math.min(2 * cols, Math.max(4, Math.round((cols * h) / Math.max(1, w))));
    const p = petiteImage(R, S, 'blobs', cols, rows);
    if (!p) return;
    const t = ((S['t'] as number | undefined) ?? 0) + nb(L, 'speed', 0.3) * dt;
    S['t'] = t;
    const taille = nb(L, 'size', 0.14);
    const swell = nb(L, 'swell', 0.5);
    // The balls in grid pixels: x, y and squared radius.
    const b = tableau(S, '_b', 3 * n);
    const m = Math.min(cols, rows);
    for (let i = 0; i < n; i++) {
      const x = 0.5 + 0.38 * Math.sin(t * (0.7 + 0.13 * i) + i * 1.7) * Math.cos(t * 0.31 + i);
      const y = 0.5 + 0.38 * Math.cos(t * (0.5 + 0.11 * i) + i * 2.3);
      const r = m * taille * (0.7 + (0.3 * ((i * 37) % 7)) / 7) * (1 + swell * Math.min(1.5, v[i]!));
      b[3 * i] = x * cols;
      b[3 * i + 1] = y * rows;
      b[3 * i + 2] = r * r;
    }
    const style = choix(L, 'style', 'fill');
    const pal = palette(L, S);
    const d = p.img.data;
    for (let y = 0; y < rows; y++)
      for (let x = 0; x < cols; x++) {
        let f = 0;
        for (let i = 0; i < n; i++) {
          const dx = x + 0.5 - b[3 * i]!;
          const dy = y + 0.5 - b[3 * i + 1]!;
          f += b[3 * i + 2]! / (dx * dx + dy * dy + 0.5);
        }
        const a = pixelBoules(f, style);
        const u = Math.min(255, Math.max(0, Math.round((f - 0.8) * 90)));
        const o = 4 * (y * cols + x);
        d[o] = pal[3 * u]!;
        d[o + 1] = pal[3 * u + 1]!;
        d[o + 2] = pal[3 * u + 2]!;
        d[o + 3] = a;
      }
    agrandir(ctx, p, w, h);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.arc(s * 0.38, s * 0.58, s * 0.2, 0, Math.PI * 2);
    ctx.arc(s * 0.64, s * 0.36, s * 0.15, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillRect(s * 0.45, s * 0.42, s * 0.14, s * 0.14);
  },
};
