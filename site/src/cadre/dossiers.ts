// Folders in the native build: one folder listed at a time through the back
// end, the recursive list, opening a path by walking down from its root, the
// folder history and the favourite folders.

import { centrerNoeud, CROCHETS, jouer, refreshList, renderTree, select, selectionner } from '../bibliotheque/vue.ts';
import { normPath } from './commun/format.ts';
import { fichiersAOuvrir, Histoire, plusProche } from './commun/dossiers.ts';
import { appel, commandeAbsente, NATIVE, texteErreur } from './pont.ts';
import { $, newNode, oublierNoeud, recNative, S, type Fichier, type Noeud } from './etat.ts';
import { NF, surRelang, TR } from './langues.ts';
import { cfg, saveCfg } from './reglages.ts';
import { status } from './statut.ts';

const parNom = (a: { name: string }, b: { name: string }) => NF.coll.compare(a.name, b.name);

/** Lists one folder once; a listing in flight is shared. A failure keeps its text in `error`. */
export function loadNode(n: Noeud): Promise<void> {
  if (n.loaded) return Promise.resolve();
  if (n.loading) return n.loading;
  n.loading = (async () => {
    try {
      const r = await appel('lister', { chemin: n.path });
      for (const d of [...(r?.dossiers ?? [])].sort(parNom)) {
        const enfant = newNode(d.name, n);
        enfant.path = d.path;
        enfant.native = true;
      }
      n.files = [...(r?.fichiers ?? [])].sort(parNom).map((f) => recNative(f, n, null));
      n.count = n.files.length;
      n.error = null;
    } catch (e) {
      n.error = texteErreur(e);
    } finally {
      n.loaded = true;
      n.loading = null;
    }
  })();
  return n.loading;
}

/** The recursive list of a folder, once at a time per node. */
export function loadDeep(n: Noeud): Promise<void> {
  if (n.deepLoading) return n.deepLoading;
  status(TR('st.searchSub', { name: n.name }));
  n.deepLoading = (async () => {
    try {
      const r = await appel('lister_tout', { chemin: n.path });
      for (const f of n.deep ?? []) S.files.delete(f.id);
      n.deep = (r?.fichiers ?? []).map((f) => recNative(f, n, f.sub ? f.sub : null));
      status(TR(r?.tronque ? 'st.foundCut' : 'st.found', { n: n.deep.length }));
    } catch (e) {
      n.deep = [];
      status(TR('st.searchErr', { e: texteErreur(e) }));
    } finally {
      n.deepLoading = null;
    }
    if (S.curNode === n && recursifActif()) refreshList();
  })();
  return n.deepLoading;
}

function recursifActif(): boolean {
  return $<HTMLInputElement>('#recursive')?.checked ?? false;
}

