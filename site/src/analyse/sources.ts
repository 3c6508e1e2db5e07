// The sound the analyses read, at 22,050 Hz: the page's own decoder (the start of a file,
// then the whole file), the back end's 22,050 Hz decoding for what the page cannot decode,
// and passages of any length read from the back end's peaks with one bin per sample frame
// (for files too long to hold whole). Every reader answers null (or fails) rather than
// giving partial sound; `vivant` lets a caller abandon a read when the track changes.

import { bytesOf, type Fichier } from '../bibliotheque/index.ts';
import { appel, binOf, NATIVE } from '../cadre/index.ts';
import { audio, lecture } from '../lecture/index.ts';
import {
  cadenceDeSonde,
  canauxSortie,
  enteteBloc,
  estNatifSeul,
  lirePlan,
  octetsDebut,
  PCM_TRANCHE,
  refusEntier,
  reponsesCompletes,
  requetesPassage,
  SONDE_CADENCE,
  stereoDesCretes,
  VT_LIMITES,
  type RequeteCretes,
} from './commun/passages.ts';
import { monoDesCretes } from './commun/travailleur.ts';

export { PCM_TRANCHE, VT_LIMITES, VT_NATIF_SEUL, octetsDebut, refusEntier, requetesPassage } from './commun/passages.ts';

/** Why a whole decode failed: too large, too long, no decoder, or neither side could decode it. */
export class RefusDecodage extends Error {
  constructor(readonly motif: 'taille' | 'duree' | 'decodeur' | 'illisible' | 'abandon') {
    super(`décodage refusé : ${motif}`);
    this.name = 'RefusDecodage';
  }
}

const VIVANT = () => true;
const ceder = () => new Promise<void>((ok) => setTimeout(ok, 0));

let ctx: OfflineAudioContext | null | undefined;

/** The page decoder: one offline context of 1 channel, length 1, 22,050 Hz; null when refused. */
export function decodeCtx(): OfflineAudioContext | null {
  if (ctx === undefined) {
    try {
      ctx = typeof OfflineAudioContext === 'function' ? new OfflineAudioContext(1, 1, 22050) : null;
    } catch {
      ctx = null;
    }
  }
  return ctx;
}

/** A buffer of `nb` channels of n frames at `rate`, or null when the web view builds none. */
function tampon(nb: number, n: number, rate: number): AudioBuffer | null {
  try {
    if (typeof AudioBuffer === 'function') return new AudioBuffer({ numberOfChannels: nb, length: n, sampleRate: rate });
    return decodeCtx()?.createBuffer(nb, n, rate) ?? null;
  } catch {
    return null;
  }
}

/** Decodes bytes with the page decoder (the buffer given to it is detached). */
function decoderOctets(c: OfflineAudioContext, o: Uint8Array): Promise<AudioBuffer> {
  const b = o.byteOffset === 0 && o.byteLength === o.buffer.byteLength ? (o.buffer as ArrayBuffer) : o.slice().buffer;
  return c.decodeAudioData(b);
}

async function tranchePcm(chemin: string, debut: number): Promise<Uint8Array | null> {
  try {
    const b = binOf(await appel('moteur_pcm22', { chemin, debut, taille: PCM_TRANCHE }));
    return b ? new Uint8Array(b) : null;
  } catch {
    return null;
  }
}

/**
 * The track decoded at 22,050 Hz by the back end, fetched by slices of PCM_TRANCHE bytes with
 * a yield between them; null on any failure, a shortened answer, or `vivant` false.
 */
export async function vtPcmNatif(rec: Fichier, vivant: () => boolean = VIVANT): Promise<AudioBuffer | null> {
  if (!NATIVE || !rec.path) return null;
  const premiere = await tranchePcm(rec.path, 0);
  if (!premiere) return null;
  const e = enteteBloc(premiere);
  if (!e) return null;
  const tout = new Uint8Array(e.total);
  let tenu = Math.min(premiere.byteLength, e.total);
  tout.set(premiere.subarray(0, tenu));
  while (tenu < e.total) {
    if (!vivant()) return null;
    await ceder();
    const s = await tranchePcm(rec.path, tenu);
    if (!s || s.byteLength === 0) return null;
    const k = Math.min(s.byteLength, e.total - tenu);
    tout.set(s.subarray(0, k), tenu);
    tenu += k;
  }
  const t = tampon(canauxSortie(e), e.n, e.rate);
  if (!t) return null;
  for (let c = 0; c < t.numberOfChannels; c++) lirePlan(tout, e, c, t.getChannelData(c));
  return t;
}

/**
 * Returns when the loaded track's sound has started: when playback is not wanted, when the
 * player is past 0.05 s, or after 700 ms.
 */
export async function sonParti(): Promise<void> {
  const t0 = Date.now();
  while (lecture.wantPlay && !(audio.currentTime > 0.05) && Date.now() - t0 < 700) await new Promise<void>((ok) => setTimeout(ok, 50));
}

