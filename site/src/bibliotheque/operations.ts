// The file operations of the list: renaming in place, copy, cut and paste,
// transfers with their report and undo, the Trash with its 6-second grace and
// undo, and what follows a moved or renamed file (rows, hearts, the clipboard).
// Every disk operation goes through the back end's commands.

import { extension, type BilanTransfert, type Conflit, type Options } from '../cadre/commun/index.ts';
import {
  $,
  appel,
  bulleBouton,
  busCadre,
  dansChamp,
  el,
  lAction,
  menuOuvert,
  NATIVE,
  SG,
  status,
  texteErreur,
  TR,
  type ItemMenu,
  dansReglages,
} from '../cadre/index.ts';
import { jouer, select, selectionner, selIds } from './choix.ts';
import { baseEtExtension, dossierDeChemin, filtrerNom, INTERDITS, messageTransfert, nomDe, nomNettoye, refusNom, type Genre } from './commun/operations.ts';
import { SL, newNode, recNative, type Fichier, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { revealId } from './liste/fenetre.ts';
import { updateRowStates } from './liste/lignes.ts';
import { refreshList } from './liste/rendu.ts';
import { ntOublier, ntRenomme } from './notes.ts';
import { openPath } from './ouverture.ts';

/** The page's file clipboard, the open rename editor, transfers running. */
const LD = {
  presse: { chemins: [] as string[], couper: false },
  edit: null as { id: string; fermer: (garder: boolean) => void } | null,
  occupe: 0,
  vMinuteur: 0,
};

/** The deletion waiting for its grace delay. */
interface Attente {
  chemins: string[];
  premier: string;
  minuteur: number;
  fait: boolean;
}
export const LQ_CORB_MS = 6000;
const LQ = { corb: null as Attente | null };

const natif = (): boolean => {
  if (NATIVE) return true;
  status(TR('ld.st.exe'), true);
  return false;
};

/** The shown records with this exact path. */
const parChemin = (c: string): Fichier[] => [...SL.files.values()].filter((f) => f.path === c);

function noeudDe(chemin: string): Noeud | null {
  for (const n of SL.nodes.values()) if (n.native && n.path === chemin) return n;
  return null;
}

// ---- after an operation ----------------------------------------------------

/**
 * Lists again each distinct folder of the tree that is loaded: rows of
 * unchanged paths are kept (their size updated), a record moved in from
 * another folder keeps its identity, vanished rows leave (never the playing
 * one), and new sub-folders join the tree.
 */
export async function ldRelire(dossiers: readonly string[]): Promise<void> {
  const vus = new Set<string>();
  for (const d of dossiers) {
    if (vus.has(d)) continue;
    vus.add(d);
    const n = noeudDe(d);
    if (!n || !n.loaded) continue;
    await ldFusion(n);
  }
  refreshList();
}

async function ldFusion(n: Noeud): Promise<void> {
  let r;
  try {
    r = await appel('lister', { chemin: n.path });
  } catch {
    return;
  }
  const anciens = new Map(n.files.map((f) => [f.path, f]));
  const fichiers: Fichier[] = [];
  for (const e of r?.fichiers ?? []) {
    let f = anciens.get(e.path) ?? parChemin(e.path).find((x) => x.node !== n);
    if (f) {
      anciens.delete(e.path);
      if (f.node && f.node !== n) f.node.files = f.node.files.filter((x) => x !== f);
      f.node = n;
      f.size = typeof e.size === 'number' ? e.size : f.size;
    } else f = recNative(e, n, null);
    fichiers.push(f);
  }
  for (const f of anciens.values()) {
    if (f === SL.courant) fichiers.push(f);
    else SL.files.delete(f.id);
  }
  const coll = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  n.files = fichiers.sort((a, b) => coll.compare(a.name, b.name));
  n.count = n.files.length;
  const connus = new Set(n.dirs.map((d) => d.path));
  for (const d of r?.dossiers ?? []) {
    if (connus.has(d.path)) continue;
    const enfant = newNode(d.name, n);
    enfant.path = d.path;
    enfant.native = true;
  }
  n.dirs.sort((a, b) => coll.compare(a.name, b.name));
  // The recursive views holding this folder are read again when next shown.
  for (let m: Noeud | null = n; m; m = m.parent) m.deep = null;
}

/** A file now lives at `nouveau`: its rows, hearts and clipboard entry follow. */
export function ldCheminChange(ancien: string, nouveau: string): void {
  for (const f of parChemin(ancien)) {
    f.path = nouveau;
    f.name = nomDe(nouveau);
    f.ext = extension(f.name);
  }
  ntRenomme(ancien, nouveau);
  LD.presse.chemins = LD.presse.chemins.map((c) => (c === ancien ? nouveau : c));
  busBibliotheque.emettre('cheminChange', { ancien, nouveau });
}

// ---- renaming in place -----------------------------------------------------

export function ldRenommer(id?: string): void {
  if (!natif()) return;
  const cible = id ?? SL.selId;
  const f = cible ? SL.files.get(cible) : undefined;
  if (!f || !SL.view.includes(f)) {
    if (SL.view.length > 0) status(TR('ld.st.renRien'), true);
    return;
  }
  LD.edit?.fermer(false);
  revealId(f.id);
  const td = SL.rowEls.get(f.id)?.querySelector<HTMLTableCellElement>('td.c-name');
  if (!td) return;
  const { base, ext } = baseEtExtension(f.name);
  const boite = el('span', 'ren-boite');
  const champ = document.createElement('input');
  champ.type = 'text';
  champ.className = 'ren-champ';
  champ.value = base;
  champ.setAttribute('aria-label', TR('ld.ren.aria'));
  champ.spellcheck = false;
  boite.append(champ);
  if (ext) {
    const x = el('span', 'ren-ext', `.${ext}`);
    x.title = TR('ld.ren.ext');
    boite.append(x);
  }
  const avant = [...td.childNodes];
  td.replaceChildren(boite);
  let fini = false;
  const fermer = (garder: boolean) => {
    if (fini) return;
    fini = true;
    LD.edit = null;
    const valeur = champ.value;
    td.replaceChildren(...avant);
    $('#listTable')?.focus({ preventScroll: true });
    if (garder) void confirmer(f, base, valeur);
  };
  LD.edit = { id: f.id, fermer };
  champ.addEventListener('input', () => {
    const { texte, retire } = filtrerNom(champ.value);
    if (!retire) return;
    const pos = Math.max(0, (champ.selectionStart ?? texte.length) - 1);
    champ.value = texte;
    champ.setSelectionRange(pos, pos);
    status(TR('ld.ren.interdit', { x: [...INTERDITS].join(' ') }), true);
  });
  champ.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      fermer(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      fermer(false);
      status(TR('ld.st.renAnnule'), true);
    } else if (e.key === 'F2') {
      e.preventDefault();
      if (champ.selectionStart === 0 && champ.selectionEnd === champ.value.length) champ.setSelectionRange(champ.value.length, champ.value.length);
      else champ.select();
    }
  });
  for (const t of ['click', 'dblclick', 'pointerdown']) champ.addEventListener(t, (e) => e.stopPropagation());
  champ.addEventListener('blur', () => fermer(true));
  champ.focus();
  champ.select();
}

