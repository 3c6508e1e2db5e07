// The themes without the browser: the twelve themes and their palettes, the
// colour arithmetic (luminance, contrast, mixing, readable text), the reading
// of a typed colour code, and what a change of theme does to the user's colours.

import { cleDe, type CleTexte } from './langues.ts';

/** The theme tokens, in order. */
export const TOKENS = [
  '--bg',
  '--panel',
  '--panel-2',
  '--line',
  '--fg',
  '--muted',
  '--accent',
  '--wave',
  '--wave-played',
  '--wave-bg',
  '--row-sel',
  '--row-hover',
  '--on-accent',
  '--danger',
] as const;

export interface Theme {
  id: string;
  /** Text key of its name. */
  cle: CleTexte;
  schema: 'system' | 'dark' | 'light';
  /** Values of the first twelve tokens; none for the automatic theme (the stylesheet's). */
  valeurs: readonly string[] | null;
}

const t = (id: string, schema: 'dark' | 'light', v: string): Theme => ({ id, cle: cleDe('skin.', id), schema, valeurs: v.split(' ') });

export const SKINS: readonly Theme[] = [
  { id: 'auto', cle: 'skin.auto', schema: 'system', valeurs: null },
  t('graphite', 'dark', '#0f1216 #151a20 #1b2129 #262d37 #d9dee5 #808b98 #f2a641 #5aa9bf #f2a641 #11161b #232b36 #1a2028'),
  t('nuit', 'dark', '#0b0f1c #11172a #172038 #232d4a #dfe4f2 #8792b2 #9fc1ff #6c7fd6 #cddcff #0d1222 #1e2a48 #151d33'),
  t('braise', 'dark', '#140f0d #1b1411 #231a16 #35281f #ecdfd7 #a08d81 #ff7a45 #8f7a6c #ff7a45 #17110e #2e211a #221813'),
  t('papier', 'light', '#e8ebee #f7f8fa #eef1f4 #d2d8df #1a2029 #5d6976 #c46f12 #2b7a91 #c46f12 #fbfcfd #dde5ee #eef2f6'),
  t('ocean', 'dark', '#0a1418 #0f1d22 #14262c #1f3740 #d5e7ea #7e9ca3 #3fd0c9 #2a8aa6 #3fd0c9 #0c181d #173039 #122228'),
  t('foret', 'dark', '#0d130f #121a15 #18231c #243429 #dde8df #86998b #8fd96b #4f8f6a #c8e66b #0f1612 #1d2b22 #161f19'),
  t('amethyste', 'dark', '#110d18 #171221 #1e182b #2d2440 #e6def2 #9a8fb0 #c58bff #6d5bd0 #ff8bd1 #140f1d #2a2140 #1c1629'),
  t('synthwave', 'dark', '#120b1c #190f27 #211433 #33204b #f1e4ff #a58fbf #ff4fd8 #22c7e6 #ffcf5a #150d21 #2c1a45 #1f1230'),
  t('ardoise', 'dark', '#1a1b1e #212226 #282a2f #34373d #e4e2dd #9a978f #e0b36a #6f7c8f #e0b36a #1d1e21 #30333a #26282c'),
  t('crepuscule', 'dark', '#232733 #2a2f3d #313747 #3e4558 #e8eaf0 #a3a9b8 #ffb07a #8fa8d8 #ffb07a #262b38 #3a4155 #30364a'),
  t('lin', 'light', '#d8d1c4 #e4ded2 #ddd6c9 #c6bdad #2b2620 #5a5247 #9a4420 #3f6273 #9a4420 #ebe6dc #cfc6b6 #dcd5c8'),
];

/** The five colour settings a palette gives. */
export const CLES_PALETTE = ['accent', 'playA', 'playB', 'waveA', 'waveB'] as const;
export type Palette = Record<(typeof CLES_PALETTE)[number], string>;

const pal = (v: string): Palette => {
  const [accent, playA, playB, waveA, waveB] = v.split(' ') as [string, string, string, string, string];
  return { accent, playA, playB, waveA, waveB };
};

/** The brand palette: Graphite's, the automatic theme's and the defaults'. */
export const PALETTE_MARQUE = pal('#f240a8 #f5ac4d #6f1282 #6546a0 #2d76ae');

/** Palettes by theme; Nuit, Braise and Papier have none. */
export const PALETTES: Readonly<Record<string, Palette>> = {
  auto: PALETTE_MARQUE,
  graphite: PALETTE_MARQUE,
  ocean: pal('#3fd0c9 #7ef0d8 #2a6fdb #1f5f73 #2a8aa6'),
  foret: pal('#8fd96b #d7e86b #3f9e5a #2e5e45 #4f8f6a'),
  amethyste: pal('#c58bff #ff8bd1 #8a5cff #4b3a7a #6d5bd0'),
  synthwave: pal('#ff4fd8 #ffcf5a #ff4fd8 #5a2ca0 #22c7e6'),
  ardoise: pal('#e0b36a #e0b36a #c46a3c #4c5260 #6f7c8f'),
  crepuscule: pal('#ffb07a #ffb07a #e2557a #5d6aa3 #8fa8d8'),
  lin: pal('#9a4420 #c9733a #7a3b6b #6c7f8a #3f6273'),
};

