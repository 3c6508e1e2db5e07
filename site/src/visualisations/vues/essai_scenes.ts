// What the benches reach of the views (through execute-script), only in a page driven by
// automation: a view by its id, the panel's frame record, music measures and colours, so
// that a bench paints a view into a canvas of its own with a state of its own.

import { A, COL, MUS } from '../etat.ts';
import { reglagesValides, type Vue } from './contrat.ts';
import { REGISTRE } from './liste.ts';

declare global {
  var __ulmaScenes:
    | {
        vue: (id: string) => Vue | undefined;
        A: typeof A;
        MUS: typeof MUS;
        COL: typeof COL;
        reglages: typeof reglagesValides;
      }
    | undefined;
}

if (globalThis.navigator?.webdriver === true) globalThis.__ulmaScenes = { vue: (id) => REGISTRE.vue(id), A, MUS, COL, reglages: reglagesValides };
