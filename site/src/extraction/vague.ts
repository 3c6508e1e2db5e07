// The waveform view: its base image (lanes, silences, columns, ruler),
// drawn once per change of size, peaks, view or setting, and over it the
// played part, the selection, markers, cuts, slice badges, the scroll thumb,
// the play head and the hover line, drawn again only when one of them moves
// by a device pixel. Canvas units are device pixels.

import { LB_CODES as CODES_TRANCHES, lbEtiquettes } from '../cadre/commun/index.ts';
import { cfg, etiquettesTranches, NATIVE } from '../cadre/index.ts';
import { audio, dur, lecture, regionAB } from '../lecture/index.ts';
import { alpha, couleursViz as COL, panneauViz as W } from '../visualisations/index.ts';
import {
  attenteColonne,
  boiteBadge,
  periodeColonne,
  boitePouce,
  clesImage,
  colonnes,
  decimalesPas,
  etiquette,
  imageVague,
  LB_HAUT,
  LB_PAS,
  PAS_ENTIER,
  pasRegle,
  silences,
  sousPas,
  type Fenetre,
  type ImageVague,
} from './commun/index.ts';
import { LB } from './etat.ts';
import { lbDetail, picsVue } from './pics.ts';

const MONO = "'IBM Plex Mono', ui-monospace, monospace";
const police = (u: number) => `${Math.round(u * W.dpr)}px ${MONO}`;

/** The physical keys that play the slices, in slice order. */
export const LB_CODES: readonly string[] = CODES_TRANCHES;
/** Their labels: the user's layout as the shell reads it, else the fixed labels. */
const LB_LETTRES = [...etiquettesTranches()];
/** Bumped when the labels are read again (the frames' badges show them). */
let lettresLues = 0;

interface CarteClavier {
  get(code: string): string | undefined;
}
/** In a plain browser, reads the layout's characters of the slice keys when the browser gives them. */
export function lireClavier(): void {
  if (NATIVE) return;
  const k = (navigator as Navigator & { keyboard?: { getLayoutMap?: () => Promise<CarteClavier> } }).keyboard;
  void k?.getLayoutMap?.().then(
    (m) => {
      lbEtiquettes(Object.fromEntries(LB_CODES.map((c) => [c, m.get(c)]))).forEach((l, i) => (LB_LETTRES[i] = l));
      lettresLues++;
    },
    () => {},
  );
}

/** The track's duration: the peaks', else the player's. */
export function duree(): number {
  return LB.pics?.duration || dur();
}

/** The shown window. */
export function lbVue(): Fenetre {
  return LB.z ?? { a: 0, b: duree() };
}

/** Device x of time `t`, and the time at device x. */
export function lbX(t: number): number {
  const v = lbVue();
  return v.b > v.a ? ((t - v.a) / (v.b - v.a)) * W.w : 0;
}
export function lbT(x: number): number {
  const v = lbVue();
  return v.a + (Math.min(W.w, Math.max(0, x)) / Math.max(1, W.w)) * (v.b - v.a);
}

/** The played-part image: the same columns as the base in the play gradient. */
let joue: HTMLCanvasElement | null = null;

