// The linear analyser: the spectrum as bars from 0 to half the sample rate, with falling peaks.

import { noteDe, pasLin, zoneBarres } from '../commun/index.ts';
import { vue } from './contrat.ts';
import { grad, lignesDb, reperesX } from './outils.ts';

interface EtatLin {
  /** The bars and peaks the last drawing showed. */
  bars: Float32Array;
  pk: Float32Array;
}

export const LIN = vue<EtatLin>({
  id: 'lin',
  cle: 'viz.l.lin',
  genre: 'mesure',
  entrees: ['spectre'],
  palette: [
    { id: 'graves', cible: 'wa' },
    { id: 'aigus', cible: 'wb' },
    { id: 'cretes', cible: 'acc' },
  ],
  icone: '<path d="M3 20h18M5 18v-6M9 18V8M13 18v-4M17 18V6M21 18v-8"/>',
  etat: () => ({ bars: new Float32Array(600), pk: new Float32Array(600) }),
  fond(c, { A, s, col }) {
    lignesDb(c, s, col);
    const top = A.sr / 2;
    const pas = top > 30000 ? 5000 : 2000;
    const r: [string, number][] = [];
    for (let f = pas; f < top; f += pas) r.push([`${f / 1000}k`, (f / top) * s.w]);
    reperesX(c, s, col, r);
  },
  pas({ A, s }) {
    pasLin(A, s.w, s.dpr);
  },
  zone(z, { A, s, etat }) {
    const n = A.nBars;
    const H = s.lanesH;
    zoneBarres(
      z,
      etat.bars,
      A.bars,
      etat.pk,
      A.pk,
      n,
      (i) => [Math.round((i * s.w) / n), A.bw],
      H,
      0.94 * H,
      Math.max(1, Math.round(1.5 * s.dpr)),
      s.dpr,
      false,
    );
  },
  dessin(c, { A, s, col }) {
    const n = A.nBars;
    const { w, dpr } = s;
    const H = s.lanesH;
    const Hh = 0.94 * H;
    c.fillStyle = grad(c, col.wa, col.wb, 0, w);
    for (let i = 0; i < n; i++) {
      const h = A.bars[i]! * Hh;
      if (h > 0) c.fillRect(Math.round((i * w) / n), H - h, A.bw, h);
    }
    c.fillStyle = col.accent;
    const cap = Math.max(1, Math.round(1.5 * dpr));
    for (let i = 0; i < n; i++) {
      const p = A.pk[i]!;
      if (p > 0.01) c.fillRect(Math.round((i * w) / n), H - p * Hh - dpr - cap, A.bw, cap);
    }
  },
  bulle(x, _y, larg, { A, dec }) {
    const f = (Math.min(1, Math.max(0, x / larg)) * A.sr) / 2;
    if (f < 1) return null;
    return `${f.toFixed(1).replace('.', dec)} Hz · ${noteDe(f)}`;
  },
});
