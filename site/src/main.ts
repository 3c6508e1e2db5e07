// Entry of the page's script: each area sets itself up in page order, then
// the start-up runs once.

// The frame's sheets, in cascade order, before any area's: an area's sheet
// comes later and wins over the frame's rules at equal weight.
import './cadre/polices.css';
import './cadre/document.css';
import './cadre/disposition.css';
import './cadre/nom.css';
import './cadre/controles.css';
import './cadre/menus.css';
import './cadre/blocs.css';
import { NATIVE } from './cadre/pont.ts';
import './cadre/reglages.ts';
import { installerDocument, lueurDecouverte } from './cadre/document.ts';
import { dernierPas, installerDossiers } from './cadre/dossiers.ts';
import { init } from './cadre/demarrage.ts';
import { installerDisposition } from './cadre/disposition.ts';
import { installerGouttieres } from './cadre/gouttieres.ts';
import { installerHistorique } from './cadre/historique.ts';
import { installerMenu } from './cadre/menu.ts';
import { installerNom } from './cadre/nom.ts';
import { installerScene } from './cadre/scene.ts';
import { definirSourceResume, installerBulle, RESUME_EXTRAS, summary } from './cadre/statut.ts';
import { S } from './cadre/etat.ts';
import { nodeName } from './cadre/langues.ts';
import { installerTailles } from './cadre/tailles.ts';
import { CROCHETS, installerBibliotheque, resumeSelection } from './bibliotheque/vue.ts';
import { installerLecteur } from './lecture/installation.ts';
import { installerGestes } from './lecture/gestes.ts';
import { installerTransport, resumeGarde } from './lecture/transport.ts';

void NATIVE;

declare global {
  /** Hooks of the frame for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaCadre: { dernierPas: () => Promise<boolean> } | undefined;
}
globalThis.__ulmaCadre = { dernierPas: () => dernierPas };
installerDocument();
installerBulle();
installerMenu();
installerDisposition();
installerGouttieres();
installerScene();
installerNom();
installerHistorique();
installerTailles();
installerLecteur();
installerBibliotheque();
installerTransport();
installerGestes();
installerDossiers();
definirSourceResume(() => {
  if (!S.curNode) return null;
  const noms: string[] = [];
  for (let n: typeof S.curNode | null = S.curNode; n; n = n.parent) noms.unshift(nodeName(n));
  return { n: S.view.length, chemin: noms.join(' / ') };
});
// The summary's items after what is open, in this order.
RESUME_EXTRAS.push(resumeGarde, resumeSelection);
CROCHETS.dossierMontre.push(() => summary());
void init().then(summary);
lueurDecouverte();
