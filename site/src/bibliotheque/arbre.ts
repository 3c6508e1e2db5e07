// The folder column: roots by section, one row per shown folder, the fold,
// star and remove buttons, and what a click on a row does.

import { firstWithFiles, nav, nodeName, removeRoot } from './modele.ts';
import { SL, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { isFav, loadNode, updateFavBtn } from './dossiers.ts';
import { $, busCadre, cfg, el, icone, lAction, LKEYS, lSnap, NATIVE, reglerCfg, saveCfg, status, TR, undoOffer, cleDe } from '../cadre/index.ts';
import { deplacerDansOrdre, ordreDOrigine } from './commun/dossiers.ts';
import { lkRangee } from './rangee.ts';
import { pasArbre, voisinsArbre, type LigneArbre } from './commun/navigation.ts';
import { refreshList } from './liste/rendu.ts';
import { jouer, select } from './choix.ts';

const SVG = 'http://www.w3.org/2000/svg';

/** The padlock of a remembered folder whose access is not granted. */
function cadenas(): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const p = document.createElementNS(SVG, 'path');
  p.setAttribute('d', 'M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3');
  p.setAttribute('fill', 'none');
  p.setAttribute('stroke', 'currentColor');
  p.setAttribute('stroke-width', '1.8');
  svg.append(p);
  return svg;
}

const QK: Record<string, string> = { Bureau: 'q_desk', Téléchargements: 'q_dl', Musique: 'q_music', Documents: 'q_doc' };
const SECTIONS = ['fav', 'quick', 'drive', 'other'] as const;

/** Kind of a root: a favourite, a known folder of the system, a drive, another folder. */
export function rootKind(n: Noeud): 'drive' | 'quick' | 'fav' | 'other' {
  if (n.kind) return n.kind;
  if (!n.native) return 'other';
  if (n.name.startsWith('Disque ') || n.path === '/') return 'drive';
  return 'quick';
}

function iconFor(n: Noeud): string {
  if (n.parent) return 'folder';
  const k = rootKind(n);
  if (k === 'drive') return 'drive';
  if (k === 'fav') return 'starRoot';
  return (n.native && QK[n.name]) || 'folder';
}

function cheminAffiche(n: Noeud): string {
  if (n.native) return n.path;
  const noms: string[] = [];
  for (let m: Noeud | null = n; m; m = m.parent) noms.unshift(m.name);
  return noms.join('/');
}

function bouton(classe: string, titre: string, ico: string): HTMLButtonElement {
  const b = el('button', `ib xs ${classe}`);
  b.type = 'button';
  b.tabIndex = -1;
  b.title = titre;
  b.setAttribute('aria-label', titre);
  b.append(icone(ico));
  return b;
}

function treeItem(n: Noeud, prof: number): HTMLElement {
  const ligne = el('div', 'noeud');
  ligne.id = `tn-${n.id}`;
  ligne.dataset['id'] = n.id;
  // Native roots are the entries the user reorders (keyed by node, one path may be a favourite and a drive).
  if (!n.parent && n.native && NATIVE) ligne.dataset['cle'] = n.id;
  ligne.setAttribute('role', 'treeitem');
  ligne.style.paddingLeft = `${4 + 14 * prof}px`;
  ligne.title = cheminAffiche(n);
  const verrou = !!nav(n).locked;
  if (verrou) ligne.classList.add('verrou');
  if (n === SL.curNode) ligne.setAttribute('aria-current', 'true');
  if (SL.treeAct === n.id) ligne.classList.add('marque');
  const pliable = n.dirs.length > 0 || (n.native && !n.loaded);
  if (n.dirs.length > 0) ligne.setAttribute('aria-expanded', String(n.open));
  if (pliable) ligne.append(bouton(`pli${n.open ? ' ouvert' : ''}`, TR(n.open ? 'tree.fold' : 'tree.unfold'), 'caret'));
  else ligne.append(el('span', 'pli-vide'));
  ligne.append(verrou ? cadenas() : icone(iconFor(n)), el('span', 'n', nodeName(n)));
  const compte = verrou ? TR('tree.reopen') : n.native ? (n.loaded && n.files.length > 0 ? String(n.files.length) : '') : String(n.count);
  ligne.append(el('span', 'cnt', compte));
  if (n.native && n.path && NATIVE) {
    const fav = isFav(n.path);
    const b = bouton(`etoile${fav ? ' on' : ''}`, TR(fav ? 'fav.off0' : 'fav.on0'), fav ? 'starRoot' : 'starOff');
    b.setAttribute('aria-pressed', String(fav));
    ligne.append(b);
  } else if (!n.native && !n.parent) ligne.append(bouton('retirer', TR('tree.rm.t'), 'x'));
  return ligne;
}