async function confirmer(f: Fichier, base: string, saisie: string): Promise<void> {
  const propre = nomNettoye(saisie);
  if (propre === base) return;
  const refus = refusNom(propre);
  const rouvrir = () => {
    ldRenommer(f.id);
    const c = document.querySelector<HTMLInputElement>('.ren-champ');
    if (c) {
      c.value = saisie;
      c.select();
    }
  };
  if (refus) {
    status(TR(refus.cle, refus.v), true);
    rouvrir();
    return;
  }
  const ancien = f.path;
  const ancienNom = f.name;
  let r;
  try {
    r = await appel('fichiers_renommer', { chemin: ancien, nom: propre });
  } catch (e) {
    status(TR('ld.st.err', { e: texteErreur(e) }), true);
    rouvrir();
    return;
  }
  if (r.cible === ancien) return;
  ldCheminChange(ancien, r.cible);
  await ldRelire([dossierDeChemin(r.cible)]);
  select(f.id);
  status(TR('ld.st.ren', { a: ancienNom, b: r.nom }), true);
  offrir(TR('ld.undo'), TR('ld.undo.ren'), async () => {
    try {
      const retour = await appel('fichiers_renommer', { chemin: f.path, nom: baseEtExtension(ancienNom).base });
      ldCheminChange(f.path, retour.cible);
      await ldRelire([dossierDeChemin(retour.cible)]);
      status(TR('ld.st.renUndo', { name: retour.nom }), true);
    } catch (e) {
      status(TR('ld.st.err', { e: texteErreur(e) }), true);
    }
  });
}

