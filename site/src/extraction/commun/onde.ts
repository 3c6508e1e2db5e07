// The waveform's arithmetic without the page: peaks records and their binary
// replies, the zoom window, the ruler, markers, cuts and slices, the stored
// map of markers, and the names and numbers of extracts and recordings.
// Times are seconds unless a name says otherwise.

/** Buckets asked of the whole-file peaks and computed by the page. */
export const PICS_N = 8192;
/** Narrowest zoom window. */
export const LB_ZMIN = 0.01;
/** Files with stored markers and cuts. */
export const LB_MAX = 400;
/** Grab distances (layout px) of a selection edge and of a marker or cut line. */
export const LB_BORD = 10;
export const LB_LIGNE = 5;
/** Height (layout px) of the top band: marker flags, A and B tabs. */
export const LB_HAUT = 18;
/** Ruler steps of a zoomed view. */
export const LB_PAS = [0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200] as const;
/** Ruler steps of the whole track. */
export const PAS_ENTIER = [0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200] as const;
/** Vertical scale factors. */
export const VZ_PAS = [1, 2, 4, 8] as const;
/** Silence threshold (−60 dBFS) and the shortest silence shown. */
export const SIL_SEUIL = 0.001;
export const SIL_MIN = 0.25;
export const COUPES_MAX = 98;
/** Distance of a cut from the ends and from another cut. */
export const COUPE_MARGE = 0.005;
/** A marker set with R within this of another makes that one active instead. */
export const REPERE_PRES = 0.05;
/** A selection this long or shorter is no selection (the previous one comes back). */
export const SEL_MIN = 0.02;

export interface Canal {
  mn: Float32Array;
  mx: Float32Array;
}

/** Min/max peaks of [a, b] in `B` buckets; a bucket whose max is below its min holds nothing. */
export interface Pics {
  B: number;
  ch: Canal[];
  /** The file's duration (whole-file record) or the range's length (view record). */
  duration: number;
  /** The file's channel count. */
  channels: number;
  a: number;
  b: number;
  vue: boolean;
}

export interface Fenetre {
  a: number;
  b: number;
}

const canaux = (dv: DataView, debut: number, n: number, deux: boolean): Canal[] => {
  const plan = (k: number) => {
    const f = new Float32Array(n);
    for (let i = 0; i < n; i++) f[i] = dv.getFloat32(debut + (k * n + i) * 4, true);
    return f;
  };
  const ch = [{ mn: plan(0), mx: plan(1) }];
  if (deux) ch.push({ mn: plan(2), mx: plan(3) });
  return ch;
};

/** The whole-file reply: f64 duration, u32 channels, u32 n, then min 1, max 1, min 2, max 2 (f32 planes). Null when malformed. */
export function lirePicsFichier(buf: ArrayBuffer): Pics | null {
  if (buf.byteLength < 16) return null;
  const dv = new DataView(buf);
  const duree = dv.getFloat64(0, true);
  const nc = dv.getUint32(8, true);
  const n = dv.getUint32(12, true);
  if (n < 1 || buf.byteLength !== 16 + 16 * n || !Number.isFinite(duree) || duree <= 0) return null;
  return { B: n, ch: canaux(dv, 16, n, nc >= 2), duration: duree, channels: nc, a: 0, b: duree, vue: false };
}

/** The range reply: f64 start, f64 end, u32 channels, u32 n, then the four f32 planes. Null when malformed. */
export function lirePicsPlage(buf: ArrayBuffer): Pics | null {
  if (buf.byteLength < 24) return null;
  const dv = new DataView(buf);
  const a = dv.getFloat64(0, true);
  const b = dv.getFloat64(8, true);
  const nc = dv.getUint32(16, true);
  const n = dv.getUint32(20, true);
  if (n < 1 || buf.byteLength !== 24 + 16 * n || !Number.isFinite(a) || !Number.isFinite(b) || b <= a) return null;
  return { B: n, ch: canaux(dv, 24, n, nc >= 2), duration: b - a, channels: nc, a, b, vue: true };
}

