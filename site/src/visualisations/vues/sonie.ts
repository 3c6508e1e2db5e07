// The loudness view: the integrated value large, momentary, short-term, range
// and true peak in cells, and the history graph, over the whole panel.

import { TR } from '../../cadre/index.ts';
import { CIBLES, disposerSonie, effetCible, etendre, fmtLu, luNew, type DispositionSonie, type Sonie } from '../commun/index.ts';
import type { Couleurs } from '../etat.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { alpha } from './outils.ts';

const MONO = "'IBM Plex Mono', ui-monospace, monospace";
const LABEL = "'Barlow Condensed', 'Barlow', system-ui, sans-serif";
const LU_LO = -48;
const LU_HI = -3;

const temps = (s: number): string => {
  const t = Math.max(0, Math.floor(s));
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const ss = String(t % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
};

/** A signed value with one decimal, the language's separator and a typographic minus. */
function signe(v: number, dec: string): string {
  const t = Math.abs(v).toFixed(1);
  return (t === '0.0' ? '' : v < 0 ? '−' : '+') + t.replace('.', dec);
}

export interface EtatSonie {
  /** The record drawn last and its number (a new one after a reset or a new track). */
  lu: Sonie | null;
  n: number;
  /** What the last drawing showed, as a key. */
  cle: string;
  /** The layout last measured, and what it was measured for. */
  dispo: { cle: string; d: DispositionSonie | null };
  /** The last drawing showed the published targets. */
  cibles: boolean;
}

/**
 * What the view draws, as a key: the record and every value it shows. The record changes
 * at the end of each 100 ms block, so the view is the same between two blocks.
 */
function cleSonie(a: ArgsVue<EtatSonie>): string {
  const lu = a.mus.lu;
  const e = a.etat;
  if (lu !== e.lu) {
    e.lu = lu;
    e.n++;
  }
  return [e.n, lu.nb, lu.I, lu.M, lu.S, lu.LRA, lu.tp, lu.since, lu.secs, lu.hS.length, lu.hStep, a.dec, a.scene, a.s.w, a.s.h].join('|');
}

/** The widest value a cell or the integrated value shows, to lay the view out the same whatever is measured. */
const PLUS_LARGE = '−88.8';

function peindreSonie(c: CanvasRenderingContext2D, { s, col, mus, dec, scene, etat: e }: ArgsVue<EtatSonie>): void {
  const { w, h, dpr } = s;
  const lu = mus.lu;
  const DISPO = e.dispo;
  const u = dpr;
  const noms = [TR('lu.m'), TR('lu.s'), TR('lu.lra'), TR('lu.tp')];
  const unites = ['LUFS', 'LUFS', 'LU', 'dBTP'];
  const ecart = signe(-88.8, dec) + TR('lu.vs14');
  // With the cells on one row, the value, its unit and its distance to −14 share a line,
  // and each cell holds its label, or its value and unit.
  const tient = (big: number, small: number, mid: number, cw: number, vw: number): boolean => {
    c.font = `500 ${big}px ${MONO}`;
    let ligne = c.measureText(PLUS_LARGE).width + 6 * u;
    c.font = `600 ${small}px ${LABEL}`;
    ligne += c.measureText('LUFS').width + 12 * u + c.measureText(ecart).width;
    if (ligne > vw) return false;
    const etiquettes = Math.max(...noms.map((t) => c.measureText(t).width));
    const u2 = Math.max(...unites.map((t) => c.measureText(t).width));
    c.font = `500 ${mid}px ${MONO}`;
    const valeur = c.measureText(PLUS_LARGE).width + 4 * u + u2;
    return Math.max(etiquettes, valeur) + 8 * u <= cw;
  };
  // The layout depends on the panel, the texts and their fonts only, not on the values: it
  // is measured again when one of those changes (the fonts once they have loaded).
  const cleDispo = `${w}|${h}|${u}|${scene}|${ecart}|${noms.join('|')}|${globalThis.document?.fonts?.status ?? ''}`;
  if (cleDispo !== DISPO.cle || !DISPO.d) {
    DISPO.d = disposerSonie(w, h, u, scene, tient);
    DISPO.cle = cleDispo;
  }
  const d = DISPO.d;
  const { large, vx, vy, vw, vh, marge, big, small, mid, hc, enLigne } = d;
  let { gx, gy, gw } = d;
  const gh = d.gh;
  const I = lu.I;
  const mesure = Number.isFinite(I) && I > -70;
  c.textBaseline = 'top';
  c.textAlign = 'left';
  // The integrated value.
  c.fillStyle = col.muted;
  c.font = `600 ${small}px ${LABEL}`;
  let etiquette = TR('lu.i');
  const depuis = TR('lu.since', { a: temps(lu.since), b: temps(lu.secs) });
  if (c.measureText(`${etiquette}  ${depuis}`).width <= vw) etiquette = `${etiquette}  ${depuis}`;
  c.fillText(etiquette, vx, vy);
  const y = vy + small + 4 * u;
  c.font = `500 ${big}px ${MONO}`;
  c.fillStyle = mesure ? col.text : col.muted;
  const texte = fmtLu(I, dec);
  c.fillText(texte, vx, y);
  const tw = c.measureText(texte).width;
  c.font = `600 ${small}px ${LABEL}`;
  c.fillStyle = col.muted;
  const bas = y + big - small - 2 * u;
  c.fillText('LUFS', vx + tw + 6 * u, bas);
  if (mesure) {
    const e = I + 14;
    c.fillStyle = Math.abs(e) <= 1 ? col.accent : col.muted;
    // Right of the value when the cells share one row, else below it.
    if (enLigne) c.fillText(signe(e, dec) + TR('lu.vs14'), vx + tw + 6 * u + c.measureText('LUFS').width + 12 * u, bas);
    else c.fillText(signe(e, dec) + TR('lu.vs14'), vx, y + big + 4 * u);
  }
  // The four cells.
  const conseil = I > -14 ? -2 : -1;
  const cellules: [string, string, string, (string | undefined)?][] = [
    [noms[0]!, fmtLu(lu.M, dec), unites[0]!],
    [noms[1]!, fmtLu(lu.S, dec), unites[1]!],
    [noms[2]!, lu.LRA !== null && lu.secs >= 10 ? lu.LRA.toFixed(1).replace('.', dec) : '—', unites[2]!],
    [noms[3]!, Number.isFinite(lu.tp) && lu.tp > -70 ? signe(lu.tp, dec) : '—', unites[3]!, lu.tp > conseil ? col.danger : undefined],
  ];
  const yc = d.yCellules;
  const parLigne = enLigne ? 4 : 2;
  const cw = vw / parLigne;
  cellules.forEach(([nom, val, unite, couleur], i) => {
    const cx = vx + (i % parLigne) * cw;
    const cy = yc + Math.floor(i / parLigne) * hc;
    if (cy + hc > vy + vh + (large ? 0 : marge)) return;
    c.font = `600 ${small}px ${LABEL}`;
    c.fillStyle = col.muted;
    c.fillText(nom, cx, cy);
    c.font = `500 ${mid}px ${MONO}`;
    c.fillStyle = couleur ?? col.text;
    c.fillText(val, cx, cy + small + 3 * u);
    const vwid = c.measureText(val).width;
    c.font = `600 ${small}px ${LABEL}`;
    c.fillStyle = col.muted;
    c.fillText(unite, cx + vwid + 4 * u, cy + small + 3 * u + mid - small);
  });
  // The published targets: below the values when they fit there, else (wide layout) in a
  // column of their own before the graph when the graph keeps 360 units, else left out.
  const finCellules = yc + Math.ceil(4 / parLigne) * hc;
  const reste = vy + vh - finCellules - 8 * u;
  const hBloc = blocCibles(c, col, lu, dec, vw, u, small, conseil, null);
  e.cibles = false;
  if (hBloc > 0 && hBloc <= reste && (large || reste >= 120 * u)) {
    blocCibles(c, col, lu, dec, vw, u, small, conseil, [vx, finCellules + 8 * u]);
    e.cibles = true;
  } else if (large) {
    const bw = Math.min(400 * u, 0.3 * w);
    const hb = blocCibles(c, col, lu, dec, bw, u, small, conseil, null);
    if (hb > 0 && hb <= h - 2 * marge && gw - bw - marge >= 360 * u) {
      blocCibles(c, col, lu, dec, bw, u, small, conseil, [gx, gy]);
      e.cibles = true;
      gx += bw + marge;
      gw -= bw + marge;
    }
  }
  if (gw >= 60 * u && gh >= 40 * u) graphe(c, col, lu, dec, gx, gy, gw, gh, u);
}

/**
 * The block of published targets, `w` wide: measured (nothing drawn) when `a` is null, else
 * drawn at a. Returns its height, or −1 when a line is wider than the box.
 */
function blocCibles(
  c: CanvasRenderingContext2D,
  col: Readonly<Couleurs>,
  lu: Sonie,
  dec: string,
  w: number,
  u: number,
  small: number,
  conseil: number,
  a: [number, number] | null,
): number {
  const I = lu.I;
  const mesure = Number.isFinite(I) && I > -70;
  const ligne = small + 5 * u;
  const lignes: { nom: string; cible: string; effet: string; accent?: boolean }[] = CIBLES.map((k) => {
    const e = effetCible(k.cible, I, lu.tp, k.eleve);
    const d = e.d.toFixed(1).replace('.', dec);
    return { nom: TR(k.cle), cible: `−${-k.cible}`, effet: e.cle === 'aucun' ? '—' : TR(`lu.cib.${e.cle}`, { d }), accent: e.cle === 'ok' };
  });
  lignes.push({ nom: TR('lu.cib.sc'), cible: '−14', effet: mesure ? TR('lu.cib.ecart', { d: signe(I + 14, dec) }) : '—' });
  c.textBaseline = 'top';
  c.textAlign = 'left';
  const fNom = `600 ${small}px ${LABEL}`;
  const fVal = `${small}px ${MONO}`;
  c.font = fNom;
  const titre = TR('lu.cib');
  let larg = c.measureText(titre).width;
  const colN = Math.max(...lignes.map((l) => c.measureText(l.nom).width)) + 8 * u;
  c.font = fVal;
  const colT = Math.max(...lignes.map((l) => c.measureText(l.cible).width)) + 8 * u;
  c.font = fNom;
  const colE = Math.max(...lignes.map((l) => c.measureText(l.effet).width));
  larg = Math.max(larg, colN + colT + colE);
  let np = [TR('lu.cib.np')];
  if (c.measureText(np[0]!).width > w) {
    const i = np[0]!.indexOf(':');
    np = i > 0 ? [np[0]!.slice(0, i + 1).trim(), np[0]!.slice(i + 1).trim()] : np;
  }
  const tp = TR('lu.cib.tp', { v: `−${-conseil}` });
  for (const t of [...np, tp]) larg = Math.max(larg, c.measureText(t).width);
  if (larg > w) return -1;
  const haut = ligne * (1 + lignes.length + np.length + 1) + 4 * u;
  if (!a) return haut;
  const x = a[0];
  let y = a[1];
  c.fillStyle = col.muted;
  c.fillText(titre, x, y);
  y += ligne + 2 * u;
  for (const l of lignes) {
    c.font = fNom;
    c.fillStyle = col.text;
    c.fillText(l.nom, x, y);
    c.font = fVal;
    c.fillStyle = col.muted;
    c.fillText(l.cible, x + colN, y);
    c.font = fNom;
    c.fillStyle = l.accent ? col.accent : col.muted;
    c.fillText(l.effet, x + colN + colT, y);
    y += ligne;
  }
  y += 2 * u;
  c.fillStyle = col.muted;
  for (const t of np) {
    c.fillText(t, x, y);
    y += ligne;
  }
  c.fillStyle = lu.tp > conseil ? col.danger : col.muted;
  c.fillText(tp, x, y);
  return haut;
}

function graphe(c: CanvasRenderingContext2D, col: Readonly<Couleurs>, lu: Sonie, dec: string, x: number, y: number, w: number, h: number, u: number): void {
  const yL = (v: number) => y + (1 - (Math.min(LU_HI, Math.max(LU_LO, v)) - LU_LO) / (LU_HI - LU_LO)) * h;
  c.fillStyle = 'rgba(128,128,128,0.06)';
  c.fillRect(x, y, w, h);
  c.font = `${Math.round(9.5 * u)}px ${MONO}`;
  c.textBaseline = 'middle';
  for (let v = -6; v >= -42; v -= 6) {
    const yy = Math.round(yL(v)) + 0.5;
    c.fillStyle = col.line;
    c.fillRect(x, yy, w, 1);
    c.fillStyle = col.muted;
    c.fillText(`−${-v}`, x + 3 * u, yy - 6 * u);
  }
  const y14 = Math.round(yL(-14)) + 0.5;
  c.strokeStyle = col.muted;
  c.setLineDash([4 * u, 4 * u]);
  c.lineWidth = 1;
  c.beginPath();
  c.moveTo(x, y14);
  c.lineTo(x + w, y14);
  c.stroke();
  c.setLineDash([]);
  c.textAlign = 'right';
  c.fillText(TR('lu.ref'), x + w - 4 * u, y14 - 7 * u);
  c.textAlign = 'left';
  const n = lu.hS.length;
  const duree = n * lu.hStep;
  const span = Math.max(60, duree);
  if (n >= 2) {
    const xi = (i: number) => x + ((i * lu.hStep) / span) * w;
    const chemin = (v: number[], ferme: boolean) => {
      c.beginPath();
      let ouvert = false;
      let debut = 0;
      for (let i = 0; i < v.length; i++) {
        const val = v[i]!;
        if (!(val > -68)) {
          if (ouvert && ferme) {
            c.lineTo(xi(i - 1), y + h);
            c.lineTo(xi(debut), y + h);
          }
          ouvert = false;
          continue;
        }
        if (!ouvert) {
          c.moveTo(xi(i), yL(val));
          debut = i;
          ouvert = true;
        } else c.lineTo(xi(i), yL(val));
      }
      if (ouvert && ferme) {
        c.lineTo(xi(v.length - 1), y + h);
        c.lineTo(xi(debut), y + h);
      }
    };
    const fond = c.createLinearGradient(0, y, 0, y + h);
    fond.addColorStop(0, alpha(col.wb, 0.55));
    fond.addColorStop(1, alpha(col.wa, 0.08));
    chemin(lu.hS, true);
    c.fillStyle = fond;
    c.fill();
    chemin(lu.hS, false);
    const g = c.createLinearGradient(x, 0, x + w, 0);
    g.addColorStop(0, col.wa);
    g.addColorStop(1, col.wb);
    c.strokeStyle = g;
    c.lineWidth = 1.8 * u;
    c.stroke();
    chemin(lu.hM, false);
    c.strokeStyle = alpha(col.text, 0.32);
    c.lineWidth = u;
    c.stroke();
  }
  if (Number.isFinite(lu.I) && lu.I > -70) {
    const yi = Math.round(yL(lu.I)) + 0.5;
    c.fillStyle = col.a;
    c.fillRect(x, yi, w, Math.max(1, u));
    c.textAlign = 'right';
    c.fillText(`I ${fmtLu(lu.I, dec)}`, x + w - 4 * u, Math.abs(yi - y14) < 14 * u ? yi + 8 * u : yi - 7 * u);
    c.textAlign = 'left';
  }
  const pas = span <= 100 ? 10 : span <= 240 ? 30 : span <= 600 ? 60 : 120;
  c.fillStyle = col.muted;
  c.textBaseline = 'top';
  for (let s = 0; s <= span; s += pas) c.fillText(temps(s), x + (s / span) * w, y + h + 3 * u);
}

export const LUFS = vue<EtatSonie>({
  id: 'lufs',
  cle: 'viz.l.lufs',
  genre: 'mesure',
  entrees: ['mesures'],
  palette: [
    { id: 'courbe', cible: 'wb' },
    { id: 'bas', cible: 'wa' },
    { id: 'integre', cible: 'a' },
  ],
  icone: '<path d="M4 20a8 8 0 1 1 16 0M12 20l4-7M7 16h1M16 16h1"/>',
  regle: false,
  actions: [{ id: 'raz', agir: ({ mus, pos }) => void (mus.lu = luNew(mus.lu.sr, pos)) }],
  etat: () => ({ lu: null, n: 0, cle: '', dispo: { cle: '', d: null }, cibles: false }),
  /** The whole panel when a value or the layout changed, nothing otherwise. */
  zone(z, a) {
    const cle = cleSonie(a);
    if (cle !== a.etat.cle) etendre(z, 0, 0, a.s.w, a.s.h);
    a.etat.cle = cle;
  },
  dessin: peindreSonie,
});
