// The per-channel meter of files of more than two channels: `moteur_canaux` asked while
// the native engine plays with the level meter on screen (every 15 ms for such a file,
// every 500 ms otherwise, one request at a time, never again after a failure), and the
// columns drawn in place of the stereo meter at the right of the drawing area. A meter
// switched off or out of the layout asks nothing: nothing would show the reply.

import type { VumetresCanaux } from '../cadre/commun/index.ts';
import { appel } from '../cadre/index.ts';
import { audio, lecture } from '../lecture/index.ts';
import { CANAUX_PLANCHER, creerColonnes, geometrieColonnes, suivreColonnes } from './commun/index.ts';
import { COL, policeMono, W } from './etat.ts';
import { alpha } from './vues/outils.ts';

/** `montre`: the level meter is on screen (told by the drawing loop at each step). */
const MC: { reponse: VumetresCanaux | null; enCours: boolean; minuteur: number; mort: boolean; montre: boolean; dessines: string[]; recues: number } = {
  reponse: null,
  enCours: false,
  minuteur: 0,
  mort: false,
  montre: false,
  dessines: [],
  recues: 0,
};
const COLONNES = creerColonnes();

const joue = (): boolean => audio.isNative && !audio.paused && !audio.ended && lecture.playing !== false;
const multicanal = (): boolean => (MC.reponse?.noms.length ?? 0) > 2 || (lecture.current?.channels ?? 0) > 2;
/**
 * The reply is for the track heard: not one the track's information says has two channels
 * or fewer (the engine keeps answering the last frames of a file of more channels, one
 * played before or decoded ahead).
 */
const pourCeMorceau = (): boolean => {
  const n = lecture.current?.channels;
  return typeof n !== 'number' || n > 2;
};

async function sonder(): Promise<void> {
  MC.minuteur = 0;
  if (MC.mort || MC.enCours || !joue() || !MC.montre) return;
  MC.enCours = true;
  try {
    MC.reponse = await appel('moteur_canaux');
    MC.recues++;
  } catch {
    MC.mort = true;
    MC.reponse = null;
    return;
  } finally {
    MC.enCours = false;
  }
  if (joue() && !MC.minuteur) MC.minuteur = window.setTimeout(() => void sonder(), multicanal() && pourCeMorceau() ? 15 : 500);
}

/** Playback started: the polling starts (it stops by itself when playback stops or the meter leaves the screen). */
export function demarrerCanaux(): void {
  if (!MC.minuteur && !MC.enCours) void sonder();
}

/** Whether the level meter is on screen; the polling starts again when it comes back. */
export function metreAffiche(oui: boolean): void {
  if (MC.montre === oui) return;
  MC.montre = oui;
  if (oui) demarrerCanaux();
}

/** The meter's background, `larg` wide at the right edge of the drawing area; its left x. */
export function fondMetre(c: CanvasRenderingContext2D, larg: number): number {
  const x0 = W.w - larg;
  c.fillStyle = alpha(COL.bg, 0.9);
  c.fillRect(x0, 0, larg, W.lanesH);
  c.fillStyle = COL.line;
  c.fillRect(x0, 0, 1, W.lanesH);
  return x0;
}

/**
 * One meter bar between `haut` and `bas` (`y` maps dB to the row): zones below −12,
 * −12 to −3 and above −3 dB, the peak at 38 % behind the RMS, the held peak as a line
 * (red above −1 dB).
 */
export function peindreBarre(
  c: CanvasRenderingContext2D,
  x: number,
  barre: number,
  haut: number,
  bas: number,
  y: (db: number) => number,
  crete: number,
  rms: number,
  tenue: number,
): void {
  c.fillStyle = COL.line;
  c.fillRect(x, haut, barre, bas - haut);
  const segments = (v: number): void => {
    for (const [a, b, col] of [
      [-60, -12, COL.wa],
      [-12, -3, COL.accent],
      [-3, 0, COL.danger],
    ] as const) {
      if (v <= a) break;
      c.fillStyle = col;
      c.fillRect(x, y(Math.min(v, b)), barre, y(a) - y(Math.min(v, b)));
    }
  };
  c.globalAlpha = 0.38;
  segments(crete);
  c.globalAlpha = 1;
  segments(rms);
  if (tenue > -59) {
    c.fillStyle = tenue > -1 ? COL.danger : COL.text;
    c.fillRect(x, Math.round(y(tenue)), barre, Math.max(1, Math.round(W.dpr)));
  }
}

/** The per-channel columns are drawn in place of the stereo meter. */
export const canauxMontres = (): boolean => (MC.reponse?.noms.length ?? 0) > 2 && pourCeMorceau();

/** Draws the per-channel columns when the reply names more than two channels; false otherwise. */
export function dessinerCanaux(c: CanvasRenderingContext2D, maintenant: number): boolean {
  const r = MC.reponse;
  MC.dessines = [];
  if (!r || !canauxMontres()) return false;
  suivreColonnes(COLONNES, joue() ? r : null, maintenant / 1000);
  if (!joue()) {
    for (const l of [COLONNES.crete, COLONNES.rms, COLONNES.tenue]) l.fill(CANAUX_PLANCHER);
  }
  const d = W.dpr;
  const n = COLONNES.noms.length;
  const { colonne, barre } = geometrieColonnes(n, d);
  const pad = Math.round(6 * d);
  const echelle = Math.round(22 * d);
  const larg = n * colonne + 2 * pad + echelle;
  const x0 = fondMetre(c, larg);
  const H = W.lanesH;
  const haut = pad + 4 * d;
  const bas = H - pad - Math.round(14 * d);
  const y = (db: number): number => bas - ((Math.min(0, Math.max(-60, db)) + 60) / 60) * (bas - haut);
  c.textBaseline = 'middle';
  c.textAlign = 'right';
  c.font = policeMono(9);
  c.fillStyle = COL.muted;
  for (const db of [0, -12, -24, -48]) {
    const yy = Math.round(y(db));
    c.fillText(String(db), x0 + pad + echelle - Math.round(4 * d), yy);
    c.fillRect(x0 + pad + echelle - Math.round(2 * d), yy, Math.round(2 * d), 1);
  }
  c.textAlign = 'center';
  c.textBaseline = 'top';
  for (let i = 0; i < n; i++) {
    const xc = x0 + pad + echelle + i * colonne;
    const x = xc + Math.round((colonne - barre) / 2);
    peindreBarre(c, x, barre, haut, bas, y, COLONNES.crete[i]!, COLONNES.rms[i]!, COLONNES.tenue[i]!);
    const nom = COLONNES.noms[i]!;
    c.font = `${Math.round((nom.length > 2 ? 8 : 10) * d)}px ${getComputedStyle(document.body).getPropertyValue('--f-label') || 'sans-serif'}`;
    c.fillStyle = nom === 'LFE' ? COL.muted : COL.text;
    c.fillText(nom, xc + colonne / 2, bas + Math.round(3 * d));
  }
  MC.dessines = [...COLONNES.noms];
  return true;
}

/** For the window tests: the channel names of the last drawing (none when the stereo meter was drawn). */
export const canauxDessines = (): { noms: string[]; recues: number } => ({ noms: [...MC.dessines], recues: MC.recues });