/** Peaks of decoded samples (the first two channels) in min(8192, length) buckets. */
export function computePeaks(donnees: readonly Float32Array[], duree: number): Pics {
  const len = donnees[0]?.length ?? 0;
  const B = Math.max(1, Math.min(PICS_N, len));
  const ch = donnees.slice(0, 2).map((s) => {
    const mn = new Float32Array(B).fill(1);
    const mx = new Float32Array(B).fill(-1);
    for (let b = 0; b < B; b++) {
      const i0 = Math.floor((b * len) / B);
      const i1 = Math.max(i0 + 1, Math.floor(((b + 1) * len) / B));
      for (let i = i0; i < Math.min(i1, len); i++) {
        const v = s[i]!;
        if (v < mn[b]!) mn[b] = v;
        if (v > mx[b]!) mx[b] = v;
      }
    }
    return { mn, mx };
  });
  return { B, ch, duration: duree, channels: donnees.length, a: 0, b: duree, vue: false };
}

/**
 * One column per pixel over [a, b]: each the min and max of the buckets of `p`
 * under it (empty, max < min, where `p` does not reach).
 */
export function colonnes(p: Pics, a: number, b: number, larg: number): Canal[] {
  const n = Math.max(1, Math.floor(larg));
  const span = p.b - p.a;
  return p.ch.map(({ mn, mx }) => {
    const omn = new Float32Array(n).fill(1);
    const omx = new Float32Array(n).fill(-1);
    if (span <= 0 || b <= a) return { mn: omn, mx: omx };
    for (let x = 0; x < n; x++) {
      const t0 = a + (x * (b - a)) / n;
      const t1 = a + ((x + 1) * (b - a)) / n;
      if (t1 <= p.a || t0 >= p.b) continue;
      const i0 = Math.max(0, Math.floor(((t0 - p.a) / span) * p.B));
      const i1 = Math.min(p.B, Math.max(i0 + 1, Math.ceil(((t1 - p.a) / span) * p.B)));
      for (let i = i0; i < i1; i++) {
        if (mx[i]! < mn[i]!) continue;
        if (mn[i]! < omn[x]!) omn[x] = mn[i]!;
        if (mx[i]! > omx[x]!) omx[x] = mx[i]!;
      }
    }
    return { mn: omn, mx: omx };
  });
}

/** Is `d` finer than the file's peaks over [a, b] and does it cover that window? */
export function detailUtile(d: Pics | null, a: number, b: number): boolean {
  return !!d && d.a <= a + 1e-9 && d.b >= b - 1e-9;
}

/** Does a view of `larg` px over [a, b] need finer peaks than `p` (fewer than one bucket per pixel)? */
export function tropGrossier(p: Pics, a: number, b: number, larg: number): boolean {
  return ((b - a) / (p.b - p.a)) * p.B < larg;
}

/** The range and bucket count asked for detailed peaks: the view widened by its width each side, clipped to the track. */
export function demandeDetail(v: Fenetre, duree: number, larg: number): { debut: number; fin: number; n: number } {
  const w = v.b - v.a;
  const debut = Math.max(0, v.a - w);
  const fin = Math.min(duree, v.b + w);
  const n = Math.min(65536, Math.max(256, Math.round((larg * (fin - debut)) / w)));
  return { debut, fin, n };
}

/**
 * The zoom window after multiplying its width by `facteur` around time `t`
 * (which keeps its place on screen): never narrower than 0.01 s (or the
 * track), and null (the whole track) from 99.9 % of it on.
 */
export function zoomer(z: Fenetre | null, duree: number, t: number, facteur: number): Fenetre | null {
  if (!(duree > 0) || !(facteur > 0)) return z;
  const cur = z ?? { a: 0, b: duree };
  const w0 = cur.b - cur.a;
  const w = Math.max(Math.min(LB_ZMIN, duree), w0 * facteur);
  if (w >= 0.999 * duree) return null;
  const u = w0 > 0 ? Math.min(1, Math.max(0, (t - cur.a) / w0)) : 0.5;
  const a = Math.min(duree - w, Math.max(0, t - u * w));
  return { a, b: a + w };
}