/** Makes a node the open folder and redraws tree and list. */
async function montrer(n: Noeud): Promise<void> {
  S.curNode = n;
  if (recursifActif() && n.deep === null) void loadDeep(n);
  renderTree();
  refreshList();
  centrerNoeud();
  updateFavBtn();
  if (S.view.length > 0 && !S.current) {
    const premier = S.view[0]!;
    select(premier.id);
    CROCHETS.charger(premier);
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
  let n = plusProche(cible, S.roots.filter((r) => r.native));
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
  if (S.curNode === n && n.open) {
    n.open = false;
    renderTree();
    return;
  }
  await loadNode(n);
  n.open = true;
  await montrer(n);
}

/** The folder history. */
export const DH = new Histoire();

export function dhNoter(chemin: string): void {
  DH.noter(chemin);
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
export let dernierPas: Promise<boolean> = Promise.resolve(false);

export function dhAller(pas: -1 | 1): Promise<boolean> {
  dernierPas = DH.aller(pas, async (c) => (await existe(c)) && openPath(c, true));
  return dernierPas;
}

export function isFav(chemin: string): boolean {
  const favs = Array.isArray(cfg['favs']) ? (cfg['favs'] as { path: string }[]) : [];
  return favs.some((f) => typeof f?.path === 'string' && normPath(f.path) === normPath(chemin));
}

/** A favourite root at the end of the favourites. */
export function ajouterRacineFav(chemin: string, nom: string): Noeud {
  const n = newNode(nom, null);
  n.path = chemin;
  n.native = true;
  n.kind = 'fav';
  const dernierFav = S.roots.reduce((k, r, i) => (r.kind === 'fav' ? i : k), -1);
  S.roots.splice(dernierFav + 1, 0, n);
  return n;
}

/** Adds or removes a favourite folder (native build only). */
export async function toggleFav(chemin: string, nom: string): Promise<void> {
  if (!NATIVE) return;
  const favs = Array.isArray(cfg['favs']) ? (cfg['favs'] as { path: string; name: string }[]) : [];
  if (isFav(chemin)) {
    cfg['favs'] = favs.filter((f) => normPath(f.path) !== normPath(chemin));
    saveCfg();
    const ouvert = S.curNode?.path;
    const retirees = S.roots.filter((r) => r.kind === 'fav' && normPath(r.path) === normPath(chemin));
    let dedans = false;
    for (const r of retirees) {
      for (let m: Noeud | null = S.curNode; m; m = m.parent) if (m === r) dedans = true;
      oublierNoeud(r);
    }
    S.roots = S.roots.filter((r) => !retirees.includes(r));
    status(TR('st.favOff', { name: nom }));
    if (dedans && ouvert) {
      S.curNode = null;
      if (!(await openPath(ouvert))) {
        renderTree();
        refreshList();
      }
    } else renderTree();
  } else {
    favs.push({ path: chemin, name: nom });
    cfg['favs'] = favs;
    saveCfg();
    ajouterRacineFav(chemin, nom);
    status(TR('st.favOn', { name: nom }));
    renderTree();
  }
  updateFavBtn();
}

/** The star of the list header: enabled on an open native folder, pressed when it is a favourite. */
export function updateFavBtn(): void {
  const b = $<HTMLButtonElement>('#favBtn');
  if (!b) return;
  const n = S.curNode;
  const actif = !!n && n.native && !(S as { vueCoeurs?: boolean }).vueCoeurs;
  b.disabled = !actif;
  const fav = actif && isFav(n.path);
  b.setAttribute('aria-pressed', String(fav));
  b.title = actif ? TR(fav ? 'fav.off' : 'fav.on', { name: n.name }) : TR('tree.sec.fav');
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
  if (S.curNode?.native && S.curNode.path) return S.curNode.path;
  return typeof cfg['lastPath'] === 'string' ? cfg['lastPath'] : '';
}

/** Opens a folder through the roots; a folder under no root becomes a root of its own ("other"). */
async function ouvrirDossier(chemin: string): Promise<boolean> {
  if (await openPath(chemin)) return true;
  const n = newNode(chemin.slice(chemin.lastIndexOf('/') + 1) || chemin, null);
  n.path = chemin;
  n.native = true;
  n.kind = 'other';
  S.roots.push(n);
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
 * what was left out.
 */
export async function ouvrirFichiers(chemins: readonly string[]): Promise<void> {
  const o = fichiersAOuvrir(chemins);
  const nom = (c: string) => c.slice(c.lastIndexOf('/') + 1);
  const nonAudio = o.nonAudio;
  if (!o.dossier) {
    if (nonAudio) status(TR('st.notAudio', { name: nom(nonAudio) }), true);
    return;
  }
  if (!(await ouvrirDossier(o.dossier))) {
    status(TR('st.notFound', { name: o.dossier }), true);
    return;
  }
  const trouves = o.fichiers.map((c) => fichierMontre(c)).filter((f): f is Fichier => f !== undefined);
  const premier = trouves[0];
  if (!premier || premier.path !== o.fichiers[0]) {
    status(TR('st.fileNotFound', { name: nom(o.fichiers[0]!) }), true);
  } else if (o.autresDossiers) {
    status(TR('st.severalDirs', { dossier: nom(o.dossier) || o.dossier }), true);
  } else if (nonAudio) status(TR('st.notAudio', { name: nom(nonAudio) }), true);
  if (!premier) return;
  selectionner(trouves.map((f) => f.id));
  jouer(premier);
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

/** Sets the folder operations up: hooks of the tree and list, history keys, the star button. */
export function installerDossiers(): void {
  CROCHETS.ouvrirNoeud = (n) => void ouvrirNoeud(n);
  CROCHETS.dossierMontre.push((n) => {
    if (!n.native) return;
    dhNoter(n.path);
    if (cfg['lastPath'] !== n.path) {
      cfg['lastPath'] = n.path;
      saveCfg();
    }
  });
  ecouterHistoire();
  $('#openDir')?.addEventListener('click', () => void choisirDossier());
  $('#addFiles')?.addEventListener('click', () => void ajouterFichiers());
  surRelang(() => {
    renderTree();
    refreshList();
    updateFavBtn();
  });
  $('#favBtn')?.addEventListener('click', () => {
    const n = S.curNode;
    if (n?.native) void toggleFav(n.path, n.name);
  });
  const recursif = $<HTMLInputElement>('#recursive');
  recursif?.addEventListener('change', () => {
    cfg.recursive = recursif.checked;
    saveCfg();
    if (S.curNode && recursif.checked && S.curNode.deep === null) void loadDeep(S.curNode);
    refreshList();
  });
  const filtre = $<HTMLInputElement>('#filter');
  filtre?.addEventListener('input', () => {
    S.filter = filtre.value;
    refreshList();
  });
}

/** The file of the open folder with that path, if shown. */
export function fichierMontre(chemin: string): Fichier | undefined {
  return S.view.find((f) => f.path === chemin);
}

