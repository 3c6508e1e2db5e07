// Opening in a plain browser: the directory picker with its remembered
// folders (IndexedDB), the folder and file inputs of the header, and drops on
// the window become roots of the tree.

import { SL, glisserEnCoursOuLache, newNode, oublierNoeud, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { $, NATIVE, status, TR } from '../cadre/index.ts';
import { renderTree } from './arbre.ts';
import { idSouvenir, parcourirPoignee, type PoigneeDossier } from './commun/navigation.ts';
import { refreshList } from './liste/rendu.ts';
import { firstWithFiles, ingest, nav, statutCharge, type Article, type Souvenir } from './modele.ts';
import { jouer, select } from './choix.ts';

/** Adds roots to the tree; unless quiet the first one's first folder with files is shown. */
export function addRoots(racines: Noeud[], label: string, opts: { quiet?: boolean; autoplay?: boolean } = {}): void {
  if (racines.length === 0) {
    if (!opts.quiet) status(TR('st.noAudio', { name: label }));
    return;
  }
  if (!opts.quiet || !SL.curNode || nav(SL.curNode).locked) SL.curNode = firstWithFiles(racines[0]!);
  renderTree();
  refreshList();
  statutCharge(racines, label);
  const premier = SL.view[0];
  if (premier && (opts.autoplay || !SL.courant)) {
    select(premier.id);
    jouer(premier);
  }
}

interface Entree {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
  file?: (ok: (f: File) => void, ko: (e: unknown) => void) => void;
  createReader?: () => { readEntries: (ok: (l: Entree[]) => void, ko: (e: unknown) => void) => void };
}

/** Every file under a dropped entry; folders that fail are skipped. */
async function parcourir(e: Entree, chemin: string, dans: Article[]): Promise<void> {
  if (e.isFile && e.file) {
    try {
      const f = await new Promise<File>((ok, ko) => e.file!(ok, ko));
      dans.push({ rel: chemin + e.name, file: f });
    } catch {
      // unreadable file: skipped
    }
    return;
  }
  if (!e.isDirectory || !e.createReader) return;
  const lecteur = e.createReader();
  try {
    for (;;) {
      const lot = await new Promise<Entree[]>((ok, ko) => lecteur.readEntries(ok, ko));
      if (lot.length === 0) break;
      for (const x of lot) await parcourir(x, `${chemin}${e.name}/`, dans);
    }
  } catch {
    // a folder that fails is skipped
  }
}

async function depot(ev: DragEvent): Promise<void> {
  // The window's own drag out, dropped outside a folder: nothing to open.
  if (glisserEnCoursOuLache()) return;
  const dt = ev.dataTransfer;
  if (!dt) return;
  const entrees = [...dt.items].map((i) => (i.webkitGetAsEntry?.() ?? null) as unknown as Entree | null).filter((x): x is Entree => x !== null);
  const articles: Article[] = [];
  let dossier = false;
  if (entrees.length > 0) {
    status(TR('st.readingDrop'));
    for (const e of entrees) {
      if (e.isDirectory) dossier = true;
      await parcourir(e, '', articles);
    }
  } else for (const f of dt.files) articles.push({ rel: f.name, file: f });
  addRoots(ingest(articles, { loose: TR('tree.dropped') }), TR('st.dropLabel'), { autoplay: !dossier });
}

// ---- remembered folders ----------------------------------------------------

/** A directory handle with the permission calls of the browsers that have the picker. */
type Poignee = FileSystemDirectoryHandle &
  PoigneeDossier<File> & {
    queryPermission?: (o: { mode: 'read' }) => Promise<PermissionState>;
    requestPermission?: (o: { mode: 'read' }) => Promise<PermissionState>;
  };
type Choisir = (o: { id: string; mode: 'read' }) => Promise<Poignee>;
const choisirDossier = (): Choisir | undefined => (window as unknown as { showDirectoryPicker?: Choisir }).showDirectoryPicker;

function requete<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((ok, ko) => {
    r.onsuccess = () => ok(r.result);
    r.onerror = () => ko(r.error);
  });
}

let base: Promise<IDBDatabase> | null = null;

/** The database "ulma", version 1, store "dirs" keyed by `id`. */
function ouvrirBase(): Promise<IDBDatabase> {
  base ??= new Promise<IDBDatabase>((ok, ko) => {
    const r = indexedDB.open('ulma', 1);
    r.onupgradeneeded = () => {
      if (!r.result.objectStoreNames.contains('dirs')) r.result.createObjectStore('dirs', { keyPath: 'id' });
    };
    r.onsuccess = () => ok(r.result);
    r.onerror = () => ko(r.error);
  }).catch((e: unknown) => {
    base = null;
    throw e;
  });
  return base;
}

async function magasin(mode: IDBTransactionMode): Promise<IDBObjectStore> {
  return (await ouvrirBase()).transaction('dirs', mode).objectStore('dirs');
}

async function souvenirs(): Promise<Souvenir[]> {
  try {
    return ((await requete((await magasin('readonly')).getAll())) as Souvenir[]).filter((x) => x && typeof x.id === 'string' && x.handle);
  } catch {
    return [];
  }
}

/** Remembers a picked folder: the record of the same entry keeps its id. Null when storage fails. */
async function rememberDir(h: Poignee): Promise<string | null> {
  try {
    let id: string | null = null;
    for (const r of await souvenirs()) {
      if (await r.handle.isSameEntry(h).catch(() => false)) {
        id = r.id;
        break;
      }
    }
    id ??= idSouvenir(Date.now());
    await requete((await magasin('readwrite')).put({ id, name: h.name, handle: h }));
    return id;
  } catch {
    return null;
  }
}

