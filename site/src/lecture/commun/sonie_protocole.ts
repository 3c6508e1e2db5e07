// What the page asks of the loudness worker: one file's decoded channels
// measured (their buffers move to the worker), the measurement back; and the
// worker's bodies, here so that the tests run them over a message channel.

import type { Traitants } from '../../cadre/commun/index.ts';
import { mesurer, type ResultatSonie } from './sonie.ts';

export type ProtocoleSonie = {
  mesurer: { demande: { canaux: Float32Array[]; rate: number }; reponse: ResultatSonie };
};

export const TRAITANTS_SONIE: Traitants<ProtocoleSonie> = {
  mesurer: ({ canaux, rate }) => mesurer(canaux, rate),
};
