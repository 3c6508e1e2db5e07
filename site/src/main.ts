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
import './cadre/panneau.css';
import {
  busCadre,
  langueDeDepart,
  etiquettesTranches,
  installerBulle,
  installerJournalGestes,
  rtGestes,
  installerJournalCoupures,
  installerMolette,
  installerPanneau,
  installerThemes,
  installerDisposition,
  installerDocument,
  installerGouttieres,
  installerHistorique,
  installerMenu,
  installerNom,
  installerScene,
  installerTailles,
  lueurDecouverte,
  NATIVE,
  summary,
} from './cadre/index.ts';
import { dernierPas, init, installerBibliotheque, resumeSelection } from './bibliotheque/index.ts';
import {
  installerEcoute,
  installerGestes,
  installerLecteur,
  installerSoundFont,
  installerTransport,
  resumeBande,
  resumeGarde,
  resumeSommeil,
} from './lecture/index.ts';
import { installerMetadonnees, textesMetadonnees } from './metadonnees/index.ts';
import { installerTelecommande } from './telecommande/index.ts';
import { installerApropos } from './apropos/index.ts';
import { installerRetours } from './retours/index.ts';
import { brancherAnalyse, brancherAnalysesScenes, declarerVisualisations, installerVisualisations, textesVisualisations } from './visualisations/index.ts';
import { installerExtraction, textesExtraction } from './extraction/index.ts';
import { installerLecteurNotes, installerPiste, SOURCE_PISTE, textesPiste } from './analyse/index.ts';
import { installerAtelier, installerEssaiRendu, textesAtelier } from './atelier/index.ts';

void NATIVE;

declare global {
  /** Hooks of the frame for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaCadre: { dernierPas: () => Promise<boolean>; gestes: typeof rtGestes; tranches: typeof etiquettesTranches } | undefined;
}
globalThis.__ulmaCadre = { dernierPas, gestes: rtGestes, tranches: etiquettesTranches };
// The interface's language before any area builds a text.
langueDeDepart();
// From the first gesture on.
installerJournalGestes();
textesMetadonnees();
textesVisualisations();
declarerVisualisations();
textesExtraction();
textesPiste();
textesAtelier();
installerDocument();
// The theme before the first drawing.
installerThemes();
installerBulle();
installerMenu();
// Before the layout is first drawn, which takes the hidden panel out of the document.
installerMetadonnees();
installerDisposition();
installerGouttieres();
installerScene();
installerNom();
installerHistorique();
installerTailles();
installerLecteur();
installerBibliotheque();
installerTransport();
installerPiste();
brancherAnalyse(SOURCE_PISTE);
brancherAnalysesScenes();
installerGestes();
installerEcoute();
installerSoundFont();
installerTelecommande();
installerApropos();
installerRetours();
installerVisualisations();
// After the visualisations: the stored creations join their registry.
installerAtelier();
installerExtraction();
installerEssaiRendu();
// The note reader's host; its readings start with the whole-track analysis of each track.
installerLecteurNotes();
// After every area added its settings: the journal's section, then the categories over all sections.
installerJournalCoupures();
installerPanneau();
// After every element's own wheel handler.
installerMolette();
// The summary's items after what is open, in this order.
busCadre.sur('resume', (r) => {
  for (const t of [resumeBande(), resumeGarde(), resumeSommeil(), resumeSelection()]) if (t) r.extras.push(t);
});
void init().then(summary);
lueurDecouverte();
