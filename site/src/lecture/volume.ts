// The volume: the bar's control of twenty rising bars, mute, the keys and
// the wheel, and the short fades of pause and stop. The player is given the
// volume squared times the fade factor (`applyVolume`).

import { clavierActif } from '../bibliotheque/index.ts';
import { crans } from '../cadre/commun/index.ts';
import { $, busCadre, cfg, dansChamp, decimaleLangue, fmtPct, reglerCfg, saveCfg, TR } from '../cadre/index.ts';
import {
  barresVolume,
  facteurFondu,
  fmtDec1,
  FONDU_ARRET,
  gainVolume,
  TIC_FONDU_ELEMENT,
  TIC_FONDU_NATIF,
  VOL_DEFAUT,
  VOL_STEP,
  volArrondi,
  volDb,
  volTouche,
} from './commun/volume.ts';
import { busLecture } from './evenements.ts';
import { gainGraphe } from './graphe.ts';
import { audio, surNouveauLecteur } from './lecteur.ts';

/** The volume's state; only this module writes it. */
export const VO = {
  muted: false,
  /** The fade factor, null without a fade. */
  fondu: null as number | null,
  /** Generation of the running fade, 0 when none. */
  fonduTok: 0,
  /** The volume stays at 0 after a pause fade until the next play. */
  fonduPause: false,
  drag: false,
  hover: false,
  /** Mute state remembered at the first press of a double click, and when that press came. */
  muetAvantDouble: false,
  presseAt: -Infinity,
  tipMinuteur: 0,
};

/** The language's decimal separator, as the number format writes it. */
export const decimale = (): string => decimaleLangue();

/** "−∞ dB" for 0, else 40·log10(v) with one decimal. */
export function texteDb(v: number): string {
  const db = volDb(v);
  return db === null ? TR('vol.dbInf') : TR('vol.db', { n: fmtDec1(db, decimale()) });
}

/** Gives the player the gain of the volume, mute and fade; redraws the control and the mute button. */
export function applyVolume(): void {
  envoyerVolume();
  etatMuet();
  drawVol();
}

/** Gives the player the gain only: a fade's steps change nothing the control shows. */
function envoyerVolume(): void {
  const g = gainVolume(cfg.volume, VO.muted, VO.fondu);
  const noeud = gainGraphe();
  if (noeud && !audio.isNative) {
    noeud.gain.value = g;
    if (audio.volume !== 1) audio.volume = 1;
  } else if (Math.abs(audio.volume - g) > 1e-9 || audio.isNative) audio.volume = g;
}

const ICONE_SON = 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6';
const ICONE_COUPE = 'M4 9h4l5-4v14l-5-4H4zM16 9l5 6M21 9l-5 6';

export function etatMuet(): void {
  const b = $('#muteBtn');
  const v = cfg.volume;
  if (b) {
    const cle = VO.muted ? 'bar.unmute' : 'bar.mute';
    b.setAttribute('data-i18n-aria', cle);
    b.setAttribute('data-i18n-title', `${cle}.t`);
    b.setAttribute('aria-label', TR(cle));
    b.title = TR(`${cle}.t`);
    b.setAttribute('aria-pressed', String(VO.muted));
    const coupe = VO.muted || v <= 0;
    b.classList.toggle('coupe', coupe);
    b.querySelector('path')?.setAttribute('d', coupe ? ICONE_COUPE : ICONE_SON);
  }
  const s = $('#vol');
  if (s) {
    const pct = Math.round(v * 100);
    s.setAttribute('aria-valuenow', String(pct));
    s.setAttribute('aria-valuetext', VO.muted ? TR('vol.mutedAria') : TR('vol.val', { p: fmtPct(pct), db: texteDb(v) }));
  }
}

