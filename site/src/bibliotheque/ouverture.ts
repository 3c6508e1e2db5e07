// Opening folders: a node or a path becomes the open folder (walking down
// from the root that holds it), moves in the folder history, the favourite
// star, the header's open-folder button and the recursive and filter fields.

import { normPath } from '../cadre/commun/index.ts';
import { $, appel, busCadre, cfg, commandeAbsente, lCommit, lSnap, NATIVE, reglerCfg, saveCfg, status, texteErreur, TR, undoOffer } from '../cadre/index.ts';
import { centrerNoeud, RAC, rangerRacines, renderTree } from './arbre.ts';
import { racinesOrdonnees } from './commun/dossiers.ts';
import { isInside, nodeName } from './modele.ts';
import { jouer, select, selectionner } from './choix.ts';
import { fichiersAOuvrir, plusProche } from './commun/dossiers.ts';
import { DH, fichierMontre, isFav, loadDeep, loadNode, recursifActif, updateFavBtn, dhNoter } from './dossiers.ts';
import { newNode, oublierNoeud, SL, type Fichier, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { refreshList } from './liste/rendu.ts';

/** Makes a node the open folder and redraws tree and list. */
async function montrer(n: Noeud): Promise<void> {
  SL.curNode = n;
  if (recursifActif() && n.deep === null) void loadDeep(n);
  renderTree();
  refreshList();
  centrerNoeud();
  updateFavBtn();
  if (SL.view.length > 0 && !SL.courant) {
    const premier = SL.view[0]!;
    select(premier.id);
    busBibliotheque.emettre('fichierDemande', { fichier: premier, jouer: false });
  }
}

/**
 * Opens a path in the tree: from the native root that holds it most closely,
 * loads and opens each folder on the way down. False when the path is empty
 * or under no root; true otherwise, also when a folder on the way is gone (the
 * deepest one reached is opened). With `exact`, a walk that stops above the
 * path changes nothing and answers false.
 */
export async function openPath(chemin: string, exact = false): Promise<boolean> {
  if (!chemin) return false;
  const cible = normPath(chemin);
  let n = plusProche(
    cible,
    SL.roots.filter((r) => r.native),
  );
  if (!n) return false;
  const chemin_: Noeud[] = [];
  for (;;) {
    await loadNode(n);
    chemin_.push(n);
    if (normPath(n.path) === cible) break;
    const suivant: Noeud | undefined = plusProche(cible, n.dirs);
    if (!suivant) break;
    n = suivant;
  }
  if (exact && normPath(n.path) !== cible) return false;
  for (const m of chemin_) m.open = true;
  await montrer(n);
  return true;
}

/** Opens a node from the tree: it becomes the open folder; a second click on it folds it. */
async function ouvrirNoeud(n: Noeud): Promise<void> {
  if (SL.curNode === n && n.open) {
    n.open = false;
    renderTree();
    return;
  }
  await loadNode(n);
  n.open = true;
  await montrer(n);
}

/** True unless the back end says the folder is gone (a folder node, once listed, is kept). */
async function existe(chemin: string): Promise<boolean> {
  try {
    const r = await appel('fichiers_dossiers_etat', { chemins: [chemin] });
    return !Array.isArray(r) || r[0] !== false;
  } catch {
    return true;
  }
}

/** The last move in the history, settled or not (the end-to-end tests await it). */
let dernier: Promise<boolean> = Promise.resolve(false);
export const dernierPas = (): Promise<boolean> => dernier;

export function dhAller(pas: -1 | 1): Promise<boolean> {
  dernier = DH.aller(pas, async (c) => (await existe(c)) && openPath(c, true));
  return dernier;
}

/** How many unpinned favourites are remembered for their tray. */
const LM_FAV_MAX = 10;

type Fav = { path: string; name: string };
const favsDe = (cle: 'favs' | 'favsRetires'): Fav[] => (Array.isArray(cfg[cle]) ? (cfg[cle] as Fav[]).filter((f) => typeof f?.path === 'string') : []);

/**
 * Adds or removes a favourite folder (native build only), through the undo history; an
 * unpinned one joins the last `LM_FAV_MAX` unpinned, a pinned one leaves them.
 */
/** `nom` is stored with the favourite; `affiche` is the name the messages show. */
export async function toggleFav(chemin: string, nom: string, affiche = nom): Promise<void> {
  if (!NATIVE) return;
  const avant = lSnap();
  const favs = favsDe('favs');
  const retires = favsDe('favsRetires').filter((f) => f.path !== chemin);
  if (isFav(chemin)) {
    const nomFav = favs.find((f) => normPath(f.path) === normPath(chemin))?.name ?? nom;
    reglerCfg(
      'favs',
      favs.filter((f) => normPath(f.path) !== normPath(chemin)),
    );
    reglerCfg('favsRetires', [...retires, { path: chemin, name: nomFav }].slice(-LM_FAV_MAX));
    saveCfg();
    status(TR('st.favOff', { name: affiche }));
    undoOffer(avant);
  } else {
    reglerCfg('favs', [...favs, { path: chemin, name: nom }]);
    reglerCfg('favsRetires', retires.length > 0 ? retires : null);
    saveCfg();
    status(TR('st.favOn', { name: affiche }));
    lCommit(avant, TR('st.favOn', { name: affiche }));
  }
  await reconstruireRacines();
  updateFavBtn();
}

/**
 * Rebuilds the tree's roots from the settings: the favourites, then the visible
 * quick-access folders and drives in their order, then the other roots; the nodes of
 * roots that stay are kept, those of roots that left are dropped, and a shown folder
 * under one of them is reopened through another root when one holds it.
 */
export async function reconstruireRacines(): Promise<void> {
  const restants = [...SL.roots];
  const prendre = (chemin: string, fav: boolean): Noeud | undefined => {
    const i = restants.findIndex((r) => r.native && r.path === chemin && (r.kind === 'fav') === fav);
    return i < 0 ? undefined : restants.splice(i, 1)[0];
  };
  const natif = (nom: string, chemin: string, fav: boolean): Noeud => {
    const n = newNode(nom, null);
    n.path = chemin;
    n.native = true;
    if (fav) n.kind = 'fav';
    return n;
  };
  const roots: Noeud[] = [];
  for (const f of favsDe('favs')) roots.push(prendre(f.path, true) ?? natif(f.name, f.path, true));
  for (const r of racinesOrdonnees(RAC.systeme, cfg['racOrdre'], cfg['racRetirees']).racines)
    roots.push(prendre(r.path, false) ?? natif(r.name, r.path, false));
  const partis = restants.filter((r) => r.native);
  SL.roots = [...roots, ...restants.filter((r) => !r.native)];
  const ouvert = SL.curNode;
  const dedans = ouvert !== null && partis.some((r) => isInside(ouvert, r));
  for (const r of partis) oublierNoeud(r);
  rangerRacines();
  if (dedans && ouvert.path) {
    SL.curNode = null;
    if (await openPath(ouvert.path)) return;
  }
  renderTree();
  if (dedans) refreshList();
}

function champSaisie(e: EventTarget | null): boolean {
  if (!(e instanceof HTMLElement)) return false;
  return e.isContentEditable || e.matches('input, textarea, select, [data-ordonnable] *, [data-ordonnable]');
}

/** Alt + arrows and the side buttons of the mouse move in the folder history. */
function ecouterHistoire(): void {
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || !e.altKey || e.ctrlKey || e.shiftKey || e.metaKey) return;
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    if (champSaisie(e.target) || champSaisie(document.activeElement)) return;
    e.preventDefault();
    void dhAller(e.key === 'ArrowLeft' ? -1 : 1);
  });
  document.addEventListener('mouseup', (e) => {
    if (e.button === 3 || e.button === 4) {
      e.preventDefault();
      void dhAller(e.button === 3 ? -1 : 1);
    }
  });
}