function branche(dans: HTMLElement, n: Noeud, prof: number): void {
  dans.append(treeItem(n, prof));
  if (n.open) for (const d of n.dirs) branche(dans, d, prof + 1);
}

/** A root of the system (quick-access folder or drive) as `racines` answers it. */
export interface Racine {
  name: string;
  path: string;
}

/** The system's roots of the last `racines` answer, and the sections whose tray of removed roots is open. */
export const RAC = { systeme: [] as Racine[], trays: new Set<string>() };

/** The section of a system root, as `rootKind` decides it for its node. */
const sectionSysteme = (r: Racine): 'quick' | 'drive' => (r.name.startsWith('Disque ') || r.path === '/' ? 'drive' : 'quick');

const cheminsLus = (cle: 'racOrdre' | 'racRetirees'): string[] =>
  Array.isArray(cfg[cle]) ? (cfg[cle] as unknown[]).filter((p): p is string => typeof p === 'string') : [];
const favsRetiresLus = (): Fav[] => (Array.isArray(cfg['favsRetires']) ? (cfg['favsRetires'] as Fav[]).filter((f) => typeof f?.path === 'string') : []);

/** The removed entries of a section, newest favourites first: the path and the name shown. */
function retireesDe(sec: string): Fav[] {
  if (sec === 'fav') return favsRetiresLus().reverse();
  const retirees = new Set(cheminsLus('racRetirees'));
  return RAC.systeme
    .filter((r) => sectionSysteme(r) === sec && retirees.has(r.path))
    .map((r) => ({ path: r.path, name: nodeName({ name: r.name, parent: null, native: true, kind: null }) }));
}

/** The paths of a system section in the order `racines` gives them. */
const origineDe = (sec: string): string[] => RAC.systeme.filter((r) => sectionSysteme(r) === sec).map((r) => r.path);

/** A quick-access or drive section differs from its default: another order of its shown roots, or removals. */
function horsOrigine(sec: string): boolean {
  if (sec !== 'quick' && sec !== 'drive') return false;
  if (retireesDe(sec).length > 0) return true;
  const montres = SL.roots.filter((r) => rootKind(r) === sec).map((r) => r.path);
  return (
    montres.join('\n') !==
    origineDe(sec)
      .filter((p) => montres.includes(p))
      .join('\n')
  );
}

/** The rows under a section's roots: "Ajouter" with the count of removed ones, its tray, "Ordre d’origine". */
function piedSection(bloc: HTMLElement, sec: string): void {
  const retirees = retireesDe(sec);
  if (retirees.length > 0) {
    const ouvert = RAC.trays.has(sec);
    const plus = el('button', 'rac-ligne rac-ajouter', `+ ${TR('lk.ajouter')} (${retirees.length})`);
    plus.type = 'button';
    plus.dataset['sec'] = sec;
    plus.title = TR(cleDe('rac.ajouter.', sec));
    plus.setAttribute('aria-expanded', String(ouvert));
    plus.addEventListener('click', (e) => {
      e.stopPropagation();
      if (ouvert) RAC.trays.delete(sec);
      else RAC.trays.add(sec);
      renderTree();
      $<HTMLElement>(`#tree .rac-ajouter[data-sec="${sec}"]`)?.focus();
    });
    bloc.append(plus);
    if (ouvert) {
      const tray = el('div', 'rac-retirees');
      tray.setAttribute('role', 'group');
      tray.setAttribute('aria-label', TR(cleDe('rac.retires.', sec)));
      tray.append(el('div', 'sec', TR(cleDe('rac.retires.', sec))));
      for (const r of retirees) {
        const b = el('button', 'rac-ligne rac-remettre', TR('lk.remettre', { name: r.name }));
        b.type = 'button';
        b.title = r.path;
        b.dataset['chemin'] = r.path;
        b.addEventListener('click', (e) => {
          e.stopPropagation();
          remettreRacine(sec, r);
        });
        tray.append(b);
      }
      bloc.append(tray);
    }
  }
  if (horsOrigine(sec)) {
    const o = el('button', 'rac-ligne rac-origine', TR('lk.origine'));
    o.type = 'button';
    o.dataset['sec'] = sec;
    o.title = TR('rac.origine.t');
    o.addEventListener('click', (e) => {
      e.stopPropagation();
      origineSection(sec);
    });
    bloc.append(o);
  }
}