/** The theme named by an identifier; one that names none reads as Graphite. */
export function theme(id: unknown): Theme {
  return SKINS.find((s) => s.id === id) ?? SKINS[1]!;
}

const HEX6 = /^#[0-9a-f]{6}$/i;
export const estHex6 = (c: unknown): c is string => typeof c === 'string' && HEX6.test(c);

/** Relative luminance of a six-digit hex colour; 0.5 for anything else. */
export function hexLum(c: string): number {
  if (!estHex6(c)) return 0.5;
  const lin = (i: number) => {
    const v = parseInt(c.slice(i, i + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(1) + 0.7152 * lin(3) + 0.0722 * lin(5);
}

/** The contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05). */
export function contraste(a: string, b: string): number {
  const la = hexLum(a);
  const lb = hexLum(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

const canaux = (c: string): number[] => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
const hex = (v: number[]): string =>
  `#${v
    .map((x) =>
      Math.round(Math.min(255, Math.max(0, x)))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;

/** a × t + b × (1 − t) per channel; the valid one when the other is not (or ''). */
export function melange(a: string, b: string, t: number): string {
  if (!estHex6(a) || !estHex6(b)) return estHex6(a) ? a.toLowerCase() : estHex6(b) ? b.toLowerCase() : '';
  const ca = canaux(a);
  const cb = canaux(b);
  return hex(ca.map((x, i) => x * t + cb[i]! * (1 - t)));
}

/** Colour c moved toward `vers` by tenths until it reads at 4.5:1 on `fond`; `vers` when no step does; c when a colour is invalid. */
export function texteSur(c: string, fond: string, vers: string): string {
  if (!estHex6(c) || !estHex6(fond) || !estHex6(vers)) return c;
  for (let k = 0; k <= 10; k++) {
    const m = melange(vers, c, k / 10);
    if (contraste(m, fond) >= 4.5) return m;
  }
  return vers.toLowerCase();
}

/** The text on the accent: whichever of #14110c and #ffffff contrasts more (the dark one on a tie). */
export function surAccent(accent: string): string {
  return contraste('#ffffff', accent) > contraste('#14110c', accent) ? '#ffffff' : '#14110c';
}

/** A typed colour code in its normal form ("#" and six lower-case digits); null when it cannot be read. */
export function hexLire(texte: string): string | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(texte.trim());
  if (!m) return null;
  const d = m[1]!.toLowerCase();
  return `#${d.length === 3 ? [...d].map((x) => x + x).join('') : d}`;
}

/**
 * The five palette settings after choosing theme `nouveau` over `ancien`: they follow
 * the theme when each is empty or equal (any case) to the old theme's palette colour
 * or to the brand's; then they take the new palette, or null for a theme without one.
 * When any of them is a colour of the user's own, all five stay.
 */
export function paletteApres(
  actuel: Partial<Record<(typeof CLES_PALETTE)[number], unknown>>,
  ancien: string,
  nouveau: string,
): Record<(typeof CLES_PALETTE)[number], string | null> | null {
  const vieille = PALETTES[ancien];
  const suit = CLES_PALETTE.every((k) => {
    const v = actuel[k];
    if (v === null || v === undefined || v === '') return true;
    if (typeof v !== 'string') return false;
    const l = v.toLowerCase();
    return l === vieille?.[k].toLowerCase() || l === PALETTE_MARQUE[k].toLowerCase();
  });
  if (!suit) return null;
  const p = PALETTES[nouveau];
  return { accent: p?.accent ?? null, playA: p?.playA ?? null, playB: p?.playB ?? null, waveA: p?.waveA ?? null, waveB: p?.waveB ?? null };
}

/** Resolved colours of the drawings: each setting when valid, else the palette's, else its token. */
export interface Resolues {
  playA: string;
  playB: string;
  waveA: string;
  waveB: string;
  volA: string;
  volB: string;
}

export function resoudre(cfg: Record<string, unknown>, skin: string, jetons: { wave: string; wavePlayed: string; accent: string }): Resolues {
  const p = PALETTES[skin];
  const ou = (...c: unknown[]): string => (c.find((x) => estHex6(x)) as string | undefined) ?? '';
  return {
    playA: ou(cfg['playA'], p?.playA, jetons.wavePlayed),
    playB: ou(cfg['playB'], p?.playB, jetons.wavePlayed),
    waveA: ou(cfg['waveA'], p?.waveA, jetons.wave),
    waveB: ou(cfg['waveB'], p?.waveB, jetons.wave),
    volA: ou(cfg['volA'], jetons.wave),
    volB: ou(cfg['volB'], jetons.accent),
  };
}
