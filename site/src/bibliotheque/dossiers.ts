// Folders in the native build: one folder listed at a time through the back
// end, the recursive list, the folder history's record and the favourite
// folders' record. Nothing here draws the tree or the list: they hear
// `profondLu` and redraw.

import { SL, newNode, recNative, type Fichier, type Noeud } from './etat.ts';
import { $, appel, cfg, NF, status, texteErreur, TR } from '../cadre/index.ts';
import { busBibliotheque } from './evenements.ts';
import { normPath } from '../cadre/commun/index.ts';
import { Histoire } from './commun/dossiers.ts';
import { nomNoeud } from './commun/noms.ts';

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
  status(TR('st.searchSub', { name: nomNoeud(n, TR) }));
  n.deepLoading = (async () => {
    try {
      const r = await appel('lister_tout', { chemin: n.path });
      for (const f of n.deep ?? []) SL.files.delete(f.id);
      n.deep = (r?.fichiers ?? []).map((f) => recNative(f, n, f.sub ? f.sub : null));
      status(TR(r?.tronque ? 'st.foundCut' : 'st.found', { n: n.deep.length }));
    } catch (e) {
      n.deep = [];
      status(TR('st.searchErr', { e: texteErreur(e) }));
    } finally {
      n.deepLoading = null;
    }
    busBibliotheque.emettre('profondLu', n);
  })();
  return n.deepLoading;
}

/** The recursive list is asked for (the header's check box). */
export function recursifActif(): boolean {
  return $<HTMLInputElement>('#recursive')?.checked ?? false;
}

/** The folder history. */
export const DH = new Histoire();

export function dhNoter(chemin: string): void {
  DH.noter(chemin);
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
  const dernierFav = SL.roots.reduce((k, r, i) => (r.kind === 'fav' ? i : k), -1);
  SL.roots.splice(dernierFav + 1, 0, n);
  return n;
}

/** The star of the list header: enabled on an open native folder, pressed when it is a favourite. */
export function updateFavBtn(): void {
  const b = $<HTMLButtonElement>('#favBtn');
  if (!b) return;
  const n = SL.curNode;
  const actif = !!n && n.native && !SL.vueCoeurs;
  b.disabled = !actif;
  const fav = actif && isFav(n.path);
  b.setAttribute('aria-pressed', String(fav));
  b.title = actif ? TR(fav ? 'fav.off' : 'fav.on', { name: nomNoeud(n, TR) }) : TR('tree.sec.fav');
}

/** The file of the open folder with that path, if shown. */
export function fichierMontre(chemin: string): Fichier | undefined {
  return SL.view.find((f) => f.path === chemin);
}
