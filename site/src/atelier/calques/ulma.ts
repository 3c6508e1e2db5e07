// The "ulma" layer type's drawing: one of the player's scenes inside the layer.
// The scene gets the layer's size, its work canvases and its own state (both kept
// in the layer's memory between frames), a black background, the player's colours
// or the layer's two, and none of the user's per-visualisation colour choices. It
// steps once per frame while a track plays; while a thumbnail is computed or
// nothing plays it shows its still picture covering the layer.

import type { DessinCalque } from './contrat.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    const id = typeof L['viz'] === 'string' ? L['viz'] : 'aurora';
    const deux = L['own'] === true ? ([String(L['c1']), String(L['c2'])] as const) : null;
    const sc = R.scene;
    if (!sc) return;
    if (R.vignette || F.demo) {
      sc.couvrir(ctx, w, h, id, deux);
      return;
    }
    const memoire = (S['scene'] ??= sc.memoire()) as object;
    sc.peindre(ctx, w, h, dpr, id, memoire, { deux, now: F.t * 1000, pas: true, base: R.toile('scene', w, h) });
  },
  ico(ctx, s, c) {
    // A star in a frame: a scene of the player's.
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s / 14);
    ctx.strokeRect(s * 0.12, s * 0.2, s * 0.76, s * 0.6);
    ctx.beginPath();
    for (let i = 0; i < 10; i++) {
      const r = i % 2 ? s * 0.09 : s * 0.22;
      const a = -Math.PI / 2 + (i * Math.PI) / 5;
      const x = s / 2 + r * Math.cos(a);
      const y = s / 2 + r * Math.sin(a);
      if (i) ctx.lineTo(x, y);
      else ctx.moveTo(x, y);
    }
    ctx.closePath();
    ctx.stroke();
  },
};
