// The arithmetic of listening comfort without the page: the volume law and
// its control's bars, the fade curve, the sleep timer's decisions and the
// tape speed in semitones.

/** One step of the wheel, of Alt + Up / Down and of the slider's arrow keys: 3.5 % of the scale. */
export const VOL_STEP = 0.035;
/** The volume a double click on the slider comes back to. */
export const VOL_DEFAUT = 0.8;
/** The pause and stop fade, ms. */
export const FONDU_ARRET = 120;
/** The sleep timer's closing fade, ms. */
export const FONDU_SOMMEIL = 10_000;
/** The sleep timer's choices: off, minutes, end of track. */
export const SOMMEIL_PAS = ['0', '15', '30', '60', '90', 'piste'] as const;
export type PasSommeil = (typeof SOMMEIL_PAS)[number];
/** The fade's tick with the native engine (each tick is a command) and with the element, ms. */
export const TIC_FONDU_NATIF = 40;
export const TIC_FONDU_ELEMENT = 15;

/** The volume as stored: clamped to [0, 1], three decimals; not a number gives `repli`. */
export function volArrondi(v: number, repli = VOL_DEFAUT): number {
  if (!Number.isFinite(v)) return repli;
  return Math.round(Math.min(1, Math.max(0, v)) * 1000) / 1000;
}

/**
 * The gain sent to the player: the volume squared (so the slider follows the
 * ear) times the fade factor; 0 when muted. The factor is 1 without a fade.
 */
export function gainVolume(volume: number, muet: boolean, fondu: number | null): number {
  const v = muet ? 0 : volArrondi(volume, 0);
  const f = fondu === null || !Number.isFinite(fondu) ? 1 : Math.min(1, Math.max(0, fondu));
  return v * v * f;
}

/** The slider's dB: 40·log10(v) (the gain is v²), null for 0 (shown as −∞). */
export function volDb(v: number): number | null {
  return v > 0 ? 40 * Math.log10(v) : null;
}

/** A number with one decimal, the true minus sign and the language's decimal separator; `plus` signs positives. */
export function fmtDec1(n: number, dec: string, plus = false): string {
  const r = Math.round(n * 10) / 10;
  const texte = Math.abs(r).toFixed(1).replace('.', dec);
  if (r < 0) return `\u2212${texte}`;
  return plus && r > 0 ? `+${texte}` : texte;
}

/** The fade factor at the elapsed fraction k of the fade: (1 − k)², from 1 to 0. */
export function facteurFondu(k: number): number {
  const x = 1 - Math.min(1, Math.max(0, k));
  return x * x;
}

/** One bar of the volume control, in device pixels from the canvas's top left. */
export interface Barre {
  x: number;
  y: number;
  w: number;
  h: number;
  /** The bar is at or below the volume. */
  plein: boolean;
}

/** The twenty rising bars of a control `w` × `h` at volume `v`, bottom-aligned. */
export function barresVolume(w: number, h: number, v: number): Barre[] {
  const ecart = Math.max(1, Math.round(w / 90));
  const large = (w - 19 * ecart) / 20;
  const barres: Barre[] = [];
  for (let i = 0; i < 20; i++) {
    const bh = Math.round(h * (0.25 + (0.75 * (i + 1)) / 20));
    barres.push({ x: i * (large + ecart), y: h - bh, w: large, h: bh, plein: (i + 0.5) / 20 <= v + 1e-9 });
  }
  return barres;
}

/** The volume for a key on the slider, null for a key it does not take. */
export function volTouche(v: number, touche: string): number | null {
  switch (touche) {
    case 'ArrowRight':
    case 'ArrowUp':
      return v + VOL_STEP;
    case 'ArrowLeft':
    case 'ArrowDown':
      return v - VOL_STEP;
    case 'PageUp':
      return v + 0.1;
    case 'PageDown':
      return v - 0.1;
    case 'Home':
      return 0;
    case 'End':
      return 1;
    default:
      return null;
  }
}

// ---- sleep timer ----------------------------------------------------------

