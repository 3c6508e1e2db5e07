// What the page asks of the whole-track analysis worker, and the worker's bodies (here, so that
// the tests run them over a message channel). One request, one result: `part` 1 (a start
// decode: its first 16 s, `fin` 0), 2 (a whole sound, a step or a window: `fin` 1), 0 (a whole
// file given alone: `fin` 1; the page first asks for its first 14 s with `tete` 14 when it is
// longer than them by more than 5 s, `fin` 0).

import type { Traitants } from '../../../cadre/commun/index.ts';
import { avecTransfert } from '../../../cadre/commun/index.ts';
import { analyserPiste, type ResultatPiste } from './analyse.ts';

export interface DemandePiste {
  ch: Float32Array[];
  sr: number;
  part: 0 | 1 | 2;
  /** Only the first `tete` seconds, answered with `fin` 0. */
  tete?: number;
}

export type ProtocolePiste = {
  analyser: { demande: DemandePiste; reponse: ResultatPiste };
  /** Runs the analysis once on 3 s of generated sound, so that the first real one runs at full speed. */
  chauffer: { demande: Record<string, never>; reponse: true };
};

/** Seconds of a start decode that are analysed, and of the first answer of a whole file. */
export const DEBUT_S = 16;
export const TETE_S = 14;

const TAUX = 22050;

/** The typed arrays of a result, whose buffers move back to the page. */
export function tampons(r: object): ArrayBuffer[] {
  const l: ArrayBuffer[] = [];
  for (const v of Object.values(r)) if (ArrayBuffer.isView(v) && v.buffer instanceof ArrayBuffer && !l.includes(v.buffer)) l.push(v.buffer);
  return l;
}

/** The analysis of one request, DOM-free. */
export function traiterPiste(d: DemandePiste): ResultatPiste {
  if (d.sr !== TAUX) throw new Error(`fréquence non prise en charge : ${d.sr}`);
  if (!Array.isArray(d.ch) || d.ch.length === 0) throw new Error('aucun canal');
  const limite = d.tete !== undefined ? d.tete : d.part === 1 ? DEBUT_S : Infinity;
  const ch = d.ch.slice(0, 2).map((c) => (c.length > limite * TAUX ? c.subarray(0, Math.round(limite * TAUX)) : c));
  return analyserPiste(ch, d.tete !== undefined || d.part === 1 ? 0 : 1);
}

/** A warm-up: clicks over a quiet noise, 3 s. */
export function chauffer(): true {
  const x = new Float32Array(3 * TAUX);
  let a = 1;
  for (let i = 0; i < x.length; i++) {
    a = (a * 1103515245 + 12345) >>> 0;
    x[i] = ((a / 4294967296) * 2 - 1) * 0.01 + (i % 11025 < 200 ? Math.sin(i * 0.05) * 0.5 : 0);
  }
  analyserPiste([x], 0);
  return true;
}

export const TRAITANTS_PISTE: Traitants<ProtocolePiste> = {
  analyser: (d) => {
    const r = traiterPiste(d);
    return avecTransfert(r, tampons(r));
  },
  chauffer: () => chauffer(),
};
