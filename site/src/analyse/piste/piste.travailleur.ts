// The whole-track analysis worker: attacks, pulse, metre, harmony, curves and the semitone
// picture of a track, off the page's thread.

import { servir, type Port } from '../../cadre/commun/index.ts';
import { TRAITANTS_PISTE, type ProtocolePiste } from './commun/protocole.ts';

servir<ProtocolePiste>(self as unknown as Port, TRAITANTS_PISTE);