export const VT_HOTE = {
  /**
   * The start of the file decoded by the page (about 9 s, see `octetsDebut`), or null when
   * there is no page decoder or the file is small enough to be decoded whole soon. A file
   * that does not decode from a cut start rejects; callers ignore it.
   */
  async debut(rec: Fichier): Promise<AudioBuffer | null> {
    const c = decodeCtx();
    if (!c) return null;
    const n = octetsDebut(rec.size, rec.duration);
    if (n === null) return null;
    return decoderOctets(c, await bytesOf(rec, n));
  },

  /**
   * The whole file at 22,050 Hz. Rejects with `RefusDecodage` without the page decoder, above
   * 200 MiB or 25 minutes, or when neither the page nor the back end decodes it.
   */
  async decode(rec: Fichier, vivant: () => boolean = VIVANT): Promise<AudioBuffer> {
    const c = decodeCtx();
    if (!c) throw new RefusDecodage('decodeur');
    const refus = refusEntier(rec.size, rec.duration);
    if (refus) throw new RefusDecodage(refus);
    const programme = NATIVE && !!rec.path;
    if (programme && !(rec.size !== null && rec.size < VT_LIMITES.petit)) await sonParti();
    if (programme && estNatifSeul(rec.ext)) {
      const t = await vtPcmNatif(rec, vivant);
      if (!t) throw new RefusDecodage(vivant() ? 'illisible' : 'abandon');
      return t;
    }
    try {
      const o = await bytesOf(rec, undefined, vivant);
      // A track left meanwhile is not decoded: its sound would only sit beside the next one's.
      if (!vivant()) throw new RefusDecodage('abandon');
      return await decoderOctets(c, o);
    } catch {
      if (!vivant()) throw new RefusDecodage('abandon');
      const t = programme ? await vtPcmNatif(rec, vivant) : null;
      if (!t) throw new RefusDecodage(vivant() ? 'illisible' : 'abandon');
      return t;
    }
  },
};

async function cretes(chemin: string, q: RequeteCretes): Promise<ArrayBuffer | null> {
  try {
    return binOf(await appel('extraction_cretes', { chemin, ...q }));
  } catch {
    return null;
  }
}

/** The file's sample rate as the back end reads it, or null when it cannot read the file. */
export async function vtSondeCadence(chemin: string): Promise<number | null> {
  if (!NATIVE) return null;
  return cadenceDeSonde(await cretes(chemin, SONDE_CADENCE));
}

/**
 * Frames i..i + m of the file at its own rate, as the back end's one-bin-per-frame replies
 * (all requests sent together), in buffers that can be transferred to a worker; null when
 * one fails or holds other bins than asked.
 */
export async function vtPassageBrut(chemin: string, rate: number, i: number, m: number): Promise<ArrayBuffer[] | null> {
  if (!NATIVE || m <= 0) return null;
  const qs = requetesPassage(i, m, rate);
  const r = await Promise.all(qs.map((q) => cretes(chemin, q)));
  if (r.some((o) => o === null)) return null;
  const o = r as ArrayBuffer[];
  // Copies the page owns: the bridge's own buffers cannot be transferred to a worker.
  return reponsesCompletes(
    o,
    qs.map((q) => q.n),
  )
    ? o.map((b) => b.slice(0))
    : null;
}

/** Frames i..i + m as mono, (left + right) ÷ 2, silence past the end; null on a failure. */
export async function vtPassageMono(chemin: string, rate: number, i: number, m: number): Promise<Float32Array | null> {
  const o = await vtPassageBrut(chemin, rate, i, m);
  return o ? monoDesCretes(o) : null;
}

/**
 * Frames i..i + m with left and right kept apart (a mono file gives the same twice), by
 * groups of at most 8 requests; null on a failure, a shortened reply or `vivant` false.
 */
export async function vtPassageStereo(
  chemin: string,
  rate: number,
  i: number,
  m: number,
  vivant: () => boolean = VIVANT,
): Promise<{ g: Float32Array; d: Float32Array } | null> {
  if (!NATIVE || m <= 0) return null;
  const qs = requetesPassage(i, m, rate);
  const g = new Float32Array(m),
    d = new Float32Array(m);
  let o = 0;
  for (let k = 0; k < qs.length; k += 8) {
    if (!vivant()) return null;
    const groupe = qs.slice(k, k + 8);
    const r = await Promise.all(groupe.map((q) => cretes(chemin, q)));
    if (r.some((x) => x === null)) return null;
    const s = stereoDesCretes(
      r as ArrayBuffer[],
      groupe.map((q) => q.n),
    );
    if (!s) return null;
    g.set(s.g, o);
    d.set(s.d, o);
    o += s.g.length;
  }
  return { g, d };
}
