// The oscilloscope: 50 ms of L + R from a rising zero crossing, as a line drawn by hand.

import { TR } from '../../cadre/index.ts';
import { etendre, fenetreOsc, unir, zoneVide, type Trame, type Zone } from '../commun/index.ts';
import { memesValeurs } from '../commun/trait.ts';
import { vue, type Surface } from './contrat.ts';
import { reperesX, teintes, teintesVides, tracer, trait, type Teintes, type Trait } from './outils.ts';

interface EtatOsc {
  /** The trace's y per sample, and its line. */
  y: Float32Array;
  trait: Trait;
  teintes: Teintes;
  /** The trace's rows as drawn last, top and bottom (empty when none was drawn). */
  zone: Zone;
  /** Its y per sample, their count (0: no trace) and the panel's size then. */
  vuY: Float32Array;
  nVuY: number;
  cle: string;
}

/** The window and the y of its samples (into `e.y`) for a surface `s`. */
function yOsc(e: EtatOsc, A: Trame, s: Readonly<Surface>): { n: number; y: Float32Array } {
  const H = s.lanesH;
  const { n, debut } = fenetreOsc(A);
  if (e.y.length < n) e.y = new Float32Array(n);
  const y = e.y;
  for (let j = 0; j < n; j++) y[j] = H / 2 - ((A.tdL[debut + j]! + A.tdR[debut + j]!) / 2) * 0.46 * H;
  return { n, y };
}

export const OSC = vue<EtatOsc>({
  id: 'osc',
  cle: 'viz.l.osc',
  genre: 'mesure',
  entrees: ['signal'],
  palette: [
    { id: 'gauche', cible: 'wa' },
    { id: 'droite', cible: 'wb' },
  ],
  icone: '<path d="M3 12h3c2 0 2-7 4-7s2 14 4 14 2-7 4-7h3"/>',
  etat: () => ({ y: new Float32Array(0), trait: trait(), teintes: teintesVides(), zone: zoneVide(), vuY: new Float32Array(0), nVuY: 0, cle: '' }),
  fond(c, { s, col }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    c.fillStyle = col.line;
    for (const f of [0.25, 0.5, 0.75]) c.fillRect(0, Math.round(H * f), w, 1);
    reperesX(
      c,
      s,
      col,
      [10, 20, 30, 40].map((ms) => [`${ms} ms`, (ms / 50) * w]),
    );
    c.fillStyle = col.muted;
    c.textAlign = 'right';
    c.textBaseline = 'middle';
    c.fillText(TR('viz.osc.win'), w - 4 * dpr, H + s.rulerH / 2);
    c.textAlign = 'left';
  },
  zone(z, { A, s, etat: e }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    const bande = zoneVide();
    let n = 0;
    if (A.live) {
      const t = yOsc(e, A, s);
      n = t.n;
      const y = t.y;
      // The same trace on the same rows as drawn last changes nothing.
      const cle = `${w}x${H}|${dpr}`;
      if (cle === e.cle && n === e.nVuY && memesValeurs(y, e.vuY, n)) return;
      let haut = Infinity;
      let bas = -Infinity;
      for (let j = 0; j < n; j++) {
        if (y[j]! < haut) haut = y[j]!;
        if (y[j]! > bas) bas = y[j]!;
      }
      // The pen's radius: the rasteriser covers no row beyond it (half a pixel more for the rounding of y).
      const marge = 0.8 * dpr + 0.5;
      etendre(bande, -1, haut - marge, w + 1, bas + marge);
      if (e.vuY.length < n) e.vuY = new Float32Array(n);
      e.vuY.set(y.subarray(0, n));
      e.cle = cle;
    }
    e.nVuY = n;
    unir(z, e.zone);
    unir(z, bande);
    e.zone = bande;
  },
  dessin(c, { A, s, col, etat: e }) {
    if (!A.live) return;
    const { w, dpr } = s;
    const H = s.lanesH;
    if (w < 1 || H < 1) return;
    const { n, y } = yOsc(e, A, s);
    tracer(c, e.trait, y, n, w, H, 1.6 * dpr, teintes(e.teintes, col.wa, col.wb, 0, w, w), 1);
  },
});
