// The folder column and the file list, drawn from S. This is the least the
// frame needs to open folders: roots, lazy folders, a sorted, filtered list
// and its empty states. Every name from the disk is inserted as text.

import { fmtDur, fmtSize, norm } from '../cadre/commun/format.ts';
import { $, el, icone, S, type Fichier, type Noeud } from '../cadre/etat.ts';
import { NF, nodeName, TR } from '../cadre/langues.ts';

/** What the folder operations plug in: opening a node, noting a shown folder, a retry of the start-up. */
export const CROCHETS = {
  ouvrirNoeud: (_n: Noeud): void => {},
  dossierMontre: [] as ((n: Noeud) => void)[],
  reessayer: null as (() => void) | null,
  /** Loads a file without playing it (the playback controller's). */
  charger: (_f: Fichier): void => {},
};

/** Icons of the known folders that the back end names in French. */
const ICONES_RACINE: Record<string, string> = {
  Bureau: 'q_desk',
  Téléchargements: 'q_dl',
  Musique: 'q_music',
  Documents: 'q_doc',
  Vidéos: 'q_vid',
  'Dossier personnel': 'q_home',
};

/** Kind of a root: a drive, a quick-access folder of the system, a favourite, another folder. */
export function rootKind(n: Noeud): 'drive' | 'quick' | 'fav' | 'other' {
  if (n.kind === 'fav') return 'fav';
  if (n.name.startsWith('Disque ')) return 'drive';
  if (n.name in ICONES_RACINE) return 'quick';
  return 'other';
}


function ligneNoeud(n: Noeud, prof: number): HTMLElement {
  const b = el('button', 'noeud');
  b.type = 'button';
  b.dataset['id'] = n.id;
  b.setAttribute('role', 'treeitem');
  b.style.setProperty('--prof', String(prof));
  if (n === S.curNode) b.setAttribute('aria-current', 'true');
  if (n.dirs.length > 0 || !n.loaded) b.setAttribute('aria-expanded', String(n.open));
  const kind = n.parent ? 'other' : rootKind(n);
  const nomIcone = kind === 'fav' ? 'starRoot' : kind === 'drive' ? 'drive' : (ICONES_RACINE[n.name] ?? 'folder');
  b.append(icone(n.parent ? 'folder' : nomIcone), el('span', 'n', nodeName(n)));
  b.title = n.path;
  b.addEventListener('click', () => CROCHETS.ouvrirNoeud(n));
  return b;
}

function ajouterBranche(parent: HTMLElement, n: Noeud, prof: number): void {
  parent.append(ligneNoeud(n, prof));
  if (!n.open) return;
  for (const d of n.dirs) ajouterBranche(parent, d, prof + 1);
}

/** Redraws the folder column. */
export function renderTree(): void {
  const arbre = $('#tree');
  if (!arbre) return;
  const contenu: HTMLElement[] = [];
  const favs = S.roots.filter((r) => r.kind === 'fav');
  const autres = S.roots.filter((r) => r.kind !== 'fav');
  const section = (cle: string, racines: Noeud[]) => {
    if (racines.length === 0) return;
    const bloc = el('div', 'groupe');
    const titre = el('div', 'sec', TR(cle));
    titre.dataset['i18n'] = cle;
    bloc.append(titre);
    for (const r of racines) ajouterBranche(bloc, r, 0);
    contenu.push(bloc);
  };
  section('tree.sec.fav', favs);
  section('tree.sec.quick', autres.filter((r) => rootKind(r) === 'quick'));
  section('tree.sec.drive', autres.filter((r) => rootKind(r) === 'drive'));
  section('tree.sec.other', autres.filter((r) => rootKind(r) === 'other'));
  arbre.replaceChildren(...contenu);
}

/** Scrolls the folder column (not the page) so that the open node is centred. */
export function centrerNoeud(): void {
  const arbre = $('#tree');
  const ligne = S.curNode ? arbre?.querySelector<HTMLElement>(`[data-id="${S.curNode.id}"]`) : null;
  if (!arbre || !ligne) return;
  arbre.scrollTop = ligne.offsetTop - arbre.offsetTop - (arbre.clientHeight - ligne.offsetHeight) / 2;
}

/** True while the list shown holds a file shorter than 10 s: every duration then shows centiseconds. */
export let listeCourte = false;

function fichiersMontres(): Fichier[] {
  const n = S.curNode;
  if (!n) return [];
  const recursif = ($<HTMLInputElement>('#recursive')?.checked ?? false) && n.deep !== null;
  const tous = recursif ? (n.deep ?? []) : n.files;
  const filtre = norm(S.filter.trim());
  const vus = filtre ? tous.filter((f) => norm(f.name).includes(filtre)) : [...tous];
  vus.sort((a, b) => S.sort.dir * NF.coll.compare(a.name, b.name));
  return vus;
}

function messageVide(): HTMLElement | null {
  const n = S.curNode;
  const boite = el('div');
  if (!n) {
    if (S.roots.length > 0 || !S.racinesLues) return null;
    boite.append(el('div', '', TR('v.noRoots')));
    if (CROCHETS.reessayer) {
      const b = el('button', 'btn', TR('w.retry'));
      b.type = 'button';
      b.addEventListener('click', () => CROCHETS.reessayer?.());
      boite.append(b);
    }
    return boite;
  }
  if (n.error) boite.textContent = TR('list.empty.err', { e: n.error });
  else if (n.loaded && S.view.length === 0) boite.textContent = TR('list.empty.none');
  else return null;
  return boite;
}

/** Rebuilds the shown rows from the open folder, the filter and the sort, and notes the folder shown. */
export function refreshList(): void {
  S.view = fichiersMontres();
  listeCourte = S.view.some((f) => f.duration !== null && f.duration < 10);
  const corps = $('#rows');
  const vide = $('#listEmpty');
  S.rowEls.clear();
  const lignes = S.view.map((f) => {
    const tr = el('tr');
    tr.dataset['id'] = f.id;
    const nom = el('td', 'nom', f.sub ? `${f.sub}/${f.name}` : f.name);
    nom.title = f.path;
    tr.append(nom, el('td', 'num', fmtSize(f.size, TR)), el('td', 'num', fmtDur(f.duration, listeCourte)));
    tr.addEventListener('click', () => select(f.id));
    S.rowEls.set(f.id, tr);
    return tr;
  });
  corps?.replaceChildren(...lignes);
  updateRowStates();
  const message = messageVide();
  if (vide) {
    vide.replaceChildren(...(message ? [message] : []));
    vide.hidden = message === null;
  }
  if (S.curNode) for (const f of CROCHETS.dossierMontre) f(S.curNode);
}

/** Re-marks the selected row. */
export function updateRowStates(): void {
  for (const [id, tr] of S.rowEls) tr.setAttribute('aria-selected', String(id === S.selId));
}

/** Selects a row of the list and scrolls it into view. */
export function select(id: string): void {
  if (!S.files.has(id)) return;
  S.selId = id;
  updateRowStates();
  S.rowEls.get(id)?.scrollIntoView({ block: 'nearest' });
}
