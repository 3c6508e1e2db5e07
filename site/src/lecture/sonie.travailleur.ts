// The loudness worker: measures a decoded file off the page's thread.

import { servir, type Port } from '../cadre/commun/index.ts';
import { TRAITANTS_SONIE, type ProtocoleSonie } from './commun/sonie_protocole.ts';

servir<ProtocoleSonie>(self as unknown as Port, TRAITANTS_SONIE);
