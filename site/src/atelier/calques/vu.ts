// The "vu" layer type's drawing: one or two analogue needle meters. Each
// channel's RMS in dB maps to the needle, which follows it smoothly.

import { CV_ONDE, cvDt, cvCol } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, nb, oui, trait, u2 } from './outils_son.ts';

/** The needle's place for a level in dB: −1 at the left stop, 1 at +3 dB, at most 1.08 (the pin). */
export function aiguilleVu(db: number): number {
  const p = ((db + 20) / 23) * 2 - 1;
  return Number.isNaN(p) ? -1 : Math.min(1.08, Math.max(-1, p));
}

/** RMS of a channel in dB: `droite` the right channel, else the left one (twice the mono minus the right). */
function rmsDb(mono: Float32Array, droit: Float32Array, voie: 'g' | 'd' | 'm', gain: number): number {
  let s = 0;
  for (let i = 0; i < CV_ONDE; i++) {
    const d = droit[i] ?? 0;
    const v = voie === 'd' ? d : voie === 'g' ? 2 * (mono[i] ?? 0) - d : (mono[i] ?? 0);
    s += v * v;
  }
  return 20 * Math.log10(Math.max(1e-9, Math.sqrt(s / CV_ONDE) * gain));
}

/** Half the needle's swing. */
const DEMI = (48 * Math.PI) / 180;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const paire = choix(L, 'mode', 'pair') === 'pair';
    const voies: readonly ('g' | 'd' | 'm')[] = paire ? ['g', 'd'] : ['m'];
    const m = Math.min(w, h);
    const r = m * nb(L, 'size', 0.4) * (paire ? 0.62 : 1);
    const k = Math.min(1, Math.max(0, nb(L, 'speed', 7)) * dt);
    const gain = nb(L, 'sens', 1);
    const lw = trait(L, dpr, 2);
    const marques = oui(L, 'marks', true);
    voies.forEach((voie, i) => {
      const cle = `p${i}`;
      const cible = aiguilleVu(rmsDb(F.wave, F.waveR, voie, gain));
      const p = ((S[cle] as number | undefined) ?? -1) + (cible - ((S[cle] as number | undefined) ?? -1)) * k;
      S[cle] = p;
      const cx = paire ? w / 2 + (i === 0 ? -1 : 1) * r * 1.15 : w / 2;
      const cy = h / 2 + r * 0.45;
      // The dial: an arc, its marks and the red zone above 0 VU.
      ctx.lineWidth = lw;
      ctx.strokeStyle = cvCol(L, 0, 0.8);
      ctx.beginPath();
      ctx.arc(cx, cy, r, -Math.PI / 2 - DEMI, -Math.PI / 2 + DEMI);
      ctx.stroke();
      const zero = aiguilleVu(0);
      ctx.strokeStyle = cvCol(L, u2(L));
      ctx.lineWidth = lw * 2;
      ctx.beginPath();
      ctx.arc(cx, cy, r * 0.97, -Math.PI / 2 + zero * DEMI, -Math.PI / 2 + DEMI);
      ctx.stroke();
      if (marques) {
        ctx.lineWidth = Math.max(dpr, lw * 0.6);
        ctx.strokeStyle = cvCol(L, 0, 0.7);
        ctx.beginPath();
        for (const db of [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]) {
          const a = -Math.PI / 2 + aiguilleVu(db) * DEMI;
          const l = db === 0 || db === -10 || db === -20 ? 0.14 : 0.08;
          ctx.moveTo(cx + Math.cos(a) * r * (1 - l), cy + Math.sin(a) * r * (1 - l));
          ctx.lineTo(cx + Math.cos(a) * r, cy + Math.sin(a) * r);
        }
        ctx.stroke();
      }
      // The needle from its pivot.
      const a = -Math.PI / 2 + p * DEMI;
      ctx.strokeStyle = cvCol(L, u2(L));
      ctx.lineWidth = lw;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(cx + Math.cos(a) * r * 1.02, cy + Math.sin(a) * r * 1.02);
      ctx.stroke();
      ctx.fillStyle = cvCol(L, 0);
      ctx.beginPath();
      ctx.arc(cx, cy, lw * 2.2, 0, Math.PI * 2);
      ctx.fill();
    });
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.07);
    ctx.beginPath();
    ctx.arc(s / 2, s * 0.75, s * 0.4, Math.PI * 1.2, Math.PI * 1.8);
    ctx.moveTo(s / 2, s * 0.75);
    ctx.lineTo(s * 0.68, s * 0.38);
    ctx.stroke();
  },
};