/** The window moved by `dt` seconds, kept within the track. */
export function defiler(z: Fenetre | null, duree: number, dt: number): Fenetre | null {
  if (!z) return null;
  const w = z.b - z.a;
  const a = Math.min(duree - w, Math.max(0, z.a + dt));
  return { a, b: a + w };
}

/** The window of width `w` (the current one's) that puts `t` at `part` of it, kept within the track. */
export function montrer(z: Fenetre, duree: number, t: number, part: number): Fenetre {
  const w = z.b - z.a;
  const a = Math.min(duree - w, Math.max(0, t - part * w));
  return { a, b: a + w };
}

/** "×N" of a zoom: N rounded to one decimal below 10. */
export function texteZoom(duree: number, z: Fenetre | null): string {
  const f = z ? duree / (z.b - z.a) : 1;
  return `×${f < 10 ? Math.round(f * 10) / 10 : Math.round(f)}`;
}

/** The first of `pas` at least `minPx` wide on a view of `larg` px showing `w` seconds (else the largest). */
export function pasRegle(pas: readonly number[], w: number, larg: number, minPx = 84): number {
  for (const p of pas) if ((p / w) * larg >= minPx) return p;
  return pas[pas.length - 1]!;
}

/** Decimals of a ruler label at step `pas`: 0 from 1 s, 1 for whole tenths, 2 down to 0.01, else 3. */
export function decimalesPas(pas: number): number {
  if (pas >= 1) return 0;
  if (Math.abs(pas * 10 - Math.round(pas * 10)) < 1e-9) return 1;
  if (pas >= 0.01 - 1e-12) return 2;
  return 3;
}

/** m:ss, with `dec` decimals of seconds. */
export function etiquette(t: number, dec: number): string {
  const f = 10 ** dec;
  const tt = Math.round(Math.max(0, t) * f) / f;
  const m = Math.floor(tt / 60);
  const s = tt - m * 60;
  const ent = Math.floor(s + 1e-9);
  const frac = dec > 0 ? `.${String(Math.round((s - ent) * f)).padStart(dec, '0')}` : '';
  return `${m}:${String(ent).padStart(2, '0')}${frac}`;
}

/** Minor ticks between two labels of step `pas`. */
export function sousPas(pas: number): number {
  if (pas === 15 || pas === 30) return 3;
  if (pas === 0.25) return 5;
  if (
    pas === 60 ||
    pas === 120 ||
    pas === 1200 ||
    String(pas)
      .replace(/^0\.0*/, '')
      .startsWith('2')
  )
    return 4;
  return 5;
}

export type ResultatCoupe = { c: number[]; quoi: 'posee' | 'retiree' | 'refusee' | 'max' };

/**
 * Alt + click at `t`: removes the cut within `tol` seconds (6 px of the view),
 * else sets one, refused within 0.005 s of an end or another cut, and past 98 cuts.
 */
export function basculerCoupe(c: readonly number[], t: number, duree: number, tol: number): ResultatCoupe {
  let iPres = -1;
  for (let i = 0; i < c.length; i++) if (Math.abs(c[i]! - t) <= tol && (iPres < 0 || Math.abs(c[i]! - t) < Math.abs(c[iPres]! - t))) iPres = i;
  if (iPres >= 0) return { c: c.filter((_, i) => i !== iPres), quoi: 'retiree' };
  if (t < COUPE_MARGE || t > duree - COUPE_MARGE || c.some((x) => Math.abs(x - t) < COUPE_MARGE)) return { c: [...c], quoi: 'refusee' };
  if (c.length >= COUPES_MAX) return { c: [...c], quoi: 'max' };
  return { c: [...c, t].sort((x, y) => x - y), quoi: 'posee' };
}

