// The "rain" layer type: falling rain streaks, snow flakes or code glyphs
// (half-width katakana, digits, symbols), with wind, faster with the sound.

import { cvDt, cvLvl, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes, txt } from './outils_matieres.ts';

const GROUPES = 6;
/** The code glyphs: half-width katakana, digits and a few symbols. */
const GLYPHES: string[] = [];
for (let c = 0xff66; c <= 0xff9d; c++) GLYPHES.push(String.fromCharCode(c));
for (const c of '0123456789:=+*<>¦|') GLYPHES.push(c);

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.rain, Math.max(10, nb(L, 'n', 220))));
    const mode = txt(L, 'mode', 'rain');
    // Per drop: x, y (0..1), speed factor, glyph / colour place.
    const p = tableau(S, 'p', n * 4);
    if (S['_n'] !== n) {
      for (let i = 0; i < n; i++) {
        p[4 * i] = Math.random();
        p[4 * i + 1] = Math.random();
        p[4 * i + 2] = 0.5 + Math.random();
        p[4 * i + 3] = Math.random();
      }
      S['_n'] = n;
    }
    const base = mode === 'snow' ? 0.12 : mode === 'code' ? 0.25 : 1.1;
    const v = nb(L, 'speed', 1) * base * (1 + lv * nb(L, 'boost', 1));
    const vent = nb(L, 'wind', 0.2) * (mode === 'snow' ? 0.3 : 0.5);
    const s = nb(L, 'size', 0.02) * m;
    for (let i = 0; i < n; i++) {
      const k = p[4 * i + 2]!;
      p[4 * i + 1]! += ((v * k * dt) / h) * m;
      p[4 * i]! += (vent * k * dt * m + (mode === 'snow' ? Math.sin(F.t * 1.3 + i) * m * 0.02 * dt : 0)) / w;
      if (p[4 * i + 1]! > 1.05) {
        p[4 * i + 1] = -0.05;
        p[4 * i] = Math.random();
      }
      if (p[4 * i]! < -0.05) p[4 * i]! += 1.1;
      else if (p[4 * i]! > 1.05) p[4 * i]! -= 1.1;
    }
    const cols = teintes(L, S, GROUPES);
    if (mode === 'code') {
      ctx.font = `${Math.max(6, Math.round(s * 1.3))}px monospace`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      // A drop changes its glyph now and then.
      const tick = Math.floor(F.t * 8);
      for (let i = 0; i < n; i++) {
        const g = GLYPHES[(Math.floor(p[4 * i + 3]! * 997) + (i % 4 === 0 ? tick : 0)) % GLYPHES.length]!;
        ctx.fillStyle = cols[Math.min(GROUPES - 1, Math.floor(p[4 * i + 3]! * GROUPES))]!;
        ctx.fillText(g, p[4 * i]! * w, p[4 * i + 1]! * h);
      }
      return;
    }
    for (let c = 0; c < GROUPES; c++) {
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        if (Math.min(GROUPES - 1, Math.floor(p[4 * i + 3]! * GROUPES)) !== c) continue;
        const x = p[4 * i]! * w;
        const y = p[4 * i + 1]! * h;
        const k = p[4 * i + 2]!;
        if (mode === 'snow') {
          const r = s * 0.25 * k;
          ctx.moveTo(x + r, y);
          ctx.arc(x, y, r, 0, 2 * Math.PI);
        } else {
          const l = s * 2.5 * k * (1 + 0.5 * lv);
          ctx.moveTo(x, y);
          ctx.lineTo(x - vent * l * 0.5, y - l);
        }
      }
      if (mode === 'snow') {
        ctx.fillStyle = cols[c]!;
        ctx.fill();
      } else {
        ctx.strokeStyle = cols[c]!;
        ctx.lineWidth = Math.max(1, s * 0.08);
        ctx.stroke();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.lineCap = 'round';
    ctx.beginPath();
    for (const [x, y] of [
      [0.25, 0.2],
      [0.5, 0.35],
      [0.75, 0.15],
      [0.35, 0.6],
      [0.65, 0.62],
    ] as const) {
      ctx.moveTo(x * s, y * s);
      ctx.lineTo((x - 0.06) * s, (y + 0.22) * s);
    }
    ctx.stroke();
  },
};
