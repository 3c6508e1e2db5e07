// Animated settings: the tables of the numeric settings (their range, step,
// unit and hard limits), the 25 signal sources a setting may follow, and how a
// signal moves a value each frame. The renderer applies the modulations to a
// copy of the settings once per frame; the stored creation never changes.

import { SOURCES_MOD, type Modulation, type Mods } from './creation.ts';
import { typeCalque, type Bornes, type OptionsNum, type Unite } from './types_calques.ts';

export type { OptionsNum, Unite };

/** A numeric setting: key, French label (translated through the label table), range, step and options. */
export type EntreeNum = readonly [cle: string, lab: string, min: number, max: number, step: number, options?: OptionsNum];

const n = (cle: string, lab: string, min: number, max: number, step: number, u: Unite, hard?: Bornes): EntreeNum =>
  hard ? [cle, lab, min, max, step, { unit: u, lim: hard }] : [cle, lab, min, max, step, { unit: u }];

/** The numeric settings common to every layer type, by group, in the panel's order. */
export const COMMON_NUMS: Readonly<Record<'snd' | 'pos' | 'kal' | 'echo' | 'rep' | 'col', readonly EntreeNum[]>> = {
  snd: [n('sens', 'Sensibilité', 0.2, 3, 0.01, '%', [0, 10]), n('thr', 'Seuil (ignore le plus faible)', 0, 0.9, 0.01, '%')],
  pos: [
    n('ox', 'Décalage X', -0.5, 0.5, 0.01, '%', [-3, 3]),
    n('oy', 'Décalage Y', -0.5, 0.5, 0.01, '%', [-3, 3]),
    n('scale', 'Échelle', 0.1, 3, 0.01, '%', [0.01, 30]),
    n('angle', 'Angle', -180, 180, 1, '°', [-3600, 3600]),
    n('spin', 'Rotation continue', -180, 180, 1, '°/s', [-3600, 3600]),
    n('kickZoom', 'Tout le calque zoome sur les coups', 0, 1, 0.01, '%', [-2, 5]),
    n('lvZoom', 'Gonfle avec le niveau', 0, 1, 0.01, '%', [-2, 5]),
    n('drift', 'Flotte doucement', 0, 1, 0.01, '%', [0, 5]),
    n('shake', 'Tremble sur les coups', 0, 1, 0.01, '%', [0, 5]),
  ],
  kal: [n('kal', 'Kaléidoscope (copies)', 1, 12, 1, '', [1, 24])],
  echo: [
    n('ecN', 'Échos (le calque un peu plus tôt)', 0, 8, 1, '', [0, 12]),
    n('ecGap', 'Écart entre les échos', 0.03, 0.5, 0.01, 's', [0.02, 3]),
    n('ecFade', 'Les échos s’effacent', 0, 1, 0.01, '%'),
  ],
  rep: [
    n('rep', 'Nombre de copies', 0, 12, 1, '', [0, 64]),
    n('repX', 'Décalage X de chaque copie', -0.3, 0.3, 0.01, '%', [-2, 2]),
    n('repY', 'Décalage Y de chaque copie', -0.3, 0.3, 0.01, '%', [-2, 2]),
    n('repScale', 'Échelle de chaque copie', 0.5, 1.5, 0.01, '%', [0.05, 3]),
    n('repAngle', 'Rotation de chaque copie', -90, 90, 1, '°', [-360, 360]),
    n('repFade', 'Les copies s’effacent', 0, 1, 0.01, '%'),
  ],
  col: [
    n('span', 'Étendue de l’arc-en-ciel', 0.1, 3, 0.01, '%', [0.01, 20]),
    n('hue', 'Décalage de teinte', -180, 180, 1, '°', [-3600, 3600]),
    n('hueSpin', 'Teinte qui tourne', -180, 180, 1, '°/s', [-3600, 3600]),
    n('hueKick', 'Saut de teinte sur les coups', 0, 180, 1, '°', [0, 360]),
    n('alpha', 'Opacité', 0, 1, 0.01, '%'),
    n('aReact', 'Apparaît avec le son (négatif : au calme)', -1, 1, 0.01, '%', [-1, 1]),
    n('glow', 'Lueur', 0, 1, 0.01, '%', [0, 2]),
  ],
};