/** Draws the twenty bars at the control's device size. */
export function drawVol(): void {
  const cv = $('#volCv') as HTMLCanvasElement | null;
  if (!cv) return;
  const r = cv.getBoundingClientRect();
  const dpr = globalThis.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(r.width * dpr));
  const h = Math.max(1, Math.round(r.height * dpr));
  if (cv.width !== w) cv.width = w;
  if (cv.height !== h) cv.height = h;
  const g = cv.getContext('2d');
  if (!g) return;
  const css = getComputedStyle(cv);
  const couleur = (n: string, repli: string) => css.getPropertyValue(n).trim() || repli;
  const bas = (typeof cfg.volA === 'string' && cfg.volA) || couleur('--wave', cfg.waveA);
  const haut = (typeof cfg.volB === 'string' && cfg.volB) || couleur('--accent', '#f240a8');
  const ligne = couleur('--line', '#34343b');
  const grad = g.createLinearGradient(0, 0, w, 0);
  grad.addColorStop(0, bas);
  grad.addColorStop(1, haut);
  g.clearRect(0, 0, w, h);
  for (const b of barresVolume(w, h, cfg.volume)) {
    g.globalAlpha = 1;
    if (VO.muted) {
      g.fillStyle = b.plein ? couleur('--muted', '#9a978f') : ligne;
      if (b.plein) g.globalAlpha = 0.45;
    } else g.fillStyle = b.plein ? grad : ligne;
    g.fillRect(b.x, b.y, b.w, b.h);
  }
  g.globalAlpha = 1;
}

/** Shows the tooltip; it hides after 900 ms unless the pointer drags or hovers. */
function montrerTip(): void {
  const t = $('#volTip');
  if (!t) return;
  t.textContent = VO.muted ? TR('vol.muted') : TR('vol.val', { p: fmtPct(Math.round(cfg.volume * 100)), db: texteDb(cfg.volume) });
  t.hidden = false;
  clearTimeout(VO.tipMinuteur);
  VO.tipMinuteur = window.setTimeout(cacherTip, 900);
}

function cacherTip(): void {
  if (VO.drag || VO.hover) return;
  const t = $('#volTip');
  if (t) t.hidden = true;
}

/** Sets the volume (clamped, three decimals), unmutes, applies, saves and shows the tooltip. */
export function setVol(v: number): void {
  reglerCfg('volume', volArrondi(v, cfg.volume));
  VO.muted = false;
  applyVolume();
  saveCfg();
  montrerTip();
}

export function basculerMuet(): void {
  VO.muted = !VO.muted;
  applyVolume();
  montrerTip();
}

// ---- fades ----------------------------------------------------------------

/** Stops any fade: the factor, the generation and the held silence go; the volume comes back. */
export function fonduStop(): void {
  const avait = VO.fondu !== null || VO.fonduPause || VO.fonduTok !== 0;
  VO.fonduPause = false;
  VO.fonduTok = 0;
  VO.fondu = null;
  if (avait) applyVolume();
}

/** A fade runs. */
export const enFonduActif = (): boolean => VO.fonduTok !== 0;

/**
 * Fades the sound out over `ms` (quadratically), then calls `fin`. Without
 * fades (the setting off and not `force`), paused, muted or at 0: `fin` at once.
 */
export function enFondu(ms: number, fin: () => void, force = false): void {
  if ((cfg.fadeStop === false && !force) || audio.paused || VO.muted || cfg.volume <= 0) {
    fonduStop();
    fin();
    return;
  }
  const tok = ++VO.fonduTok;
  const t0 = performance.now();
  const pas = audio.isNative ? TIC_FONDU_NATIF : TIC_FONDU_ELEMENT;
  const tic = (): void => {
    if (tok !== VO.fonduTok) return;
    const k = (performance.now() - t0) / ms;
    if (k < 1) {
      VO.fondu = facteurFondu(k);
      envoyerVolume();
      setTimeout(tic, pas);
      return;
    }
    VO.fondu = 0;
    envoyerVolume();
    fin();
    VO.fonduTok = 0;
    // The engine keeps the last volume it was given until the next play, which stops the fade first.
    if (audio.isNative && audio.paused) VO.fonduPause = true;
    else VO.fondu = null;
    applyVolume();
  };
  tic();
}

