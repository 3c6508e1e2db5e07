// The note reader's worker: the spectrum, the network and its weights, off the page's thread.

import { servir, type Port } from '../cadre/commun/index.ts';
import { TRAITANTS_LECTEUR, type ProtocoleLecteur } from './commun/lecteur_protocole.ts';

servir<ProtocoleLecteur>(self as unknown as Port, TRAITANTS_LECTEUR);