/** The numeric effects of a creation, by group, in the panel's order. */
export const FX_NUMS: Readonly<Record<'bg' | 'trail' | 'cam' | 'fin', readonly EntreeNum[]>> = {
  bg: [n('bgKick', 'S’éclaire sur les coups', 0, 1, 0.01, '%'), n('kickSens', 'Sensibilité aux coups (toute la création)', 0.3, 3, 0.01, '%', [0.1, 10])],
  trail: [
    n('trail', 'Traînée', 0, 0.98, 0.01, '%', [0, 0.995]),
    n('fbZoom', 'Zoom de la traînée', -0.5, 1, 0.01, '%', [-3, 5]),
    n('fbRot', 'Rotation de la traînée', -90, 90, 1, '°/s', [-1080, 1080]),
    n('fbHue', 'Teinte de la traînée', 0, 180, 1, '°/s', [-1080, 1080]),
    n('fbBlur', 'Flou de la traînée', 0, 4, 0.1, 'px', [0, 20]),
  ],
  cam: [
    n('camZoom', 'Zoom sur les coups', 0, 1, 0.01, '%', [-3, 5]),
    n('camShake', 'Secousse sur les coups', 0, 1, 0.01, '%', [0, 5]),
    n('camSpin', 'Rotation lente', -45, 45, 1, '°/s', [-720, 720]),
  ],
  fin: [
    n('zblur', 'Élan vers l’avant sur les coups', 0, 1, 0.01, '%', [0, 3]),
    n('rgb', 'Couleurs décalées (toujours)', 0, 1, 0.01, '%', [0, 5]),
    n('rgbKick', 'Couleurs décalées sur les coups', 0, 1, 0.01, '%', [0, 5]),
    n('pixel', 'Pixels (toujours)', 0, 1, 0.01, '%', [0, 3]),
    n('pixKick', 'Pixels sur les coups', 0, 1, 0.01, '%', [0, 3]),
    n('glitch', 'Glitch sur les coups', 0, 1, 0.01, '%', [0, 3]),
    n('flash', 'Flash sur les coups', 0, 1, 0.01, '%', [0, 3]),
    n('vig', 'Vignette (bords sombres)', 0, 1, 0.01, '%'),
    n('grain', 'Grain', 0, 1, 0.01, '%'),
    n('scan', 'Lignes d’écran', 0, 1, 0.01, '%'),
  ],
};

/** The fields under an animated setting: its amount, the tempo sources' beats per cycle, the timed sources' speed. */
export const MOD_NUMS: Readonly<Record<'amt' | 'beats' | 'rate', EntreeNum>> = {
  amt: n('amt', 'Ampleur', -1, 1, 0.01, '%', [-10, 10]),
  beats: n('beats', 'Temps par cycle', 0.25, 8, 0.25, '', [0.25, 64]),
  rate: n('rate', 'Vitesse', 0.02, 4, 0.01, 'Hz', [0.001, 40]),
};

/** Defaults of the fields under an animated setting. */
export const MOD_DEF: Readonly<Pick<Modulation, 'amt' | 'rate' | 'beats'>> = { amt: 0.5, rate: 0.25, beats: 1 };

// ---- specs ----

/** What a field and an animation need of a numeric setting. */
export interface Spec {
  min: number;
  max: number;
  step: number;
  /** Bounds of typed and animated values. */
  hard: Bornes;
  /** Whole-numbered (a step of 1 or more). */
  int: boolean;
}

export type Specs = Readonly<Record<string, Spec>>;

/** The spec of a numeric entry. */
export function specDe(e: EntreeNum): Spec {
  const [, , min, max, step, o] = e;
  return { min, max, step, hard: o?.lim ?? [min, max], int: step >= 1 };
}

/** A numeric entry among the entries of a type's settings list (choices, check boxes and the rest are not). */
function estEntreeNum(e: unknown): e is EntreeNum {
  return Array.isArray(e) && typeof e[0] === 'string' && typeof e[2] === 'number' && typeof e[3] === 'number' && typeof e[4] === 'number';
}

function specsDe(listes: readonly (readonly unknown[])[]): Specs {
  // No prototype: a key such as "constructor" finds no spec.
  const s = Object.create(null) as Record<string, Spec>;
  for (const liste of listes) for (const e of liste) if (estEntreeNum(e)) s[e[0]] = specDe(e);
  return Object.freeze(s);
}

const SPECS = new Map<string, Specs>();

/**
 * The specs of a layer type's numeric settings (the common ones and the
 * numbers of its settings list), or of the effects for "fx"; built once per
 * type and kept.
 */