/** Redraws the folder column. */
export function renderTree(): void {
  const arbre = $('#tree');
  if (!arbre) return;
  const parts: HTMLElement[] = [];
  for (const sec of SECTIONS) {
    const racines = SL.roots.filter((r) => rootKind(r) === sec);
    // A section whose roots were all removed keeps its heading and its tray.
    if (racines.length === 0 && !(NATIVE && sec !== 'other' && retireesDe(sec).length > 0)) continue;
    const bloc = el('div', 'groupe');
    bloc.setAttribute('role', 'group');
    if (NATIVE) bloc.append(el('div', 'sec', TR(`tree.sec.${sec}`)));
    for (const r of racines) branche(bloc, r, 0);
    if (NATIVE && sec !== 'other') {
      lkRangee(bloc, { nom: (cle) => nomRacine(cle), deplacer: deplacerRacine, poiFin: true });
      piedSection(bloc, sec);
    }
    parts.push(bloc);
  }
  arbre.replaceChildren(...parts);
}

/** Stores the removed roots (null when none) and has the roots rebuilt from the settings. */
function ecrireRetirees(chemins: readonly string[]): void {
  reglerCfg('racRetirees', chemins.length > 0 ? [...chemins] : null);
}

/**
 * Removes a root from the tree: a favourite is unpinned, another root's path goes into
 * `racRetirees`. Undoable; at least one root stays.
 */
export function retirerRacine(n: Noeud): void {
  if (n.parent || !n.native || !NATIVE) return;
  if (SL.roots.length <= 1) {
    status(TR('tree.garder'), true);
    return;
  }
  if (rootKind(n) === 'fav') {
    busBibliotheque.emettre('basculerFavori', n);
    return;
  }
  const avant = lSnap();
  ecrireRetirees([...cheminsLus('racRetirees').filter((p) => p !== n.path), n.path]);
  saveCfg();
  status(TR('rac.st.retire', { name: nodeName(n) }), true);
  undoOffer(avant);
  busBibliotheque.emettre('racinesChangees');
}

/** Puts a removed root back at the end of its section. */
function remettreRacine(sec: string, r: Fav): void {
  const avant = lSnap();
  if (sec === 'fav') {
    reglerCfg('favs', [...favsLus().filter((f) => f.path !== r.path), { path: r.path, name: r.name }]);
    reglerCfg(
      'favsRetires',
      favsRetiresLus().filter((f) => f.path !== r.path),
    );
  } else {
    const groupe = SL.roots.filter((x) => rootKind(x) === sec).map((x) => x.path);
    reglerCfg('racOrdre', deplacerDansOrdre(cheminsLus('racOrdre'), [...groupe, r.path], r.path, groupe.length));
    ecrireRetirees(cheminsLus('racRetirees').filter((p) => p !== r.path));
  }
  if (retireesDe(sec).length === 0) RAC.trays.delete(sec);
  saveCfg();
  status(TR('rac.st.ajoute', { name: r.name }), true);
  undoOffer(avant);
  busBibliotheque.emettre('racinesChangees');
}

/** A quick-access or drive section back to the order of `racines`, its removed roots shown again. */
function origineSection(sec: string): void {
  const origine = origineDe(sec);
  const avant = lSnap();
  reglerCfg('racOrdre', ordreDOrigine(cheminsLus('racOrdre'), origine));
  ecrireRetirees(cheminsLus('racRetirees').filter((p) => !origine.includes(p)));
  RAC.trays.delete(sec);
  saveCfg();
  status(TR('lk.st.origine'), true);
  undoOffer(avant);
  busBibliotheque.emettre('racinesChangees');
}

const nomRacine = (id: string): string => {
  const n = SL.nodes.get(id);
  return n ? nodeName(n) : '';
};