/** Where the system dialogs start: the shown native folder, else the last one opened, else the dialog's own choice. */
function departDialogue(): string {
  if (SL.curNode?.native && SL.curNode.path) return SL.curNode.path;
  return typeof cfg['lastPath'] === 'string' ? cfg['lastPath'] : '';
}

/** Opens a folder through the roots; a folder under no root becomes a root of its own ("other"). */
export async function ouvrirDossier(chemin: string): Promise<boolean> {
  if (await openPath(chemin)) return true;
  const n = newNode(chemin.slice(chemin.lastIndexOf('/') + 1) || chemin, null);
  n.path = chemin;
  n.native = true;
  n.kind = 'other';
  SL.roots.push(n);
  return openPath(chemin);
}

/** The header's open-folder button: the system's folder dialog, then the chosen folder opens. */
async function choisirDossier(): Promise<void> {
  if (!NATIVE) return;
  let chemin: string | null;
  try {
    chemin = await appel('dossier_choisir', { titre: TR('top.openDir'), depart: departDialogue() });
  } catch (e) {
    if (!commandeAbsente(e)) status(texteErreur(e));
    return;
  }
  if (typeof chemin !== 'string' || chemin === '') return;
  await ouvrirDossier(chemin);
}

/**
 * Opens chosen files: the first audio file's folder opens, that file plays
 * and the given files of that folder become the selection. The status says
 * what was left out. True when a folder opened.
 */
