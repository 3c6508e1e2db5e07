// The video export's rules that need no page: the passage, the frame sizes,
// the encoders' candidates and bit rates, the file's name, the size estimate,
// the sound's bounds, fades and packet-sized blocks, and the framing of the
// file's chunks for the back end (u64 little-endian position, then the bytes).

import type { Creation } from './creation.ts';

export type FormatEx = '169' | '916' | '11' | '4k';
export type PassageChoisi = 'tout' | 'ab' | 'x15' | 'x30' | 'x60';

/** Frame sizes of the formats, px. */
export const EX_TAILLES: Readonly<Record<FormatEx, readonly [number, number]>> = {
  '169': [1920, 1080],
  '916': [1080, 1920],
  '11': [1080, 1080],
  '4k': [3840, 2160],
};
/** The export's sample rate, Hz. */
export const EX_SR = 48000;
/** A track longer than this (s) has only its passage decoded, by the back end. */
export const EX_LONG = 12 * 60;
/** A whole track longer than this (s) is not exported. */
export const EX_TOUT_MAX = 40 * 60;
/** The player scenes that need whole-track analyses. */
export const EX_ULMA_TEMPS: ReadonlySet<string> = new Set(['bh', 'syn', 'sable', 'pulsar']);
/** Seconds rendered before an extract without being encoded. */
export const EX_ECHAUFFEMENT = 6;
/** Length of the fades at a cut, s. */
export const EX_FONDU = 0.015;
/** Size of the chunks the muxer hands out, bytes. */
export const EX_MORCEAU = 4 * 1024 * 1024;
/** Bytes waiting to be written above which the loop waits. */
export const EX_ATTENTE_MAX = 48 * 1024 * 1024;
/** Frames the video encoder may hold before the loop waits. */
export const EX_FILE_MAX = 4;
/** Slices of `pcm_plein`, bytes. */
export const EX_TRANCHE = 4 * 1024 * 1024;

/** The format of an export: the chosen one, else the preview's when portrait or square, else 16:9. */
export function exFormat(choisi: string, apercu: string | null): FormatEx {
  if (choisi === '169' || choisi === '916' || choisi === '11' || choisi === '4k') return choisi;
  return apercu === '916' || apercu === '11' ? apercu : '169';
}

/** What the passage is computed from: the play position, the duration, the A-B zone (NaN bounds when none). */
export interface Lecture {
  pos: number;
  dur: number;
  a: number;
  b: number;
}
export type Passage = { t0: number; t1: number; extrait: boolean } | { err: 'ex.trop.long' };

/** The passage of a choice: the A-B zone, an extract of N s from the play position, or the whole track. */
export function exPassage(pas: string, L: Lecture): Passage {
  const dur = Number.isFinite(L.dur) && L.dur > 0 ? L.dur : 0;
  if (pas === 'ab' && Number.isFinite(L.a) && Number.isFinite(L.b)) {
    const a = Math.max(0, Math.min(L.a, L.b));
    const b = Math.min(dur, Math.max(L.a, L.b));
    if (b - a > 0.05) return { t0: a, t1: b, extrait: true };
  }
  const m = /^x(15|30|60)$/.exec(pas);
  if (m) {
    const n = Number(m[1]);
    const pos = Number.isFinite(L.pos) ? L.pos : 0;
    const t0 = Math.max(0, Math.min(pos, dur - n));
    return { t0, t1: Math.min(dur, t0 + n), extrait: true };
  }
  if (dur > EX_TOUT_MAX) return { err: 'ex.trop.long' };
  return { t0: 0, t1: dur, extrait: false };
}

/** One encoder configuration to try. */
export interface CandidatVideo {
  codec: string;
  /** The muxer's name of the codec. */
  muxer: 'avc' | 'vp9';
  acceleration: 'prefer-hardware' | 'prefer-software';
}
export interface ChoixVideo {
  debit: number;
  candidats: CandidatVideo[];
}

/** Video bit rate, b/s: 0.14 bit per pixel and frame, at most 80 Mb/s. */
export const exDebit = (w: number, h: number, fps: number): number => Math.min(80_000_000, Math.round(w * h * fps * 0.14));

/** The H.264 level as its hexadecimal pair: 5.2, 5.1 for frames over 2,304,000 px, 4.2, 4.0 otherwise (the first of each above 30 fps). */
export function exNiveau(w: number, h: number, fps: number): string {
  const grand = w * h > 2_304_000;
  if (grand) return fps > 30 ? '34' : '33';
  return fps > 30 ? '2A' : '28';
}