export function cvSpecs(type: string): Specs {
  const deja = SPECS.get(type);
  if (deja) return deja;
  let s: Specs;
  if (type === 'fx') s = specsDe(Object.values(FX_NUMS));
  else {
    const d = typeCalque(type);
    const ui = d?.ui;
    const propres = specsDe([Array.isArray(ui) ? ui : []]);
    // A type setting shown without its own hard limits keeps to the type's limits for it.
    const avecLim = Object.create(null) as Record<string, Spec>;
    for (const [k, sp] of Object.entries(propres)) {
      const lim = d?.lim && Object.hasOwn(d.lim, k) ? d.lim[k] : undefined;
      const entree = ui?.find((e) => e[0] === k) as EntreeNum | undefined;
      avecLim[k] = lim && !entree?.[5]?.lim ? { ...sp, hard: lim } : sp;
    }
    s = Object.freeze(Object.assign(Object.create(null) as Record<string, Spec>, specsDe(Object.values(COMMON_NUMS)), avecLim));
  }
  SPECS.set(type, s);
  return s;
}

// ---- sources ----

export type SourceMod = (typeof SOURCES_MOD)[number];

/** The sources in menu order, with their French labels. */
export const MOD_SRC: readonly (readonly [SourceMod, string])[] = [
  ['beat', 'Le tempo (une vague par temps)'],
  ['beatsaw', 'Le tempo (une montée par temps)'],
  ['kick', 'Les coups (grosse caisse)'],
  ['snare', 'La caisse claire'],
  ['hat', 'Les charlestons'],
  ['att', 'Toutes les attaques (chaque note qui démarre)'],
  ['kstep', 'Alterne à chaque coup'],
  ['krand', 'Un nouveau hasard à chaque coup'],
  ['all', 'Tout le son'],
  ['sub', 'Les sub-basses'],
  ['bass', 'Les graves'],
  ['mid', 'Les médiums'],
  ['voice', 'La voix (300 Hz à 3,4 kHz)'],
  ['high', 'Les aigus'],
  ['air', 'L’air (10 à 16 kHz)'],
  ['bright', 'La brillance (son clair ou sourd)'],
  ['push', 'Avance avec le son (plus c’est fort, plus vite)'],
  ['note', 'La note jouée (une couleur par note)'],
  ['width', 'La largeur stéréo'],
  ['pan', 'La balance gauche-droite'],
  ['lfo', 'Une oscillation lente'],
  ['sq', 'Une oscillation franche (créneau)'],
  ['saw', 'Une montée en boucle'],
  ['rand', 'Le hasard (doux)'],
  ['prog', 'L’avancée dans le morceau'],
];

/** Group headings of the menu, by the first source of their group ({lab}: the setting's label). */
export const MOD_SEP: Readonly<Partial<Record<SourceMod, string>>> = {
  beat: 'Animer « {lab} » avec le rythme',
  all: 'Le son',
  note: 'Les notes et la stéréo',
  lfo: 'Le temps',
};

/** Sources with a speed. */
export const MOD_TIMED: ReadonlySet<string> = new Set(['lfo', 'saw', 'rand', 'sq', 'push']);
/** Sources with beats per cycle. */
export const MOD_TEMPO: ReadonlySet<string> = new Set(['beat', 'beatsaw']);

/** A source key this system knows. */
export const estSourceMod = (src: unknown): src is SourceMod => typeof src === 'string' && (SOURCES_MOD as readonly string[]).includes(src);

/** The modulation after choosing `src`: a new one starts at the defaults; another source keeps amount, speed and beats. */
export function modChoisie(src: SourceMod, avant?: Modulation): Modulation {
  return avant ? { ...avant, src } : { src, ...MOD_DEF };
}

// ---- signals ----

/** Band names of the band levels, in the order of a level list. */
const BANDES_NIVEAU = ['all', 'sub', 'bass', 'mid', 'voice', 'high', 'air'] as const;
type BandeNiveau = (typeof BANDES_NIVEAU)[number];

/**
 * What the animations read of the sound features record, each frame. Times in
 * seconds; hits 1 at a hit, then decaying; `bc` counts the beats elapsed.
 */
export interface SonsMod {
  readonly t: number;
  /** Level of each band, by band name or in the order all, sub, bass, mid, voice, high, air. */
  readonly lv: Readonly<Partial<Record<BandeNiveau, number>>> | ArrayLike<number>;
  readonly kick: number;
  readonly hat: number;
  readonly snare: number;
  readonly att: number;
  /** Smoothed alternation (0 ↔ 1 at each kick) and smoothed random value drawn at each kick. */
  readonly ksS: number;
  readonly krS: number;
  /** Beat period (s) and beat counter. */
  readonly per: number;
  readonly bc: number;
  readonly prog: number;
  readonly width: number;
  readonly pan: number;
  readonly bright: number;
  readonly note: number;
  readonly push: number;
}

