// Opening in a plain browser: the folder and file inputs of the header and
// drops on the window become roots of the tree.

import { $, S, type Noeud } from '../cadre/etat.ts';
import { TR } from '../cadre/langues.ts';
import { NATIVE } from '../cadre/pont.ts';
import { status } from '../cadre/statut.ts';
import { renderTree } from './arbre.ts';
import { refreshList } from './liste.ts';
import { firstWithFiles, ingest, SL, statutCharge, type Article } from './modele.ts';
import { jouer, select } from './selection.ts';

/** Adds roots to the tree; unless quiet the first one's first folder with files is shown. */
export function addRoots(racines: Noeud[], label: string, opts: { quiet?: boolean; autoplay?: boolean } = {}): void {
  if (racines.length === 0) {
    if (!opts.quiet) status(TR('st.noAudio', { name: label }));
    return;
  }
  if (!opts.quiet || !S.curNode) S.curNode = firstWithFiles(racines[0]!);
  renderTree();
  refreshList();
  statutCharge(racines, label);
  const premier = S.view[0];
  if (premier && (opts.autoplay || !S.current)) {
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
  if (SL.dragOut) return;
  const dt = ev.dataTransfer;
  if (!dt) return;
  const entrees = [...dt.items]
    .map((i) => (i.webkitGetAsEntry?.() ?? null) as unknown as Entree | null)
    .filter((x): x is Entree => x !== null);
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

export function installerNavigateur(): void {
  if (NATIVE) return;
  const dossier = $<HTMLInputElement>('#dirInput');
  dossier?.addEventListener('change', () => {
    const fichiers = [...(dossier.files ?? [])];
    dossier.value = '';
    if (fichiers.length === 0) return;
    const rel = (f: File) => (f as File & { webkitRelativePath?: string }).webkitRelativePath || f.name;
    const label = rel(fichiers[0]!).split('/').filter(Boolean)[0] ?? 'dossier';
    addRoots(ingest(fichiers.map((f) => ({ rel: rel(f), file: f }))), label);
    if (S.roots.length > 0) status(TR('st.sessionOnly', { name: label }), true);
  });
  const seuls = $<HTMLInputElement>('#fileInput');
  seuls?.addEventListener('change', () => {
    const fichiers = [...(seuls.files ?? [])];
    seuls.value = '';
    if (fichiers.length === 0) return;
    addRoots(ingest(fichiers.map((f) => ({ rel: f.name, file: f })), { loose: TR('tree.added'), via: 'bouton' }), TR('tree.added'), { autoplay: true });
  });
  document.addEventListener('drop', (e) => void depot(e));
}