/** The video candidates in order: H.264 High, Main, Constrained Baseline, then VP9; each with hardware first. AV1 is never tried. */
export function exChoixVideo(w: number, h: number, fps: number): ChoixVideo {
  const niv = exNiveau(w, h, fps);
  const vp9 = `vp09.00.${w * h > 2_304_000 ? '51' : '41'}.08`;
  const codecs: [string, 'avc' | 'vp9'][] = [
    [`avc1.6400${niv}`, 'avc'],
    [`avc1.4D00${niv}`, 'avc'],
    [`avc1.42E0${niv}`, 'avc'],
    [vp9, 'vp9'],
  ];
  const candidats: CandidatVideo[] = [];
  for (const [codec, muxer] of codecs)
    for (const acceleration of ['prefer-hardware', 'prefer-software'] as const) candidats.push({ codec, muxer, acceleration });
  return { debit: exDebit(w, h, fps), candidats };
}

export interface CandidatSon {
  codec: string;
  muxer: 'aac' | 'opus';
  debit: number;
  /** Frames of one packet: the encoder is fed blocks of this size so that every packet has its own timestamp. */
  paquet: number;
}
/** AAC-LC at 192 kb/s, else Opus at 160 kb/s, 48 kHz stereo. */
export const exChoixSon = (): readonly CandidatSon[] => [
  { codec: 'mp4a.40.2', muxer: 'aac', debit: 192_000, paquet: 1024 },
  { codec: 'opus', muxer: 'opus', debit: 160_000, paquet: 960 },
];

/** m:ss with the colon replaced by "m": 65 → "1m05". */
export function exMinutes(s: number): string {
  const t = Math.max(0, Math.floor(s + 1e-6));
  return `${Math.floor(t / 60)}m${String(t % 60).padStart(2, '0')}`;
}

/** Suffixes of the formats other than 16:9, in the interface's language. */
export type SuffixesFormat = Readonly<Record<'916' | '11' | '4k', string>>;

/** The video's name: title - creation, the extract's bounds, the format when not 16:9. */
export function exNom(titre: string, creation: string, p: { t0: number; t1: number; extrait: boolean }, fmt: FormatEx, suffixes: SuffixesFormat): string {
  let n = `${titre} - ${creation}`;
  if (p.extrait) n += ` (${exMinutes(p.t0)}-${exMinutes(p.t1)})`;
  if (fmt !== '169') n += ` - ${suffixes[fmt]}`;
  return n;
}

/** The size estimate, MiB (at least 1): the video's and the sound's bit rates over the passage. */
export function exEstim(w: number, h: number, fps: number, secondes: number): number {
  const bits = (Math.min(80_000_000, w * h * fps * 0.14) + 192_000) * Math.max(0, secondes);
  return Math.max(1, Math.round(bits / 8 / 1048576));
}

/** The range of a long track's passage that the back end decodes: its warm-up before, half a second after. */
export function exPlageNatif(t0: number, t1: number, dur: number): { de: number; a: number } {
  return { de: Math.max(0, t0 - (EX_ECHAUFFEMENT + 0.5)), a: Math.min(dur, t1 + 0.5) };
}

/** Index at 48 kHz of the first frame the back end keeps of a range starting at `de` s, read at `rate`. */
export const exOrigine = (de: number, rate: number): number => Math.round((Math.floor(de * rate) / rate) * EX_SR);

/** The sound's length at 48 kHz once resampled from n frames at `rate`. */
export const exLongueur48 = (n: number, rate: number): number => (rate === EX_SR ? n : Math.ceil((n * EX_SR) / rate));

/** The times of an export: the passage bounded by the sound, the frames, the samples and the fades. */
export interface Temps {
  duree: number;
  t0: number;
  t1: number;
  total: number;
  sDeb: number;
  sFin: number;
  fonduA: boolean;
  fonduB: boolean;
}
/**
 * `o` and `n`: the sound's first index at 48 kHz in the track and its length; `dureePiste`
 * the track's duration when the sound is only part of it (NaN otherwise).
 */
export function exTemps(t0: number, t1: number, fps: number, o: number, n: number, dureePiste: number): Temps {
  const debutSon = o / EX_SR;
  const finSon = (o + n) / EX_SR;
  const duree = Number.isFinite(dureePiste) && dureePiste > 0 ? dureePiste : finSon;
  const b = Math.min(t1, duree, finSon);
  const a = Math.max(debutSon, Math.min(t0, b - 1 / fps));
  return {
    duree,
    t0: a,
    t1: b,
    total: Math.max(1, Math.round((b - a) * fps)),
    sDeb: Math.round(a * EX_SR),
    sFin: Math.min(o + n, Math.round(b * EX_SR)),
    fonduA: a > 0.02,
    fonduB: b < duree - 0.02,
  };
}