type Fav = { path: string; name: string };
const favsLus = (): Fav[] => (Array.isArray(cfg['favs']) ? (cfg['favs'] as Fav[]).filter((f) => typeof f?.path === 'string') : []);

/** Puts the roots in the stored order: favourites as `favs`, quick-access and drives as `racOrdre`, the rest after. */
export function rangerRacines(): void {
  const favs = favsLus().map((f) => f.path);
  const ordre = Array.isArray(cfg['racOrdre']) ? (cfg['racOrdre'] as unknown[]) : [];
  const rang = (r: Noeud): number => {
    const k = rootKind(r);
    if (k === 'fav') return favs.indexOf(r.path);
    const i = ordre.indexOf(r.path);
    return i < 0 ? ordre.length : i;
  };
  const parSection = (r: Noeud): number => SECTIONS.indexOf(rootKind(r));
  SL.roots = SL.roots
    .map((r, i) => ({ r, i }))
    .sort((a, b) => parSection(a.r) - parSection(b.r) || (rootKind(a.r) === 'other' ? 0 : rang(a.r) - rang(b.r)) || a.i - b.i)
    .map((x) => x.r);
}

/** Moves a root to `place` among the shown roots of its section, stored and undoable. */
function deplacerRacine(id: string, place: number): void {
  const n = SL.nodes.get(id);
  if (!n || n.parent) return;
  const k = rootKind(n);
  const groupe = SL.roots.filter((r) => rootKind(r) === k);
  const message = TR('lk.st.deplace', { name: nodeName(n) });
  if (k === 'fav') {
    const avant = favsLus();
    const chemins = groupe.map((r) => r.path).filter((p) => p !== n.path);
    chemins.splice(Math.max(0, Math.min(chemins.length, place)), 0, n.path);
    const favs = chemins.map((p) => avant.find((f) => f.path === p)).filter((f): f is Fav => !!f);
    reglerCfg('favs', [...favs, ...avant.filter((f) => !chemins.includes(f.path))]);
    saveCfg();
    status(message, true);
    // The favourites' list also changes by pinning and unpinning: the undo puts back the
    // order of the favourites that are still pinned then, not an older set.
    lAction(message, () => {
      const ordreAvant = avant.map((f) => f.path);
      const actuels = favsLus();
      const rang = (f: Fav): number => (ordreAvant.includes(f.path) ? ordreAvant.indexOf(f.path) : ordreAvant.length);
      reglerCfg(
        'favs',
        [...actuels].sort((a, b) => rang(a) - rang(b)),
      );
      saveCfg();
      rangerRacines();
      renderTree();
      status(TR('lh.undone', { x: message }), true);
    });
  } else {
    const avant = lSnap();
    const ordre = Array.isArray(cfg['racOrdre']) ? (cfg['racOrdre'] as unknown[]).filter((p): p is string => typeof p === 'string') : [];
    reglerCfg(
      'racOrdre',
      deplacerDansOrdre(
        ordre,
        groupe.map((r) => r.path),
        n.path,
        place,
      ),
    );
    saveCfg();
    status(message, true);
    undoOffer(avant);
  }
  rangerRacines();
  renderTree();
  document.getElementById(`tn-${id}`)?.classList.add('lk-flash');
}

/** Scrolls the folder column (not the page) so that the shown folder is centred. */
export function centrerNoeud(): void {
  const arbre = $('#tree');
  const ligne = SL.curNode ? document.getElementById(`tn-${SL.curNode.id}`) : null;
  if (!arbre || !ligne) return;
  arbre.scrollTop = ligne.offsetTop - arbre.offsetTop - (arbre.clientHeight - ligne.offsetHeight) / 2;
}

/** A browser folder becomes the shown one. */
function montrerNavigateur(n: Noeud): void {
  if (SL.curNode === n) n.open = !n.open;
  else {
    SL.curNode = n;
    if (n.dirs.length > 0) n.open = true;
  }
  renderTree();
  refreshList();
}