/** Where cut `i` may be dragged to: 0.005 s from its neighbours and the ends. */
export function bornerCoupe(c: readonly number[], i: number, t: number, duree: number): number {
  const bas = (i > 0 ? c[i - 1]! : 0) + COUPE_MARGE;
  const haut = (i < c.length - 1 ? c[i + 1]! : duree) - COUPE_MARGE;
  return Math.min(haut, Math.max(bas, t));
}

/** R at `t`: the markers with a new one, and its index; or the index of the one already within 0.05 s. */
export function poserRepere(r: readonly number[], t: number): { r: number[]; i: number; deja: boolean } {
  const i = r.findIndex((x) => Math.abs(x - t) < REPERE_PRES);
  if (i >= 0) return { r: [...r], i, deja: true };
  const n = [...r, t].sort((x, y) => x - y);
  return { r: n, i: n.indexOf(t), deja: false };
}

/** Ctrl + → : the first marker more than 0.02 s after `pos`; Ctrl + ← : the last more than 0.3 s before it. Index or −1. */
export function repereVoisin(r: readonly number[], pos: number, sens: 1 | -1): number {
  if (sens > 0) return r.findIndex((x) => x > pos + 0.02);
  for (let i = r.length - 1; i >= 0; i--) if (r[i]! < pos - 0.3) return i;
  return -1;
}

/** The slices [0, cut1], [cut1, cut2] … [last cut, duration]; none without a cut in (0, duration). */
export function tranches(c: readonly number[], duree: number): [number, number][] {
  const k = c.filter((x) => x > 0 && x < duree).sort((x, y) => x - y);
  if (k.length === 0) return [];
  const bornes = [0, ...k, duree];
  return bornes.slice(1).map((b, i) => [bornes[i]!, b]);
}

/** A slice played once: its index and bounds (s), when it began (performance.now ms), and whether its pause was asked. */
export interface TrancheJouee {
  i: number;
  a: number;
  b: number;
  t: number;
  fin: boolean;
}

/**
 * The watch over slice `j` at position `t` (s) and time `maintenant` (ms): 'pause' asks the
 * pause (at its end − 0.004 s), 'fin' ends the watch, 'suivre' keeps it. The first 400 ms are
 * not watched; a position 0.25 s before the start or 0.5 s past the end (a seek) ends it. Once
 * the pause is asked, the watch holds until the playback is paused: the pause's fade plays on
 * past the end, and the A-B loop must not take the head back meanwhile. A head that went back
 * more than 0.25 s, or on 0.5 s, was moved by the user: the watch ends.
 */
export function suiteTranche(j: TrancheJouee, t: number, maintenant: number, enPause: boolean): 'suivre' | 'pause' | 'fin' {
  if (j.fin) return enPause || t < j.b - 0.25 || t > j.b + 0.5 ? 'fin' : 'suivre';
  if (maintenant - j.t < 400) return 'suivre';
  if (t < j.a - 0.25 || t > j.b + 0.5) return 'fin';
  return t >= j.b - 0.004 ? 'pause' : 'suivre';
}

/** A selection drawn or adjusted: kept when longer than 0.02 s, else the previous one comes back. */
export function selRetenue(nouvelle: Fenetre | null, avant: Fenetre | null): Fenetre | null {
  return nouvelle && nouvelle.b - nouvelle.a > SEL_MIN ? nouvelle : avant;
}

/** The selection's length multiplied by `f` from its start, the end clamped to the track; null under 0.01 s. */
export function etirerSel(s: Fenetre, duree: number, f: number): Fenetre | null {
  const b = Math.min(duree, s.a + (s.b - s.a) * f);
  return b - s.a < 0.01 ? null : { a: s.a, b };
}

