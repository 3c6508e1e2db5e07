// What the page asks of a note-reader worker, and the worker's bodies (over `traiterMessage`,
// with the weights read once), here so that the tests run them over a message channel.
// Sample buffers move to the worker and the results move back, without copies.

import { avecTransfert, type Traitants } from '../../cadre/commun/index.ts';
import { LN_P } from './ln_poids.ts';
import { lirePoids, type Reseau } from './reseau.ts';
import { traiterMessage, type MessageLecteur } from './travailleur.ts';

/** Probabilities of frames a..b: (b − a) × 76 each. */
export interface Probas {
  fr: Float32Array;
  on: Float32Array;
}

export type ProtocoleLecteur = {
  /** Warm-up: spectrum and network over 32 frames of a sine. */
  chauffe: { demande: Record<string, never>; reponse: { chaud: 1 } };
  /** Mono at 22,050 Hz of up to two channels; the channels are handed back. */
  mono: { demande: { ch: Float32Array[]; sr: number }; reponse: { x: Float32Array; ch: Float32Array[] } };
  /** The level reference of a sound (99.5th percentile of every 16th frame), with frames a..b of x read with it. */
  reference: {
    demande: { xr: Float32Array; x?: Float32Array; a: number; b: number };
    reponse: { ref: number } & Partial<Probas>;
  };
  /** Frames a..b of x read with ref. */
  tranche: { demande: { x: Float32Array; a: number; b: number; ref: number }; reponse: { ref: number } & Probas };
  /** The long-file reference from one-bin-per-frame replies at rate fs (−20 when none is long enough). */
  refp: { demande: { pcm: ArrayBuffer[]; fs: number }; reponse: { ref: number } };
  /** A long-file slice: replies from source frame i0, resampled to output samples y0..y0 + ny, frames a..b. */
  long: {
    demande: { pcm: ArrayBuffer[]; fs: number; i0: number; y0: number; ny: number; a: number; b: number; ref: number | null; frappes: null };
    reponse: Probas & { fk: null };
  };
};

let reseau: Reseau | null = null;
function poids(): Reseau {
  reseau ??= lirePoids(LN_P);
  if (!reseau) throw new Error('poids du lecteur de notes illisibles');
  return reseau;
}

/** The first reply of `traiterMessage` for m, with its transfer list. */
function traiter<R>(m: MessageLecteur) {
  const [r] = traiterMessage(poids(), m);
  const { id: _id, ...valeur } = r!.message;
  return avecTransfert(valeur as R, r!.transfert);
}

type R<K extends keyof ProtocoleLecteur> = ProtocoleLecteur[K]['reponse'];

export const TRAITANTS_LECTEUR: Traitants<ProtocoleLecteur> = {
  chauffe: () => traiter<R<'chauffe'>>({ id: 0, chauffe: 1 }),
  mono: ({ ch, sr }) => traiter<R<'mono'>>({ id: 0, mono: 1, vraie: 0, ch, sr }),
  reference: (d) => traiter<R<'reference'>>({ id: 0, ...d }),
  tranche: (d) => traiter<R<'tranche'>>({ id: 0, ...d }),
  refp: ({ pcm, fs }) => traiter<R<'refp'>>({ id: 0, refp: 1, pcm, fs }),
  long: (d) => traiter<R<'long'>>({ id: 0, ...d }),
};