/** Lanes, silences, columns and ruler of the `wave` view. */
export function baseVague(c: CanvasRenderingContext2D): void {
  const H = W.lanesH;
  c.fillStyle = COL.line;
  c.fillRect(0, H, W.w, 1);
  const v = lbVue();
  const p = picsVue(W.w);
  joue ??= document.createElement('canvas');
  joue.width = W.w;
  joue.height = H;
  const cj = joue.getContext('2d');
  cj?.clearRect(0, 0, W.w, H);
  if (LB.msg || !p) {
    c.fillStyle = COL.muted;
    c.font = police(12);
    c.textAlign = 'center';
    c.textBaseline = 'middle';
    if (LB.msg) c.fillText(LB.msg, W.w / 2, H / 2);
    regle(c, v);
    return;
  }
  const col = colonnes(p, v.a, v.b, W.w);
  const deux = cfg['waveStyle'] === 'stereo' && col.length > 1;
  const voies = deux ? 2 : 1;
  const hv = H / voies;
  if (cfg.showSilence) {
    const sil = LB.z ? silences({ ...p, B: W.w, ch: col, a: v.a, b: v.b }) : LB.silences;
    const motif = document.createElement('canvas');
    const m8 = Math.round(8 * W.dpr);
    motif.width = motif.height = m8;
    const cm = motif.getContext('2d');
    if (cm) {
      cm.strokeStyle = alpha(COL.muted, 0.35);
      cm.beginPath();
      cm.moveTo(0, m8);
      cm.lineTo(m8, 0);
      cm.stroke();
    }
    const pat = c.createPattern(motif, 'repeat');
    for (const [s0, s1] of sil) {
      const x0 = lbX(s0);
      const x1 = lbX(s1);
      c.fillStyle = alpha(COL.muted, 0.035);
      c.fillRect(x0, 0, x1 - x0, H);
      if (pat) {
        c.fillStyle = pat;
        c.fillRect(x0, 0, x1 - x0, H);
      }
    }
  }
  const g = c.createLinearGradient(0, 0, W.w, 0);
  g.addColorStop(0, COL.wa);
  g.addColorStop(1, COL.wb);
  const gj = cj?.createLinearGradient(0, 0, W.w, 0);
  gj?.addColorStop(0, COL.a);
  gj?.addColorStop(1, COL.b);
  const ampl = (hv / 2) * 0.92 * LB.vz;
  const barres = cfg['waveStyle'] === 'bars';
  for (let voie = 0; voie < voies; voie++) {
    const y0 = voie * hv + hv / 2;
    c.fillStyle = COL.line;
    c.fillRect(0, Math.round(y0), W.w, 1);
    const canaux = deux ? [col[voie]!] : col;
    const trace = (cc: CanvasRenderingContext2D, fond: CanvasGradient | string) => {
      cc.fillStyle = fond;
      const pas = barres ? Math.round(4 * W.dpr) : 1;
      const larg = barres ? Math.max(1, Math.round(3 * W.dpr)) : 1;
      for (let x = 0; x < W.w; x += pas) {
        let mn = 1;
        let mx = -1;
        for (let k = x; k < Math.min(W.w, x + pas); k++)
          for (const ch of canaux) {
            if (ch.mx[k]! < ch.mn[k]!) continue;
            mn = Math.min(mn, ch.mn[k]!);
            mx = Math.max(mx, ch.mx[k]!);
          }
        if (mx < mn) continue;
        if (barres) {
          const m = Math.max(Math.abs(mn), Math.abs(mx));
          mn = -m;
          mx = m;
        }
        const haut = Math.max(voie * hv, y0 - mx * ampl);
        const bas = Math.min((voie + 1) * hv, y0 - mn * ampl);
        cc.fillRect(x, haut, larg, Math.max(1, bas - haut));
      }
    };
    trace(c, g);
    if (cj && gj) trace(cj, gj);
  }
  regle(c, v);
  if (LB.z) lbDetail(W.w);
}

/** The ruler under the lanes: a tick and a label a step, minor ticks between labels when zoomed. */
function regle(c: CanvasRenderingContext2D, v: Fenetre): void {
  const w = v.b - v.a;
  if (!(w > 0)) return;
  const pas = pasRegle(LB.z ? LB_PAS : PAS_ENTIER, w, W.w / W.dpr);
  const dec = decimalesPas(pas);
  const y = W.lanesH;
  c.fillStyle = COL.muted;
  c.font = police(9.5);
  c.textAlign = 'left';
  c.textBaseline = 'top';
  const sous = sousPas(pas);
  const pxPas = (pas / w) * W.w;
  const mineurs = LB.z && pxPas / sous >= 6 * W.dpr;
  for (let k = Math.floor(v.a / pas); k * pas <= v.b; k++) {
    const t = k * pas;
    const x = Math.round(lbX(t));
    if (x >= 0) {
      c.fillRect(x, y, 1, Math.round(5 * W.dpr));
      c.fillText(etiquette(t, dec), x + Math.round(3 * W.dpr), y + Math.round(5 * W.dpr));
    }
    if (mineurs) for (let j = 1; j < sous; j++) c.fillRect(Math.round(x + (j * pxPas) / sous), y, 1, Math.round(3 * W.dpr));
  }
}