/** Runs of buckets whose largest magnitude stays below 0.001 for at least 0.25 s, as [start, end] seconds. */
export function silences(p: Pics): [number, number][] {
  const out: [number, number][] = [];
  const dt = (p.b - p.a) / p.B;
  let debut = -1;
  const fin = (i: number) => {
    if (debut >= 0 && (i - debut) * dt >= SIL_MIN) out.push([p.a + debut * dt, p.a + i * dt]);
    debut = -1;
  };
  for (let i = 0; i < p.B; i++) {
    let m = 0;
    let vide = true;
    for (const { mn, mx } of p.ch) {
      if (mx[i]! < mn[i]!) continue;
      vide = false;
      m = Math.max(m, Math.abs(mn[i]!), Math.abs(mx[i]!));
    }
    if (!vide && m < SIL_SEUIL) {
      if (debut < 0) debut = i;
    } else fin(i);
  }
  fin(p.B);
  return out;
}

// ---- the stored map of markers and cuts ----------------------------------

export interface EntreeLb {
  r: number[];
  c: number[];
  /** Time of the last change, ms. */
  u: number;
}
export type CarteLb = Record<string, EntreeLb>;

/** The key of a file's markers: its path, else "~" + name + "|" + size. */
export function cleLb(chemin: string | null | undefined, nom: string, taille: number): string {
  return chemin ? chemin : `~${nom}|${taille}`;
}

const propres = (v: unknown): number[] =>
  Array.isArray(v) ? v.filter((x): x is number => typeof x === 'number' && Number.isFinite(x) && x >= 0).sort((x, y) => x - y) : [];

/** The markers and cuts stored for `cle`: finite numbers ≥ 0, sorted. */
export function lireLb(carte: unknown, cle: string): { r: number[]; c: number[] } {
  const e = carte && typeof carte === 'object' ? (carte as Record<string, unknown>)[cle] : undefined;
  if (!e || typeof e !== 'object') return { r: [], c: [] };
  const o = e as Record<string, unknown>;
  return { r: propres(o['r']), c: propres(o['c']) };
}

/**
 * The map with `cle`'s markers and cuts (rounded to 1e-4 s) written at `maintenant`:
 * an entry with neither is removed; beyond `max` files the least recently changed go.
 */
export function ecrireLb(carte: unknown, cle: string, r: readonly number[], c: readonly number[], maintenant: number, max = LB_MAX): CarteLb {
  const m: CarteLb = {};
  if (carte && typeof carte === 'object')
    for (const [k, v] of Object.entries(carte as Record<string, unknown>)) {
      if (!v || typeof v !== 'object') continue;
      const u = (v as Record<string, unknown>)['u'];
      m[k] = { ...lireLb(carte, k), u: typeof u === 'number' && Number.isFinite(u) ? u : 0 };
    }
  const arrondi = (x: number) => Math.round(x * 1e4) / 1e4;
  if (r.length === 0 && c.length === 0) delete m[cle];
  else m[cle] = { r: r.map(arrondi), c: c.map(arrondi), u: maintenant };
  const cles = Object.keys(m);
  if (cles.length > max) {
    cles.sort((x, y) => m[x]!.u - m[y]!.u);
    for (const k of cles.slice(0, cles.length - max)) delete m[k];
  }
  return m;
}

// ---- extracts and recordings ----------------------------------------------

/** The tape speed factor of an extract: 2^(st/12) when applied and away from normal, else 1. */
export function vitesseExtrait(st: number, appliquer: boolean): number {
  return appliquer && st !== 0 && Number.isFinite(st) ? 2 ** (st / 12) : 1;
}

/** A length as an extract's message tells it: seconds with two decimals below 60 s, else m:ss. */
export function texteDuree(s: number, dec: string): string {
  if (s < 60) return `${s.toFixed(2).replace('.', dec)} s`;
  return etiquette(s, 0);
}

/** A recording's file name: `base`, a space, then "YYYY-MM-DD HHhMMmSSs" of the local time `d`. */
export function nomEnregistrement(base: string, d: Date): string {
  const z = (n: number) => String(n).padStart(2, '0');
  return `${base} ${d.getFullYear()}-${z(d.getMonth() + 1)}-${z(d.getDate())} ${z(d.getHours())}h${z(d.getMinutes())}m${z(d.getSeconds())}s`;
}