async function forgetDir(id: string): Promise<void> {
  try {
    await requete((await magasin('readwrite')).delete(id));
  } catch {
    // nothing remembered, nothing to forget
  }
}

/** Reads a picked folder into a root that keeps the remembered id; `a` puts it at that place among the roots. */
async function openHandle(h: Poignee, id: string | null, quiet = false, a = -1): Promise<void> {
  if (!quiet) status(TR('st.readingDir', { name: h.name }));
  const trouves = await parcourirPoignee<File>(h, (n) => {
    if (!quiet) status(TR('st.readingN', { n }));
  });
  const racines = ingest(trouves.map((t) => ({ rel: t.rel, file: t.file, handle: t.handle })));
  const premiere = racines[0];
  if (premiere) {
    nav(premiere).dbId = id;
    if (a >= 0) {
      SL.roots = SL.roots.filter((r) => r !== premiere);
      SL.roots.splice(Math.min(a, SL.roots.length), 0, premiere);
    }
  }
  addRoots(racines, h.name, { quiet });
}

/** Takes a locked root out of the tree (its record stays remembered); answers its place. */
function oterVerrou(r: Noeud): number {
  const i = SL.roots.indexOf(r);
  oublierNoeud(r);
  SL.roots = SL.roots.filter((x) => x !== r);
  if (SL.curNode === r) SL.curNode = null;
  return i;
}

/** The directory picker of the header's open-folder button. */
async function choisir(c: Choisir): Promise<void> {
  let h: Poignee;
  try {
    h = await c({ id: 'ulma', mode: 'read' });
  } catch {
    return;
  }
  const id = await rememberDir(h);
  const deja = id === null ? undefined : SL.roots.find((r) => nav(r).dbId === id);
  let place = -1;
  if (deja && !nav(deja).locked) {
    SL.curNode = firstWithFiles(deja);
    renderTree();
    refreshList();
    status(TR('st.already', { name: deja.name }), true);
    return;
  }
  if (deja) place = oterVerrou(deja);
  await openHandle(h, id, false, place);
}

/** Remembered folders at start: a granted one opens quietly, another stays as a locked root. */
async function restoreDirs(): Promise<void> {
  const l = await souvenirs();
  if (l.length === 0) return;
  for (const r of l) {
    let etat: PermissionState = 'prompt';
    try {
      etat = (await (r.handle as Poignee).queryPermission?.({ mode: 'read' })) ?? 'prompt';
    } catch {
      // asked again on a click
    }
    if (etat === 'granted') {
      try {
        await openHandle(r.handle as Poignee, r.id, true);
        continue;
      } catch {
        // gone: kept locked, a click asks again
      }
    }
    const n = nav(newNode(r.name, null));
    n.locked = r;
    n.dbId = r.id;
    n.loaded = true;
    SL.roots.push(n);
  }
  renderTree();
  refreshList();
}

/** A click on a locked root asks for read access again. */
async function reopenLocked(n: Noeud): Promise<void> {
  const r = nav(n).locked;
  if (!r) return;
  let etat: PermissionState = 'denied';
  try {
    const h = r.handle as Poignee;
    etat = (await (h.requestPermission ?? h.queryPermission)?.call(h, { mode: 'read' })) ?? 'granted';
  } catch {
    // refused
  }
  if (etat !== 'granted') {
    status(TR('st.denied', { name: r.name }), true);
    return;
  }
  const place = oterVerrou(n);
  await openHandle(r.handle as Poignee, r.id, false, place);
}

/** A drag over the window keeps the drop veil shown for a second after its last move. */
function veilleDepot(): void {
  const voile = $('#drop');
  if (!voile) return;
  let t = 0;
  document.addEventListener('dragover', (e) => {
    if (![...(e.dataTransfer?.types ?? [])].includes('Files')) return;
    clearTimeout(t);
    t = window.setTimeout(() => (voile.hidden = true), 1000);
  });
}

export function installerNavigateur(): void {
  veilleDepot();
  if (NATIVE) return;
  busBibliotheque.sur('racineRetiree', (r) => {
    const id = nav(r).dbId;
    if (id) void forgetDir(id);
  });
  busBibliotheque.sur('rouvrir', (n) => void reopenLocked(n));
  const picker = choisirDossier();
  $('#openDir')?.addEventListener('click', () => {
    if (picker) void choisir(picker);
    else $<HTMLInputElement>('#dirInput')?.click();
  });
  if (picker) void restoreDirs();
  const dossier = $<HTMLInputElement>('#dirInput');
  dossier?.addEventListener('change', () => {
    const fichiers = [...(dossier.files ?? [])];
    dossier.value = '';
    if (fichiers.length === 0) return;
    const rel = (f: File) => (f as File & { webkitRelativePath?: string }).webkitRelativePath || f.name;
    const label = rel(fichiers[0]!).split('/').filter(Boolean)[0] ?? 'dossier';
    addRoots(ingest(fichiers.map((f) => ({ rel: rel(f), file: f }))), label);
    if (SL.roots.length > 0) status(TR('st.sessionOnly', { name: label }), true);
  });
  const seuls = $<HTMLInputElement>('#fileInput');
  seuls?.addEventListener('change', () => {
    const fichiers = [...(seuls.files ?? [])];
    seuls.value = '';
    if (fichiers.length === 0) return;
    addRoots(
      ingest(
        fichiers.map((f) => ({ rel: f.name, file: f })),
        { loose: TR('tree.added'), via: 'bouton' },
      ),
      TR('tree.added'),
      { autoplay: true },
    );
  });
  document.addEventListener('drop', (e) => void depot(e));
}