async function clic(e: MouseEvent): Promise<void> {
  if (e.detail > 1) return;
  const cible = e.target instanceof Element ? e.target : null;
  const ligne = cible?.closest<HTMLElement>('.noeud');
  const n = ligne ? SL.nodes.get(ligne.dataset['id'] ?? '') : undefined;
  if (!ligne || !n) return;
  SL.treeAct = n.id;
  const b = cible?.closest('button');
  if (b?.classList.contains('etoile')) {
    busBibliotheque.emettre('basculerFavori', n);
    return;
  }
  if (b?.classList.contains('pli')) {
    if (n.native && !n.loaded) {
      ligne.classList.add('occupe');
      await loadNode(n);
      n.open = true;
    } else n.open = !n.open;
    renderTree();
    return;
  }
  if (b?.classList.contains('retirer')) {
    removeRoot(n, (m) => {
      if (m) SL.curNode = firstWithFiles(m);
      renderTree();
      refreshList();
    });
    return;
  }
  if (nav(n).locked) {
    busBibliotheque.emettre('rouvrir', n);
    return;
  }
  if (e.altKey) {
    await rsOuvrir(n, true);
    return;
  }
  if (n.native) busBibliotheque.emettre('ouvrir', n);
  else montrerNavigateur(n);
}

/** Shows a folder (listed first when native), unfolded when it has sub-folders. */
async function montrerNoeud(n: Noeud): Promise<void> {
  if (n.native) await loadNode(n);
  SL.curNode = n;
  if (n.dirs.length > 0) n.open = true;
  renderTree();
  refreshList();
  centrerNoeud();
  updateFavBtn();
}

/** Opens a folder; `profond` also shows what its sub-folders hold. */
export async function rsOuvrir(n: Noeud, profond: boolean): Promise<void> {
  if (nav(n).locked) return;
  await montrerNoeud(n);
  if (profond && cfg.recursive !== true) {
    const c = $<HTMLInputElement>('#recursive');
    if (c && !c.checked) c.click();
  }
}

/** Unfolds the marked folder (else the shown one) and each of its sub-folders that has some. */
async function rsDeplier(): Promise<void> {
  const n = (SL.treeAct ? SL.nodes.get(SL.treeAct) : undefined) ?? SL.curNode;
  if (!n || nav(n).locked) return;
  if (n.native) await loadNode(n);
  n.open = true;
  await Promise.all(n.dirs.map((d) => (d.native ? loadNode(d) : Promise.resolve())));
  for (const d of n.dirs) if (d.dirs.length > 0) d.open = true;
  renderTree();
}

/** The next (d = 1) or previous (d = -1) folder of the tree that holds files: shown, its first file played. */
async function rsDossierVoisin(d: 1 | -1): Promise<void> {
  const ids = [...document.querySelectorAll<HTMLElement>('#tree .noeud:not(.verrou)')].map((l) => l.dataset['id'] ?? '');
  for (const id of voisinsArbre(ids, SL.curNode?.id ?? null, d)) {
    const n = SL.nodes.get(id);
    if (!n) continue;
    if (n.native) await loadNode(n);
    if (n.files.length === 0) continue;
    await montrerNoeud(n);
    const f = SL.view[0];
    if (f) {
      select(f.id);
      jouer(f);
    }
    return;
  }
}

/** Alt + arrows, Home and End move the tree's marked root within its section; Delete removes it. */
function clavierRacine(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || !NATIVE) return false;
  const n = SL.treeAct ? SL.nodes.get(SL.treeAct) : undefined;
  if (!n || n.parent || !n.native) return false;
  if (e.key === 'Delete' && !e.altKey && !e.shiftKey) {
    if (!e.repeat) retirerRacine(n);
    return true;
  }
  if (!e.altKey) return false;
  const groupe = SL.roots.filter((r) => rootKind(r) === rootKind(n));
  const i = groupe.indexOf(n);
  const vers =
    e.key === 'ArrowUp' || e.key === 'ArrowLeft'
      ? i - 1
      : e.key === 'ArrowDown' || e.key === 'ArrowRight'
        ? i + 1
        : e.key === 'Home'
          ? 0
          : e.key === 'End'
            ? groupe.length - 1
            : null;
  if (vers === null) return false;
  const j = Math.max(0, Math.min(groupe.length - 1, vers));
  if (j !== i) deplacerRacine(n.id, j);
  return true;
}

/** The shown folder rows in order, with their nodes. */
function lignesMontrees(): { ligne: LigneArbre; n: Noeud }[] {
  const out: { ligne: LigneArbre; n: Noeud }[] = [];
  for (const e of document.querySelectorAll<HTMLElement>('#tree .noeud')) {
    const n = SL.nodes.get(e.dataset['id'] ?? '');
    if (!n) continue;
    const pliable = n.dirs.length > 0 || (n.native && !n.loaded);
    out.push({ ligne: { id: n.id, parent: n.parent?.id ?? null, ouvert: n.open && n.dirs.length > 0, pliable }, n });
  }
  return out;
}