/** A button of the status bubble. */
function offrir(texte: string, titre: string, action: () => void): void {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'btn bulle-btn';
  b.textContent = texte;
  b.title = titre;
  b.addEventListener('click', action);
  bulleBouton(b);
}

// ---- copy, cut, paste, transfers ------------------------------------------

/** The selected files' paths in list order, without duplicates. */
function cheminsChoisis(): string[] {
  const ids = selIds();
  if (ids.length === 0 && SL.selId && SL.files.has(SL.selId)) ids.push(SL.selId);
  return [...new Set(ids.map((id) => SL.files.get(id)?.path ?? '').filter(Boolean))];
}

export function ldPresse(couper: boolean): void {
  if (!natif()) return;
  const chemins = cheminsChoisis();
  if (chemins.length === 0) {
    status(TR('ld.st.rienChoisi'), true);
    return;
  }
  LD.presse = { chemins, couper };
  status(TR(couper ? 'ld.st.cut' : 'ld.st.copy', { n: chemins.length, f: nomDe(chemins[0]!) }), true);
  updateRowStates();
}

export async function ldColler(dossier?: string): Promise<void> {
  if (!natif()) return;
  const d = dossier ?? (SL.curNode?.native ? SL.curNode.path : '');
  if (LD.presse.chemins.length === 0) {
    status(TR('ld.st.rienColler'), true);
    return;
  }
  if (!d) {
    status(TR('ld.st.pasDossier'), true);
    return;
  }
  const { chemins, couper } = LD.presse;
  const b = await ldTransferer(chemins, d, { deplacer: couper, conflit: 'renommer', wav: null });
  if (b && couper && b.faits.length > 0) LD.presse = { chemins: [], couper: false };
  updateRowStates();
}

export interface OptionsTransfert {
  deplacer: boolean;
  conflit: Conflit;
  wav: Options | null;
}

/** One transfer with its report; the answer, or null when nothing was sent or the call failed. */
export async function ldTransferer(chemins: readonly string[], dossier: string, o: OptionsTransfert): Promise<BilanTransfert | null> {
  if (!natif()) return null;
  const sources = [...chemins];
  if (o.deplacer && !o.wav && sources.every((c) => dossierDeChemin(c) === dossier)) {
    status(TR('ld.st.ici'), true);
    return null;
  }
  const genre: Genre = o.wav ? (o.deplacer ? 'conversionDeplacement' : 'conversion') : o.deplacer ? 'deplacement' : 'copie';
  LD.occupe++;
  const attente = window.setTimeout(() => status(TR(o.wav ? 'ld.st.wipConv' : o.deplacer ? 'ld.st.wipMove' : 'ld.st.wipCopy', { n: sources.length })), 200);
  let b: BilanTransfert;
  try {
    b = await appel('fichiers_transferer', { sources, dossier, conflit: o.conflit, deplacer: o.deplacer, wav: o.wav });
  } catch (e) {
    status(TR('ld.st.err', { e: texteErreur(e) }), true);
    return null;
  } finally {
    clearTimeout(attente);
    LD.occupe--;
  }
  if (o.deplacer && !o.wav) for (const f of b.faits) ldCheminChange(f.source, f.cible);
  if (b.corbeille.length > 0) ntOublier(b.corbeille);
  await ldRelire([dossier, ...sources.map(dossierDeChemin)]);
  status(messageTransfert(b, genre, dossier, TR), true);
  if (b.faits.length > 0 && dossier !== SL.curNode?.path) offrir(TR('ld.open'), TR('ld.open.t'), () => void ldAllerDossier(dossier));
  const origines = new Set(sources.map(dossierDeChemin));
  if (o.deplacer && !o.wav && b.faits.length > 0 && origines.size === 1) {
    const origine = [...origines][0]!;
    const ecrits = b.faits.map((f) => f.cible);
    offrir(TR('ld.undo'), TR('ld.undo.move'), () => void ldTransferer(ecrits, origine, { deplacer: true, conflit: 'renommer', wav: null }));
  }
  return b;
}

