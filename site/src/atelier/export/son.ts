// The export's sound at 48 kHz: the page's own decoding of the whole file, or
// the back end's full-rate samples (`pcm_plein`) read by slices, for what the
// page cannot decode and for the passage of a long track.

import { canauxSortie, enteteBloc, lirePlan } from '../../analyse/index.ts';
import { bytesOf, type Fichier } from '../../bibliotheque/index.ts';
import { appel, binOf, NATIVE } from '../../cadre/index.ts';
import { EX_LONG, EX_SR, EX_TRANCHE, exLongueur48, exOrigine, exPlageNatif } from '../commun/index.ts';

/** The sound of an export: both channels at 48 kHz, `o` the track's index at 48 kHz of its first sample. */
export interface SonEx {
  L: Float32Array;
  R: Float32Array;
  n: number;
  o: number;
  /** Only a range of the track was decoded. */
  plage: boolean;
}

const ceder = (): Promise<void> => new Promise((ok) => setTimeout(ok, 0));

function sonDe(b: AudioBuffer, o: number, plage: boolean): SonEx {
  const L = b.getChannelData(0);
  const R = b.numberOfChannels > 1 ? b.getChannelData(1) : L;
  return { L, R, n: b.length, o, plage };
}

/** A buffer at another rate rendered to 48 kHz by an offline context. */
async function a48(b: AudioBuffer): Promise<AudioBuffer> {
  if (b.sampleRate === EX_SR) return b;
  const ctx = new OfflineAudioContext(2, exLongueur48(b.length, b.sampleRate), EX_SR);
  const src = ctx.createBufferSource();
  src.buffer = b;
  src.connect(ctx.destination);
  src.start();
  return ctx.startRendering();
}

/** The back end's samples of the file (or of the range [de, a] s) at 48 kHz; `vivant` false abandons. */
export async function exSonNatif(rec: Fichier, vivant: () => boolean, plage?: { de: number; a: number }): Promise<SonEx> {
  const tranche = async (debut: number): Promise<Uint8Array> => {
    const b = binOf(await appel('pcm_plein', { chemin: rec.path, debut, taille: EX_TRANCHE, ...(plage ? { de: plage.de, a: plage.a } : {}) }));
    if (!b) throw new Error('pcm_plein');
    return new Uint8Array(b);
  };
  const premiere = await tranche(0);
  const e = enteteBloc(premiere);
  if (!e) throw new Error('pcm_plein');
  const tout = new Uint8Array(e.total);
  let tenu = Math.min(premiere.byteLength, e.total);
  tout.set(premiere.subarray(0, tenu));
  while (tenu < e.total) {
    await ceder();
    if (!vivant()) throw new Error('abandon');
    const s = await tranche(tenu);
    if (s.byteLength === 0) break;
    const k = Math.min(s.byteLength, e.total - tenu);
    tout.set(s.subarray(0, k), tenu);
    tenu += k;
    if (s.byteLength < EX_TRANCHE) break;
  }
  if (tenu < e.total) throw new Error('pcm_plein');
  const nb = canauxSortie(e);
  const b = new AudioBuffer({ numberOfChannels: nb, length: e.n, sampleRate: e.rate });
  for (let c = 0; c < nb; c++) lirePlan(tout, e, c, b.getChannelData(c));
  return sonDe(await a48(b), plage ? exOrigine(plage.de, e.rate) : 0, !!plage);
}

/** The sound of the passage [t0, t1] of the track: see the module's head. */
export async function exSon(rec: Fichier, t0: number, t1: number, duree: number, vivant: () => boolean): Promise<SonEx> {
  if (NATIVE && rec.path && duree > EX_LONG && (t0 > 0 || t1 < duree)) return exSonNatif(rec, vivant, exPlageNatif(t0, t1, duree));
  try {
    const octets = await bytesOf(rec, undefined, vivant);
    const ctx = new OfflineAudioContext(2, 1, EX_SR);
    const buf = octets.byteOffset === 0 && octets.byteLength === octets.buffer.byteLength ? (octets.buffer as ArrayBuffer) : octets.slice().buffer;
    return sonDe(await ctx.decodeAudioData(buf), 0, false);
  } catch (e) {
    if (!vivant()) throw e;
    if (!NATIVE || !rec.path) throw e;
    return exSonNatif(rec, vivant);
  }
}
