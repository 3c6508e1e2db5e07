// The musical spectrum: 104 note bands from C0 to G8 over a keyboard, with falling peaks.

import { fNote, nomMidi, pasNotes, zoneBarres } from '../commun/index.ts';
import { vue } from './contrat.ts';
import { grad, police } from './outils.ts';

interface EtatNotes {
  /** The bands and peaks the last drawing showed. */
  notes: Float32Array;
  notePk: Float32Array;
}

const hz = (f: number, dec: string): string => (f >= 1000 ? `${(f / 1000).toFixed(1).replace('.', dec)} kHz` : `${Math.round(f)} Hz`);

export const NOTES = vue<EtatNotes>({
  id: 'notes',
  cle: 'viz.l.notes',
  genre: 'mesure',
  entrees: ['spectre'],
  palette: [
    { id: 'graves', cible: 'wa' },
    { id: 'aigus', cible: 'wb' },
    { id: 'fortes', cible: 'acc' },
  ],
  icone: '<path d="M3 20h18M4 20V9h3v11M10 20V5h3v15M16 20v-8h3v8"/>',
  etat: () => ({ notes: new Float32Array(104), notePk: new Float32Array(104) }),
  fond(c, { s, col }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    const cw = w / 104;
    const noires = new Set([1, 3, 6, 8, 10]);
    c.font = police(9.5, s);
    c.textBaseline = 'top';
    for (let k = 0; k < 104; k++) {
      const m = 12 + k;
      const x = k * cw;
      const gap = cw > 2 ? 1 : 0;
      if (noires.has(m % 12)) {
        c.globalAlpha = 0.035;
        c.fillStyle = col.text;
        c.fillRect(x, 0, cw, H);
        c.globalAlpha = 1;
        c.fillStyle = col.line;
        c.fillRect(x, H, cw - gap, s.rulerH * 0.6);
      } else {
        c.fillStyle = col.panel2;
        c.fillRect(x, H + 1, cw - gap, s.rulerH - 1);
      }
      if (m % 12 === 0) {
        c.fillStyle = col.line;
        c.fillRect(Math.round(x), 0, 1, H);
        c.fillStyle = col.muted;
        c.fillText(`C${m / 12 - 1}`, Math.round(x) + 2 * dpr, 2 * dpr);
      }
    }
  },
  pas({ A }) {
    pasNotes(A);
  },
  zone(z, { A, s, etat }) {
    const cw = s.w / 104;
    const H = s.lanesH;
    zoneBarres(z, etat.notes, A.notes, etat.notePk, A.notePk, 104, (i) => [i * cw, cw], H, 0.94 * H, Math.max(1, Math.round(1.5 * s.dpr)), s.dpr, true);
  },
  dessin(c, { A, s, col }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    const Hh = 0.94 * H;
    const cw = w / 104;
    const gap = cw > 3 ? 1 : 0;
    const g = grad(c, col.wa, col.wb, 0, w);
    const cap = Math.max(1, Math.round(1.5 * dpr));
    for (let k = 0; k < 104; k++) {
      const v = A.notes[k]!;
      const x = k * cw;
      const h = v * Hh;
      if (h > 0) {
        c.fillStyle = g;
        c.fillRect(x, H - h, cw - gap, h);
        c.globalAlpha = v ** 1.6;
        c.fillStyle = col.accent;
        c.fillRect(x, H - h, cw - gap, h);
        c.globalAlpha = 1;
      }
      const p = A.notePk[k]!;
      if (p > 0.01) {
        c.fillStyle = col.accent;
        c.fillRect(x, H - p * Hh - dpr - cap, cw - gap, cap);
      }
    }
  },
  bulle(x, _y, larg, { dec }) {
    const m = 12 + Math.min(103, Math.floor(104 * Math.min(1, Math.max(0, x / larg))));
    return `${nomMidi(m)} · ${hz(fNote(m), dec)}`;
  },
});