export async function ldAllerDossier(dossier: string): Promise<void> {
  if (!(await openPath(dossier))) status(TR('ld.st.introuvable', { name: nomDe(dossier) }), true);
}

// ---- the Trash, with its grace delay --------------------------------------

async function envoyer(a: Attente): Promise<void> {
  if (a.fait) return;
  a.fait = true;
  clearTimeout(a.minuteur);
  let partis: string[];
  try {
    partis = await appel('fichiers_corbeille', { chemins: a.chemins });
  } catch (e) {
    for (const c of a.chemins) SL.qCorb.delete(c);
    if (LQ.corb === a) LQ.corb = null;
    refreshList();
    status(TR('ld.st.delErr', { e: texteErreur(e) }), true);
    return;
  }
  if (LQ.corb === a) {
    LQ.corb = null;
    void appel('fichiers_corbeille_attente', { chemins: [] }).catch(() => {});
  }
  ntOublier(partis);
  const gone = new Set(partis);
  LD.presse.chemins = LD.presse.chemins.filter((c) => !gone.has(c));
  for (const c of a.chemins) SL.qCorb.delete(c);
  busBibliotheque.emettre('partisCorbeille', partis);
  await ldRelire(a.chemins.map(dossierDeChemin));
  if (partis.length === 0) status(TR('ld.st.delNone'), true);
}

function garder(a: Attente): void {
  if (a.fait) {
    status(TR('ld.st.del', { n: a.chemins.length, f: a.premier }), true);
    return;
  }
  clearTimeout(a.minuteur);
  a.fait = true;
  if (LQ.corb === a) LQ.corb = null;
  void appel('fichiers_corbeille_attente', { chemins: [] }).catch(() => {});
  for (const c of a.chemins) SL.qCorb.delete(c);
  refreshList();
  const ids = SL.view.filter((f) => a.chemins.includes(f.path)).map((f) => f.id);
  selectionner(ids);
  status(TR('lq.del.garde', { n: a.chemins.length, f: a.premier }), true);
}

export function ldSupprimer(): void {
  if (!natif()) return;
  if (LQ.corb) void envoyer(LQ.corb);
  const ids = selIds();
  if (ids.length === 0 && SL.selId && SL.files.has(SL.selId)) ids.push(SL.selId);
  const recs = ids.map((id) => SL.files.get(id)!).filter((f) => f.path);
  if (recs.length === 0) {
    status(TR('ld.st.rienChoisi'), true);
    return;
  }
  const partants = new Set(recs);
  const positions = recs.map((f) => SL.view.indexOf(f)).filter((i) => i >= 0);
  const dernier = Math.max(...positions, -1);
  const premier = Math.min(...positions, SL.view.length);
  const apres =
    SL.view.slice(dernier + 1).find((f) => !partants.has(f)) ??
    SL.view
      .slice(0, premier)
      .reverse()
      .find((f) => !partants.has(f)) ??
    null;
  const chemins = recs.map((f) => f.path);
  const a: Attente = { chemins, premier: recs[0]!.name, minuteur: 0, fait: false };
  let suffixe = '';
  if (SL.courant && partants.has(SL.courant)) {
    if (apres) {
      if (SL.enLecture) jouer(apres);
      else busBibliotheque.emettre('fichierDemande', { fichier: apres, jouer: false });
    } else {
      busBibliotheque.emettre('arretDemande');
      suffixe = ` ${TR('ld.st.delStop')}`;
    }
  }
  for (const c of chemins) SL.qCorb.add(c);
  refreshList();
  if (apres) select(apres.id);
  LQ.corb = a;
  void appel('fichiers_corbeille_attente', { chemins }).catch(() => {});
  const message = TR('lq.del', { n: chemins.length, f: a.premier }) + suffixe;
  lAction(message, () => garder(a));
  status(message, true);
  offrir(TR('ld.undo'), TR('lq.del.t'), () => garder(a));
  a.minuteur = window.setTimeout(() => void envoyer(a), LQ_CORB_MS);
}