/** Frames rendered without encoding before the passage: from max(0, t0 − 6) to t0 (none at 0:00). */
export function exEchauffement(t0: number, fps: number): number {
  return t0 > 0 ? Math.round((t0 - Math.max(0, t0 - EX_ECHAUFFEMENT)) * fps) : 0;
}

/** The fade gain of sample i (absolute index at 48 kHz). */
export function exGain(i: number, T: Pick<Temps, 'sDeb' | 'sFin' | 'fonduA' | 'fonduB'>): number {
  const n = EX_FONDU * EX_SR;
  let g = 1;
  if (T.fonduA) g = Math.min(g, (i - T.sDeb + 0.5) / n);
  if (T.fonduB) g = Math.min(g, (T.sFin - i - 0.5) / n);
  return Math.max(0, Math.min(1, g));
}

/** A block of sound to encode: its first sample (absolute index at 48 kHz), its length, its timestamp in µs from the passage's start. */
export interface BlocSon {
  debut: number;
  n: number;
  us: number;
}
/**
 * The blocks from `pos` up to `jusque` (sample indexes), one encoder packet each; a shorter
 * last block only when `fin` (the end of the passage) is reached.
 */
export function exBlocsSon(pos: number, jusque: number, paquet: number, sDeb: number, fin: boolean): BlocSon[] {
  const r: BlocSon[] = [];
  let p = pos;
  while (jusque - p >= paquet || (fin && jusque > p)) {
    const n = Math.min(paquet, jusque - p);
    r.push({ debut: p, n, us: Math.round(((p - sDeb) * 1_000_000) / EX_SR) });
    p += n;
  }
  return r;
}

/** The body of one write: the file position as u64 little-endian, then the bytes. */
export function exMorceau(position: number, data: Uint8Array): Uint8Array<ArrayBuffer> {
  const b = new Uint8Array(8 + data.byteLength);
  const v = new DataView(b.buffer);
  v.setUint32(0, position % 0x1_0000_0000, true);
  v.setUint32(4, Math.floor(position / 0x1_0000_0000), true);
  b.set(data, 8);
  return b;
}

/** The write chain's count: the bytes in flight and the highest end written. */
export interface Ecritures {
  attente: number;
  ecrits: number;
}

/**
 * Fills the analysis windows with the samples ending at `fin` (index in the sound's own
 * arrays), zeros outside the sound; a silent right channel with a playing left one takes
 * the left.
 */
export function exFenetres(L: Float32Array, R: Float32Array, fin: number, outL: Float32Array, outR: Float32Array): void {
  const n = outL.length;
  const debut = fin - n;
  let gauche = false;
  let droite = false;
  for (let i = 0; i < n; i++) {
    const k = debut + i;
    const l = k >= 0 && k < L.length ? L[k]! : 0;
    const r = k >= 0 && k < R.length ? R[k]! : 0;
    outL[i] = l;
    outR[i] = r;
    if (l !== 0) gauche = true;
    if (r !== 0) droite = true;
  }
  if (gauche && !droite) outR.set(outL);
}

/**
 * Whether the export starts the track's analysis for the scenes: the whole-track analysis
 * (syn, sable) always (it puts a cached result in place at once), and for the drum hits
 * (bh), whose analysis reads the sound that analysis decodes, only when they are neither
 * final nor being read for this track.
 */
export function exLancerAnalyse(scenes: readonly string[], batterie: { finale: boolean; enCours: boolean }): boolean {
  if (scenes.includes('syn') || scenes.includes('sable')) return true;
  return scenes.includes('bh') && !batterie.finale && !batterie.enCours;
}

/** The player scenes of the creation's enabled scene layers that need whole-track analyses. */
export function exScenesTemps(c: Creation): string[] {
  const r = new Set<string>();
  for (const L of c.layers) {
    const viz = (L as Record<string, unknown>)['viz'];
    if (L.type === 'ulma' && L.on !== false && typeof viz === 'string' && EX_ULMA_TEMPS.has(viz)) r.add(viz);
  }
  return [...r];
}

/** Seconds left once 2 % is done (null before), from the time spent. */
export function exReste(fait: number, total: number, ecoule: number): number | null {
  if (!(total > 0) || fait / total < 0.02) return null;
  return (ecoule * (total - fait)) / fait;
}

/** The ring's share while running: at least 3 %. */
export const exAnneau = (fait: number, total: number): number => Math.max(0.03, Math.min(1, total > 0 ? fait / total : 0));
