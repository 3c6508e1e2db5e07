// The "harmony" layer type's drawing: the twelve notes on a circle (circle of
// fifths or chromatic order), lit by the chroma, the notes sounding together
// linked (a triad draws a triangle), with optional rays and names.

import { cvCol } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, nb, oui, tableau, trait, u2 } from './outils_son.ts';

/** The notes' names by pitch class, from C (French labels, translated by the page). */
export const NOMS_NOTES = ['Do', 'Do♯', 'Ré', 'Mi♭', 'Mi', 'Fa', 'Fa♯', 'Sol', 'La♭', 'La', 'Si♭', 'Si'] as const;

/** The place (0..11) of a pitch class on the circle: by fifths, or in chromatic order. */
export const placeNote = (pc: number, quintes: boolean): number => (quintes ? (pc * 7) % 12 : pc);

/** The pitch classes sounding: at least half the strongest chroma value, and above a floor. */
export function notesJouees(chroma: Float32Array, sortie: Float32Array): number {
  let max = 0;
  for (let i = 0; i < 12; i++) max = Math.max(max, chroma[i] ?? 0);
  let n = 0;
  for (let i = 0; i < 12; i++) {
    const on = max > 0.08 && (chroma[i] ?? 0) >= 0.5 * max;
    sortie[i] = on ? 1 : 0;
    if (on) n++;
  }
  return n;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    const quintes = choix(L, 'order', 'fifths') === 'fifths';
    const m = Math.min(w, h);
    const r = m * nb(L, 'r', 0.32);
    const rd = m * nb(L, 'dot', 0.06);
    const cx = w / 2;
    const cy = h / 2;
    const sens = nb(L, 'sens', 1);
    const joue = tableau(S, '_on', 12);
    notesJouees(F.chroma, joue);
    const xs = tableau(S, '_x', 12);
    const ys = tableau(S, '_y', 12);
    for (let pc = 0; pc < 12; pc++) {
      const a = -Math.PI / 2 + (placeNote(pc, quintes) / 12) * Math.PI * 2;
      xs[pc] = cx + Math.cos(a) * r;
      ys[pc] = cy + Math.sin(a) * r;
    }
    const lw = trait(L, dpr, 2);
    // The circle.
    ctx.strokeStyle = cvCol(L, 0, 0.25);
    ctx.lineWidth = lw * 0.6;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, Math.PI * 2);
    ctx.stroke();
    if (oui(L, 'rays')) {
      ctx.lineWidth = lw;
      for (let pc = 0; pc < 12; pc++) {
        const k = Math.min(1, (F.chroma[pc] ?? 0) * sens * 1.2);
        if (k < 0.05) continue;
        ctx.strokeStyle = cvCol(L, placeNote(pc, quintes) / 12, k);
        ctx.beginPath();
        ctx.moveTo(cx, cy);
        ctx.lineTo(cx + (xs[pc]! - cx) * k, cy + (ys[pc]! - cy) * k);
        ctx.stroke();
      }
    }
    if (oui(L, 'links', true)) {
      ctx.strokeStyle = cvCol(L, u2(L), 0.85);
      ctx.lineWidth = lw;
      ctx.lineJoin = 'round';
      ctx.beginPath();
      for (let a = 0; a < 12; a++) {
        if (!joue[a]) continue;
        for (let b = a + 1; b < 12; b++) {
          if (!joue[b]) continue;
          ctx.moveTo(xs[a]!, ys[a]!);
          ctx.lineTo(xs[b]!, ys[b]!);
        }
      }
      ctx.stroke();
    }
    const noms = oui(L, 'names', true);
    if (noms) {
      ctx.font = `600 ${Math.max(8, Math.round(rd * 0.8))}px system-ui, sans-serif`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
    }
    for (let pc = 0; pc < 12; pc++) {
      const k = Math.min(1, (F.chroma[pc] ?? 0) * sens * 1.2);
      const u = placeNote(pc, quintes) / 12;
      ctx.fillStyle = cvCol(L, u, 0.18 + 0.82 * k);
      ctx.beginPath();
      ctx.arc(xs[pc]!, ys[pc]!, rd * (0.55 + 0.45 * k), 0, Math.PI * 2);
      ctx.fill();
      if (noms) {
        const nom = NOMS_NOTES[pc]!;
        ctx.fillStyle = `rgba(255,255,255,${(0.45 + 0.55 * k).toFixed(3)})`;
        const dx = ((xs[pc]! - cx) / Math.max(1, r)) * rd * 1.9;
        const dy = ((ys[pc]! - cy) / Math.max(1, r)) * rd * 1.9;
        ctx.fillText(R.tl ? R.tl(nom) : nom, xs[pc]! + dx, ys[pc]! + dy);
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.fillStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    ctx.beginPath();
    const p = (i: number) =>
      [s / 2 + Math.cos(-Math.PI / 2 + (i / 12) * Math.PI * 2) * s * 0.36, s / 2 + Math.sin(-Math.PI / 2 + (i / 12) * Math.PI * 2) * s * 0.36] as const;
    for (let i = 0; i < 12; i++) {
      const [x, y] = p(i);
      ctx.moveTo(x + s * 0.05, y);
      ctx.arc(x, y, s * 0.05, 0, Math.PI * 2);
    }
    ctx.fill();
    ctx.beginPath();
    const [a, b, d] = [p(0), p(4), p(8)];
    ctx.moveTo(a[0], a[1]);
    ctx.lineTo(b[0], b[1]);
    ctx.lineTo(d[0], d[1]);
    ctx.closePath();
    ctx.stroke();
  },
};