// ---- keys, menus, rows -----------------------------------------------------

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || LD.edit || SG.gest || menuOuvert() || dansChamp(e.target)) return;
  if (dansReglages(document.activeElement) || document.activeElement?.closest('[role="dialog"], .rangee')) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const dansListe = !!document.activeElement?.closest('#listWrap, #listTable') || document.activeElement === document.body;
  if (e.key === 'F2' && !ctrl && !e.altKey && !e.shiftKey) {
    e.preventDefault();
    ldRenommer();
  } else if (e.key === 'Delete' && !ctrl && !e.altKey && dansListe) {
    e.preventDefault();
    if (!e.repeat) ldSupprimer();
  } else if (ctrl && !e.altKey && !e.shiftKey && (e.key.toLowerCase() === 'c' || e.key.toLowerCase() === 'x')) {
    if (document.getSelection()?.toString() || document.activeElement?.closest('#tree')) return;
    e.preventDefault();
    if (!e.repeat) ldPresse(e.key.toLowerCase() === 'x');
  } else if (ctrl && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'v') {
    // A paste event within 120 ms may carry a path to open instead (the list's navigation).
    clearTimeout(LD.vMinuteur);
    LD.vMinuteur = window.setTimeout(() => {
      if (!SL.vAttend) return;
      SL.vAttend = false;
      void ldColler();
    }, 120);
  }
}

/** Number of files copied or cut, waiting for a paste. */
export function ldEnPresse(): number {
  return LD.presse.chemins.length;
}

/** Shows a file selected in its folder, or a folder, in the desktop's file manager. */
export async function ldMontrer(chemin: string): Promise<void> {
  if (!natif()) return;
  try {
    await appel('extraction_montrer', { chemin, dossier: true });
  } catch (e) {
    status(TR('ld.st.err', { e: texteErreur(e) }), true);
  }
}

/** The list menu's part of the file operations, for the selected records. */
export function ldParts(recs: readonly Fichier[]): ItemMenu[] {
  if (!NATIVE) return [];
  const n = recs.length;
  const items: ItemMenu[] = [
    { lab: TR('ld.m.rename'), titre: 'F2', act: () => ldRenommer(recs[0]?.id), dis: n !== 1 },
    { lab: TR('ld.m.cut'), titre: 'Ctrl + X', act: () => ldPresse(true) },
    { lab: TR('ld.m.copy'), titre: 'Ctrl + C', act: () => ldPresse(false) },
  ];
  if (LD.presse.chemins.length > 0 && SL.curNode?.native)
    items.push({ lab: TR('ld.m.paste', { n: LD.presse.chemins.length }), titre: 'Ctrl + V', act: () => void ldColler() });
  const premier = recs[0]?.path;
  if (premier) items.push({ lab: TR('ld.show'), act: () => void ldMontrer(premier) });
  items.push({ lab: TR('ld.m.del'), titre: TR('ld.k.del'), act: ldSupprimer });
  return items;
}

export function installerOperations(): void {
  document.addEventListener('keydown', touche, true);
  busBibliotheque.sur('coller', () => void ldColler());
  busBibliotheque.sur('copiesEnAttente', (q) => {
    if (LD.presse.chemins.length > 0) q.oui = true;
  });
  busBibliotheque.sur('ligne', ({ tr, fichier }) => {
    const coupe = LD.presse.couper && LD.presse.chemins.includes(fichier.path);
    if (tr.classList.contains('coupe') !== coupe) tr.classList.toggle('coupe', coupe);
  });
  // Leaving the page while a deletion waits sends it at once (the back end also
  // empties its pending list when the window closes).
  addEventListener('pagehide', () => {
    if (LQ.corb) void envoyer(LQ.corb);
  });
  busCadre.sur('langue', () => updateRowStates());
}