export async function ouvrirFichiers(chemins: readonly string[]): Promise<boolean> {
  const o = fichiersAOuvrir(chemins);
  const nom = (c: string) => c.slice(c.lastIndexOf('/') + 1);
  const nonAudio = o.nonAudio;
  if (!o.dossier) {
    if (nonAudio) status(TR('st.notAudio', { name: nom(nonAudio) }), true);
    return false;
  }
  if (!(await ouvrirDossier(o.dossier))) {
    status(TR('st.notFound', { name: o.dossier }), true);
    return false;
  }
  const trouves = o.fichiers.map((c) => fichierMontre(c)).filter((f): f is Fichier => f !== undefined);
  const premier = trouves[0];
  if (!premier || premier.path !== o.fichiers[0]) {
    status(TR('st.fileNotFound', { name: nom(o.fichiers[0]!) }), true);
  } else if (o.autresDossiers) {
    status(TR('st.severalDirs', { dossier: nom(o.dossier) || o.dossier }), true);
  } else if (nonAudio) status(TR('st.notAudio', { name: nom(nonAudio) }), true);
  if (!premier) return true;
  selectionner(trouves.map((f) => f.id));
  jouer(premier);
  return true;
}

/** The header's add-files button: the system's file dialog, then the chosen files open and the first plays. */
async function ajouterFichiers(): Promise<void> {
  if (!NATIVE) return;
  let chemins: unknown;
  try {
    chemins = await appel('fichiers_choisir', { titre: TR('top.addFiles'), depart: departDialogue() });
  } catch (e) {
    status(texteErreur(e));
    return;
  }
  const liste = Array.isArray(chemins) ? chemins.filter((c): c is string => typeof c === 'string' && c !== '') : [];
  if (liste.length > 0) await ouvrirFichiers(liste);
}

/** Sets the folder operations up: the events of the tree and list, history keys, the star button. */
export function installerDossiers(): void {
  busBibliotheque.sur('basculerFavori', (n) => void toggleFav(n.path, n.name, nodeName(n)));
  busBibliotheque.sur('racinesChangees', () => void reconstruireRacines());
  busBibliotheque.sur('ouvrir', (n) => void ouvrirNoeud(n));
  busBibliotheque.sur('dossierMontre', (n) => {
    if (!n.native) return;
    dhNoter(n.path);
    if (cfg['lastPath'] !== n.path) {
      reglerCfg('lastPath', n.path);
      saveCfg();
    }
  });
  ecouterHistoire();
  $('#openDir')?.addEventListener('click', () => void choisirDossier());
  $('#addFiles')?.addEventListener('click', () => void ajouterFichiers());
  busCadre.sur('langue', () => {
    renderTree();
    refreshList();
    updateFavBtn();
  });
  $('#favBtn')?.addEventListener('click', () => {
    const n = SL.curNode;
    if (n?.native) void toggleFav(n.path, n.name, nodeName(n));
  });
  const recursif = $<HTMLInputElement>('#recursive');
  recursif?.addEventListener('change', () => {
    reglerCfg('recursive', recursif.checked);
    saveCfg();
    if (SL.curNode && recursif.checked && SL.curNode.deep === null) void loadDeep(SL.curNode);
    refreshList();
  });
  const filtre = $<HTMLInputElement>('#filter');
  filtre?.addEventListener('input', () => {
    SL.filter = filtre.value;
    refreshList();
  });
}