/** Marks the row of `id` as the keyboard's row, named to assistive tools and scrolled into view. */
function marquer(id: string): void {
  SL.treeAct = id;
  const arbre = $('#tree');
  for (const e of document.querySelectorAll('#tree .noeud.marque')) e.classList.remove('marque');
  const ligne = document.getElementById(`tn-${id}`);
  ligne?.classList.add('marque');
  if (ligne) arbre?.setAttribute('aria-activedescendant', ligne.id);
  ligne?.scrollIntoView({ block: 'nearest' });
}

/** Opens a row's folder as a click does (a locked one asks for its access again). */
function ouvrirLigne(n: Noeud): void {
  if (nav(n).locked) busBibliotheque.emettre('rouvrir', n);
  else if (n.native) busBibliotheque.emettre('ouvrir', n);
  else montrerNavigateur(n);
}

/** Arrows, Home, End and Enter on the focused tree (the tree pattern); true when the key was taken. */
function clavierArbre(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return false;
  const lignes = lignesMontrees();
  const pas = pasArbre(
    e.key,
    lignes.map((l) => l.ligne),
    lignes.findIndex((l) => l.n.id === SL.treeAct),
  );
  if (!pas) return ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(e.key);
  if ('aller' in pas) marquer(lignes[pas.aller]!.n.id);
  else if ('plier' in pas) {
    lignes[pas.plier]!.n.open = false;
    renderTree();
    marquer(lignes[pas.plier]!.n.id);
  } else if ('deplier' in pas) {
    const n = lignes[pas.deplier]!.n;
    void (async () => {
      if (n.native && !n.loaded) {
        document.getElementById(`tn-${n.id}`)?.classList.add('occupe');
        await loadNode(n);
      }
      n.open = true;
      renderTree();
      marquer(n.id);
    })();
  } else if (!e.repeat) ouvrirLigne(lignes[pas.ouvrir]!.n);
  return true;
}

export function installerArbre(): void {
  const arbre = $('#tree');
  if (!arbre) return;
  for (const k of ['favs', 'favsRetires', 'racOrdre', 'racRetirees'] as const) if (!LKEYS.includes(k)) LKEYS.push(k);
  busCadre.sur('reglagesRemis', (cles) => {
    if ((['favs', 'favsRetires', 'racOrdre', 'racRetirees'] as const).some((k) => cles.has(k))) busBibliotheque.emettre('racinesChangees');
  });
  arbre.addEventListener('keydown', (e) => {
    if (!clavierRacine(e)) return;
    e.preventDefault();
    e.stopPropagation();
  });
  if (arbre.tabIndex < 0) arbre.tabIndex = 0;
  arbre.addEventListener('keydown', (e) => {
    if (e.target !== arbre || e.defaultPrevented || !clavierArbre(e)) return;
    e.preventDefault();
    e.stopPropagation();
  });
  // A press on a row does not take the focus: the list's keys keep working after a click in the tree.
  arbre.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && !e.target.closest('input, textarea, select')) e.preventDefault();
  });
  // The keyboard reaching the tree starts on the shown folder.
  arbre.addEventListener('focus', () => {
    const act = SL.treeAct ? document.getElementById(`tn-${SL.treeAct}`) : null;
    const id = act ? SL.treeAct : (SL.curNode?.id ?? document.querySelector<HTMLElement>('#tree .noeud')?.dataset['id']);
    if (id && document.getElementById(`tn-${id}`)) marquer(id);
  });
  arbre.addEventListener('click', (e) => void clic(e));
  arbre.addEventListener('keydown', (e) => {
    if (e.code !== 'NumpadMultiply' || e.altKey || e.ctrlKey || e.repeat) return;
    e.preventDefault();
    void rsDeplier();
  });
  arbre.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey || !e.shiftKey || e.altKey) return;
      const v = e.deltaY || e.deltaX;
      if (v === 0) return;
      e.preventDefault();
      void rsDossierVoisin(v > 0 ? 1 : -1);
    },
    { passive: false },
  );
}
