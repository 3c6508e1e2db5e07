// What the end-to-end tests reach of the GL service and the image effects (through
// execute-script), only in a page driven by automation.

import { appliquerImage } from '../effets/commun/effets.ts';
import { appliquerEffets, dessinerAvecEffets } from '../effets/effets.ts';
import { serviceGl, VS_PLEIN, type EtatGl } from './service.ts';

declare global {
  var __ulmaGl:
    | {
        service: typeof serviceGl;
        etat: () => EtatGl;
        VS_PLEIN: string;
        appliquerEffets: typeof appliquerEffets;
        dessinerAvecEffets: typeof dessinerAvecEffets;
        appliquerImage: typeof appliquerImage;
      }
    | undefined;
}

if (globalThis.navigator?.webdriver === true)
  globalThis.__ulmaGl = { service: serviceGl, etat: () => serviceGl.etat(), VS_PLEIN, appliquerEffets, dessinerAvecEffets, appliquerImage };