/** Follows the play head in a zoomed view: when it leaves the window or enters its last 2 %, it goes to 5 % of it. */
export function lbSuivre(rebatir: () => void): void {
  const z = LB.z;
  if (!z || LB.g || audio.paused || performance.now() < LB.suivreT) return;
  const t = audio.currentTime;
  const w = z.b - z.a;
  if (t >= z.a && t < z.b - 0.02 * w) return;
  const a = Math.min(duree() - w, Math.max(0, t - 0.05 * w));
  LB.z = { a, b: a + w };
  rebatir();
}

/** The letter of slice `i`, or its number past the keys. */
export const lettreTranche = (i: number): string => LB_LETTRES[i] ?? String(i + 1);

/** Badge box (device px) of slice [a, b]. */
export function badge(a: number, b: number): { x: number; y: number; w: number; h: number } {
  return boiteBadge({ x: lbX, dpr: W.dpr, lanesH: W.lanesH }, a, b);
}

/** The scroll thumb in the ruler (device px), zoomed only. */
export function pouce(): { x: number; w: number } | null {
  return boitePouce(LB.z, duree(), W.w, W.dpr);
}

/** The frame `cadreVague` draws next, set by `cleVague`; null without a track. */
let image: ImageVague | null = null;

/**
 * When the frame changes by itself while the track plays: `attente` ms from now (the play
 * head reaching its next column, a slice played by its key reaching its end), then every
 * `periode` ms (the column time); both 0 during a gesture (the frame may change at any
 * display frame), Infinity while paused.
 */
function changements(): { attente: number; periode: number } {
  if (audio.paused) return { attente: Infinity, periode: Infinity };
  if (LB.g) return { attente: 0, periode: 0 };
  const v = lbVue();
  const t = audio.currentTime || 0;
  const r = audio.playbackRate || 1;
  let attente = attenteColonne(t, v.a, v.b, W.w, r);
  const j = LB.jeu;
  if (j) attente = Math.min(attente, (Math.max(0, j.b - 0.004 - t) / r) * 1000);
  return { attente, periode: periodeColonne(v.a, v.b, W.w, r) };
}

/** What the last frame was built from but the play head, and its key: while they stay the same, only the head is placed again. */
const vu = { entrees: [] as unknown[], fixe: '' };

/** The inputs of the frame but the play head, as one flat list (the marker and cut lists with their lengths). */
function entreesFixes(): unknown[] {
  const r = regionAB();
  const e: unknown[] = [
    W.w,
    W.h,
    W.lanesH,
    W.dpr,
    duree(),
    r?.a,
    r?.b,
    LB.act,
    LB.jeu?.i ?? -1,
    LB.z?.a,
    LB.z?.b,
    LB.hoverX,
    LB.vz,
    joue !== null && !!LB.pics,
    lettresLues,
    LB.r.length,
  ];
  for (const t of LB.r) e.push(t);
  e.push(LB.c.length);
  for (const t of LB.c) e.push(t);
  return e;
}