/** The sleep timer: none, at the end of the track, or at a time. */
export type Sommeil = null | { piste: true } | { fin: number; min: number };

/** The timer a choice sets at `maintenant` (ms). */
export function sommeilDe(v: PasSommeil, maintenant: number): Sommeil {
  if (v === '0') return null;
  if (v === 'piste') return { piste: true };
  const min = Number(v);
  return { fin: maintenant + min * 60_000, min };
}

/** The choice a timer shows as pressed. */
export function pasDe(s: Sommeil): PasSommeil {
  if (s === null) return '0';
  if ('piste' in s) return 'piste';
  const p = String(s.min);
  return (SOMMEIL_PAS as readonly string[]).includes(p) ? (p as PasSommeil) : '0';
}

/** Whole minutes left, rounded up, at least 1 (the summary's "arrêt dans {n} min"). */
export function minutesRestantes(fin: number, maintenant: number): number {
  return Math.max(1, Math.ceil((fin - maintenant) / 60_000));
}

export interface TicSommeil {
  sommeil: Sommeil;
  maintenant: number;
  /** The player is paused. */
  paused: boolean;
  /** A fade runs. */
  fondu: boolean;
  /** The current file loops (no end event will come). */
  boucle: boolean;
  /** Seconds left in the current file (NaN when unknown). */
  reste: number;
}

/** What the timer does at one of its once-a-second checks. */
export type Decision =
  | { quoi: 'rien' }
  /** Fade out (forced) over `ms`, then pause and end the timer. */
  | { quoi: 'fondre'; ms: number }
  /** End the timer now. */
  | { quoi: 'finir' }
  /** Refresh the status summary (the whole minutes left changed). */
  | { quoi: 'resume'; minutes: number };

/**
 * The once-a-second check. End of track: only a looping file needs it (the
 * end event ends the timer otherwise): with less than 1.3 s left, fade over
 * max(150, left − 100) ms. Timed: within the closing fade's 10 s, fade over
 * max(200, left) ms, or end at once when paused.
 */
export function ticSommeil(t: TicSommeil, minutesVues: number | null): Decision {
  const s = t.sommeil;
  if (s === null || t.fondu) return { quoi: 'rien' };
  if ('piste' in s) {
    const resteMs = t.reste * 1000;
    if (t.boucle && !t.paused && Number.isFinite(resteMs) && resteMs < 1300) return { quoi: 'fondre', ms: Math.max(150, resteMs - 100) };
    return { quoi: 'rien' };
  }
  const reste = s.fin - t.maintenant;
  if (reste <= FONDU_SOMMEIL) return t.paused ? { quoi: 'finir' } : { quoi: 'fondre', ms: Math.max(200, reste) };
  const minutes = minutesRestantes(s.fin, t.maintenant);
  return minutes !== minutesVues ? { quoi: 'resume', minutes } : { quoi: 'rien' };
}

// ---- tape speed -------------------------------------------------------------

/** Semitones rounded to one decimal and clamped to [−12, 12]; −0 and not a number give 0. */
export function bandeArrondie(st: number): number {
  if (!Number.isFinite(st)) return 0;
  const r = Math.round(Math.min(12, Math.max(-12, st)) * 10) / 10;
  return r === 0 ? 0 : r;
}

/** The playback rate of a shift in semitones: 2^(st / 12). */
export function bandeRate(st: number): number {
  return 2 ** (bandeArrondie(st) / 12);
}

/** The semitones shown: signed with "+" or the true minus, one decimal. */
export function fmtBande(st: number, dec: string): string {
  const r = bandeArrondie(st);
  return r === 0 ? fmtDec1(0, dec) : fmtDec1(r, dec, true);
}

/** The rate shown: three decimals. */
export function fmtRate(x: number, dec: string): string {
  return x.toFixed(3).replace('.', dec);
}

/** The heads-up text takes the singular: French below 2 in absolute value, other languages at exactly 1. */
export function bandeSinguliere(st: number, langue: string): boolean {
  const a = Math.abs(bandeArrondie(st));
  return langue.startsWith('fr') ? a < 2 : a === 1;
}