// ---- pointer, wheel and keys ------------------------------------------------

function fraction(el: HTMLElement, x: number): number {
  const r = el.getBoundingClientRect();
  return r.width > 0 ? (x - r.left) / r.width : cfg.volume;
}

function molette(el: HTMLElement): void {
  let reste = 0;
  el.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return;
      e.preventDefault();
      const c = crans(e.deltaY, e.deltaMode === 1, reste);
      reste = c.reste;
      if (c.n !== 0) setVol(cfg.volume + c.n * VOL_STEP);
    },
    { passive: false },
  );
}

function curseur(s: HTMLElement): void {
  // Listened to before the slider's own press: the mute state a double click restores.
  s.addEventListener('pointerdown', () => {
    const t = performance.now();
    if (t - VO.presseAt > 500) VO.muetAvantDouble = VO.muted;
    VO.presseAt = t;
  });
  s.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    VO.drag = true;
    try {
      s.setPointerCapture(e.pointerId);
    } catch {
      // the drag goes on with the events the control receives
    }
    setVol(fraction(s, e.clientX));
  });
  s.addEventListener('pointermove', (e) => {
    if (VO.drag) setVol(fraction(s, e.clientX));
  });
  const fin = (): void => {
    if (!VO.drag) return;
    VO.drag = false;
    clearTimeout(VO.tipMinuteur);
    VO.tipMinuteur = window.setTimeout(cacherTip, 900);
  };
  s.addEventListener('pointerup', fin);
  s.addEventListener('pointercancel', fin);
  s.addEventListener('pointerenter', () => {
    VO.hover = true;
    montrerTip();
  });
  s.addEventListener('pointerleave', () => {
    VO.hover = false;
    cacherTip();
  });
  s.addEventListener('dblclick', () => {
    const muet = VO.muetAvantDouble;
    setVol(VOL_DEFAUT);
    if (muet) {
      VO.muted = true;
      applyVolume();
      montrerTip();
    }
  });
  s.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const v = volTouche(cfg.volume, e.key);
    if (v === null) return;
    e.preventDefault();
    setVol(v);
  });
  s.addEventListener('blur', () => {
    if (!VO.hover) {
      const t = $('#volTip');
      if (t) t.hidden = true;
    }
  });
  molette(s);
}

/** M mutes; Alt + Up / Down moves the volume one step, outside text fields. */
function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || dansChamp(e.target)) return;
  if (e.altKey && !e.ctrlKey && !e.metaKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
    e.preventDefault();
    setVol(cfg.volume + (e.key === 'ArrowUp' ? VOL_STEP : -VOL_STEP));
    return;
  }
  if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || e.repeat || e.key.toLowerCase() !== 'm' || !clavierActif()) return;
  e.preventDefault();
  basculerMuet();
}

export function installerVolume(): void {
  const s = $('#vol');
  if (s) curseur(s);
  const m = $('#muteBtn');
  if (m) {
    m.addEventListener('click', basculerMuet);
    molette(m);
  }
  document.addEventListener('keydown', touche);
  busLecture.sur('fondu', (r) => {
    if (r.pris) return;
    r.pris = true;
    enFondu(FONDU_ARRET, r.fin);
  });
  busLecture.sur('arreterFondu', fonduStop);
  surNouveauLecteur(applyVolume);
  busCadre.sur('langue', () => {
    etatMuet();
  });
  busCadre.sur('reglagesRemis', (cles) => {
    if (cles.has('volume') || cles.has('volA') || cles.has('volB')) applyVolume();
  });
  const cv = $('#volCv');
  if (cv && typeof ResizeObserver !== 'undefined') new ResizeObserver(() => drawVol()).observe(cv);
  applyVolume();
}