function memes(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/** Reads what the next frame shows: its key but the play head ('' without a track), the play head's column and when it changes by itself. */
export function cleVague(): { fixe: string; tete: number; attente: number; periode: number } {
  if (!lecture.current) {
    image = null;
    vu.entrees = [];
    return { fixe: '', tete: NaN, attente: Infinity, periode: Infinity };
  }
  const entrees = entreesFixes();
  if (image && memes(entrees, vu.entrees)) {
    // The same frame but its play head: placed as `imageVague` places it.
    image.tete = Math.round(Math.min(W.w, Math.max(0, lbX(audio.currentTime || 0))));
    return { fixe: vu.fixe, tete: image.tete, ...changements() };
  }
  image = imageVague({
    x: lbX,
    w: W.w,
    h: W.h,
    lanesH: W.lanesH,
    dpr: W.dpr,
    tete: audio.currentTime || 0,
    duree: duree(),
    region: regionAB(),
    reperes: LB.r,
    actif: LB.act,
    coupes: LB.c,
    jeu: LB.jeu?.i ?? -1,
    lettre: lettreTranche,
    zoom: LB.z,
    survol: LB.hoverX,
    vz: LB.vz,
  });
  const k = clesImage(image);
  vu.entrees = entrees;
  vu.fixe = `${joue && LB.pics ? 'j' : '-'}${k.fixe}`;
  return { fixe: vu.fixe, tete: k.tete, ...changements() };
}

/** Draws the frame read by the last `cleVague`: played part, selection, markers, cuts, badges, thumb, play head and hover line. */
export function cadreVague(c: CanvasRenderingContext2D): void {
  const f = image;
  if (!f) return;
  const H = W.lanesH;
  const d = W.dpr;
  const un = Math.max(1, Math.round(d));
  if (joue && LB.pics && f.tete > 0) c.drawImage(joue, 0, 0, f.tete, H, 0, 0, f.tete, H);
  const haut = Math.round(LB_HAUT * d);
  c.font = police(10);
  c.textBaseline = 'middle';
  c.textAlign = 'center';
  const r = f.region;
  if (r) {
    c.fillStyle = alpha(COL.accent, 0.16);
    c.fillRect(r.a, 0, r.b - r.a, H);
    c.fillStyle = COL.accent;
    c.fillRect(r.a, 0, un, H);
    c.fillRect(r.b, 0, un, H);
    const tab = Math.round(14 * d);
    c.fillRect(r.a, 0, tab, haut);
    c.fillRect(r.b - tab, 0, tab, haut);
    c.fillStyle = COL.bg;
    c.fillText('A', r.a + tab / 2, haut / 2);
    c.fillText('B', r.b - tab / 2, haut / 2);
  }
  f.reperes.forEach(({ x, actif }, i) => {
    c.fillStyle = actif ? COL.accent : COL.text;
    c.fillRect(x, 0, un, H);
    c.fillRect(x, 0, Math.round(16 * d), haut);
    c.fillStyle = COL.bg;
    c.fillText(String(i + 1), x + 8 * d, haut / 2);
  });
  c.fillStyle = COL.danger;
  for (const x of f.coupes) c.fillRect(x, 0, un, H);
  for (const b of f.badges) {
    c.fillStyle = b.actif ? COL.accent : alpha(COL.text, 0.85);
    c.fillRect(b.x, b.y, b.w, b.h);
    c.fillStyle = COL.bg;
    c.fillText(b.lettre, b.x + b.w / 2, b.y + b.h / 2);
  }
  if (f.pouce) {
    c.fillStyle = alpha(COL.text, 0.35);
    c.fillRect(f.pouce.x, W.h - Math.round(4 * d), f.pouce.w, Math.round(4 * d));
  }
  c.fillStyle = COL.head;
  c.fillRect(Math.round(f.tete - d), 0, Math.round(2 * d), H);
  if (f.survol !== null) {
    c.fillStyle = alpha(COL.text, 0.3);
    c.fillRect(f.survol, 0, 1, H);
  }
  if (f.vz > 1) {
    c.font = police(10);
    c.textAlign = 'left';
    c.textBaseline = 'top';
    c.fillStyle = COL.accent;
    c.fillRect(Math.round(4 * d), Math.round(22 * d), Math.round(26 * d), Math.round(14 * d));
    c.fillStyle = COL.bg;
    c.fillText(`×${f.vz}`, Math.round(7 * d), Math.round(24 * d));
  }
}