const fini = (v: number): number => (Number.isFinite(v) ? v : 0);
const mod1 = (v: number): number => v - Math.floor(v);

function niveau(F: SonsMod, bande: BandeNiveau): number {
  const lv = F.lv as Record<string, number | undefined> & { length?: number };
  const v = typeof lv.length === 'number' ? lv[BANDES_NIVEAU.indexOf(bande)] : lv[bande];
  return typeof v === 'number' ? Math.min(1, v * 1.3) : 0;
}

/** The modulation's speed (Hz): 0.25 when missing or 0. */
const vitesse = (m: Pick<Modulation, 'rate'>): number => (Number.isFinite(m.rate) && m.rate !== 0 ? m.rate : MOD_DEF.rate);
/** Beats per cycle, 0.25 at least. */
const temps = (m: Pick<Modulation, 'beats'>): number => Math.max(0.25, Number.isFinite(m.beats) && m.beats ? m.beats : 1);

/** The signal of a modulation's source from the features: 0..1 or −1..1 as the source goes; 0 for an unknown source. */
export function cvSig(m: Pick<Modulation, 'src' | 'rate' | 'beats'>, F: SonsMod): number {
  const t = F.t;
  switch (m.src) {
    case 'all':
    case 'sub':
    case 'bass':
    case 'mid':
    case 'voice':
    case 'high':
    case 'air':
      return fini(niveau(F, m.src));
    case 'kick':
    case 'hat':
    case 'snare':
    case 'att':
    case 'bright':
    case 'width':
    case 'pan':
    case 'note':
    case 'prog':
      return fini(F[m.src]);
    case 'push':
      return fini(mod1(F.push * vitesse(m) * 4));
    case 'lfo':
      return fini(Math.sin(2 * Math.PI * t * vitesse(m)));
    case 'saw':
      return fini(mod1(t * vitesse(m)));
    case 'rand': {
      const r = vitesse(m);
      return fini(0.6 * Math.sin(2.1 * r * t + 1.3) + 0.4 * Math.sin(3.7 * r * t + 4.1));
    }
    case 'sq':
      return fini(Math.min(1, Math.max(-1, 6 * Math.sin(2 * Math.PI * t * vitesse(m)))));
    case 'kstep':
      return fini(F.ksS);
    case 'krand':
      return fini(F.krS);
    case 'beat':
      return fini(Math.sin((2 * Math.PI * F.bc) / temps(m)));
    case 'beatsaw':
      return fini(mod1(F.bc / temps(m)));
    default:
      return 0;
  }
}

/** The animated value before rounding: the stored value moved by the signal, within the hard limits. */
export function cvModVal(stocke: unknown, m: Modulation, s: Spec, F: SonsMod): number {
  const base = typeof stocke === 'number' && Number.isFinite(stocke) ? stocke : 0;
  const amt = Number.isFinite(m.amt) ? m.amt : 0;
  const v = base + amt * (s.max - s.min) * cvSig(m, F);
  return Math.min(s.hard[1], Math.max(s.hard[0], v));
}

/** Where the live marker of an animated field sits: the animated value's place in the range, 0..1. */
export function cvModPlace(stocke: unknown, m: Modulation, s: Spec, F: SonsMod): number {
  const p = (cvModVal(stocke, m, s, F) - s.min) / (s.max - s.min);
  return Number.isFinite(p) ? Math.min(1, Math.max(0, p)) : 0;
}

/**
 * The settings with their modulations applied: the object itself when nothing
 * is animated, else one shallow copy in which each animated key that has a
 * spec follows its signal (within the hard limits, whole when the setting is).
 * Keys without a spec are left as stored.
 */
export function cvModApply<T extends object>(o: T, mods: Mods | undefined, specs: Specs, F: SonsMod): T {
  if (!mods) return o;
  let copie: Record<string, unknown> | null = null;
  for (const cle in mods) {
    const s = specs[cle];
    const m = mods[cle];
    if (!s || !m) continue;
    copie ??= { ...o } as Record<string, unknown>;
    const v = cvModVal(copie[cle], m, s, F);
    copie[cle] = s.int ? Math.round(v) : v;
  }
  return (copie ?? o) as T;
}

/** The tempo of the features' beat period, in beats per minute (the line under a tempo-animated field). */
export const bpmDe = (F: Pick<SonsMod, 'per'>): number => Math.round(60 / Math.max(0.2, F.per || 0.5));
