// Entry of the page's script: each area sets itself up in page order, then
// the start-up runs once.

import './cadre/polices.css';
import './cadre/styles.css';
import { NATIVE } from './cadre/pont.ts';
import './cadre/reglages.ts';
import { installerDocument, lueurDecouverte } from './cadre/document.ts';
import { dernierPas, installerDossiers } from './cadre/dossiers.ts';
import { init } from './cadre/demarrage.ts';

void NATIVE;

declare global {
  /** Hooks of the frame for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaCadre: { dernierPas: () => Promise<boolean> } | undefined;
}
globalThis.__ulmaCadre = { dernierPas: () => dernierPas };
installerDocument();
installerDossiers();
void init();
lueurDecouverte();
