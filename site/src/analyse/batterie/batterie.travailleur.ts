// The drum-hit and bass worker: analyses a whole track off the page's thread.

import { servir, type Port } from '../../cadre/commun/index.ts';
import { TRAITANTS_BATTERIE, type ProtocoleBatterie } from './commun/protocole.ts';

servir<ProtocoleBatterie>(self as unknown as Port, TRAITANTS_BATTERIE);