/** The extract format settings, each reset to its default when the stored value is not one it may take. */
export function reglagesExtrait(v: Record<string, unknown>): { freq: number; bits: number; mono: boolean; bande: boolean } {
  const f = v['lbcFreq'];
  const b = v['lbcBits'];
  return {
    freq: typeof f === 'number' && [44100, 48000, 88200, 96000].includes(f) ? f : 48000,
    bits: typeof b === 'number' && [16, 24, 32].includes(b) ? b : 24,
    mono: typeof v['lbcMono'] === 'boolean' ? (v['lbcMono'] as boolean) : false,
    bande: typeof v['lbcBande'] === 'boolean' ? (v['lbcBande'] as boolean) : true,
  };
}

/**
 * The report's marker times added to the page markers `r`: times below 0 or past
 * `limite` + 0.001 s dropped (no limit when null), one within 0.001 s of a marker
 * counts as already there; the rest added, kept within the limit and sorted.
 */
export function versReperes(r: readonly number[], temps: readonly number[], limite: number | null): { r: number[]; ajoutes: number; deja: number } {
  const out = [...r];
  let ajoutes = 0;
  let deja = 0;
  for (const t of temps) {
    if (!Number.isFinite(t) || t < 0 || (limite !== null && t > limite + 0.001)) continue;
    if (out.some((x) => Math.abs(x - t) <= 0.001)) {
      deja++;
      continue;
    }
    out.push(limite !== null ? Math.min(limite, t) : t);
    ajoutes++;
  }
  return { r: out.sort((x, y) => x - y), ajoutes, deja };
}

/** One block of the page's audio as interleaved stereo (a mono block doubled), each sample clamped to [−1, 1], NaN as 0. */
export function entrelacer(g: Float32Array, d: Float32Array | null): Float32Array {
  const n = g.length;
  const out = new Float32Array(2 * n);
  const borne = (v: number) => (v > 1 ? 1 : v < -1 ? -1 : v === v ? v : 0);
  const dd = d ?? g;
  for (let i = 0; i < n; i++) {
    out[2 * i] = borne(g[i]!);
    out[2 * i + 1] = borne(dd[i]!);
  }
  return out;
}

/**
 * A 32-bit float stereo WAV of interleaved `morceaux` at `freq` Hz: a 58-byte header
 * (fmt of 18 bytes with tag 3 and cbSize 0, then "fact" with the frame count), then the
 * samples as they are.
 */
export function leWav(morceaux: readonly Float32Array[], freq: number): Uint8Array<ArrayBuffer> {
  const n = morceaux.reduce((s, m) => s + m.length, 0);
  const out = new Uint8Array(58 + 4 * n);
  const dv = new DataView(out.buffer);
  const ascii = (o: number, t: string) => {
    for (let i = 0; i < 4; i++) out[o + i] = t.charCodeAt(i);
  };
  ascii(0, 'RIFF');
  dv.setUint32(4, 50 + 4 * n, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  dv.setUint32(16, 18, true);
  dv.setUint16(20, 3, true);
  dv.setUint16(22, 2, true);
  dv.setUint32(24, freq, true);
  dv.setUint32(28, freq * 8, true);
  dv.setUint16(32, 8, true);
  dv.setUint16(34, 32, true);
  dv.setUint16(36, 0, true);
  ascii(38, 'fact');
  dv.setUint32(42, 4, true);
  dv.setUint32(46, Math.floor(n / 2), true);
  ascii(50, 'data');
  dv.setUint32(54, 4 * n, true);
  let o = 58;
  for (const m of morceaux) {
    out.set(new Uint8Array(m.buffer, m.byteOffset, m.byteLength), o);
    o += m.byteLength;
  }
  return out;
}
