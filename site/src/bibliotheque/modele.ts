// The library in memory: the list's own fields on the page state, the record
// fields other areas fill, the browser-mode building of roots from picked or
// dropped files, removal of a root, and reading a file's bytes by slices.

import { SL, newNode, oublierNoeud, type Fichier, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { AUDIO_EXT, extension } from '../cadre/commun/index.ts';
import { NATIVE, NF, pont, status, TR } from '../cadre/index.ts';
import { nomNoeud } from './commun/noms.ts';
import type { Etiquettes } from './commun/tri.ts';

/** Tags of a record as the list shows and searches them. */
export interface Tags extends Etiquettes {
  genre: string | null;
  annee: number | null;
  commentaire: string | null;
  /** The broadcast-wave description, trimmed. */
  description: string | null;
  cherche: string;
}

/** A file record with the fields the list and the other areas add. */
export type Rec = Fichier & {
  tags?: Tags | null;
  tagsLus?: boolean;
  probeFail?: boolean;
  bad?: boolean;
  via?: string;
  /** Normalised searchable text, cached. */
  hay?: string;
};

export const rec = (f: Fichier): Rec => f as Rec;

/** A remembered folder of the browser mode, as stored. */
export interface Souvenir {
  id: string;
  name: string;
  handle: FileSystemDirectoryHandle;
}

/** A folder node with the browser-mode fields: the remembered record while read access is not granted, its id. */
export type NoeudNav = Noeud & { locked?: Souvenir | null; dbId?: string | null };

export const nav = (n: Noeud): NoeudNav => n as NoeudNav;

/** Slice of a ranged read, bytes. */
export const LECTURE_TRANCHE = 2_097_152;

export function firstWithFiles(n: Noeud): Noeud {
  const cherche = (m: Noeud): Noeud | null => {
    if (m.files.length > 0) return m;
    for (const d of m.dirs) {
      const r = cherche(d);
      if (r) return r;
    }
    return null;
  };
  return cherche(n) ?? n;
}

export function isInside(n: Noeud | null, ancetre: Noeud): boolean {
  for (let m = n; m; m = m.parent) if (m === ancetre) return true;
  return false;
}

/** The URL of a record: the back end's local-file address, else an object URL of its File. */
export function urlOf(f: Fichier): string | null {
  if (f.file) return URL.createObjectURL(f.file);
  if (f.path) return pont?.noyau?.adresseFichier?.(f.path) ?? null;
  return null;
}

/**
 * The bytes of a file. A large native file is read in slices of
 * LECTURE_TRANCHE with a yield between them; `vivant()` false stops the read.
 */
export async function bytesOf(f: Fichier, max?: number, vivant: () => boolean = () => true): Promise<Uint8Array> {
  if (f.file) return new Uint8Array(await (max !== undefined ? f.file.slice(0, max) : f.file).arrayBuffer());
  const url = urlOf(f);
  if (!url) throw new Error(TR('st.noUrl'));
  const taille = f.size ?? 0;
  if (max !== undefined || taille <= 2 * LECTURE_TRANCHE) {
    const r = await fetch(url, max !== undefined ? { headers: { Range: `bytes=0-${max - 1}` } } : {});
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    return new Uint8Array(await r.arrayBuffer());
  }
  let total = taille;
  let tampon = new Uint8Array(total);
  let lu = 0;
  for (;;) {
    if (!vivant()) throw new Error('abandon');
    const r = await fetch(url, { headers: { Range: `bytes=${lu}-${lu + LECTURE_TRANCHE - 1}` } });
    if (r.status === 416) break;
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    const morceau = new Uint8Array(await r.arrayBuffer());
    if (r.status !== 206) return morceau;
    const plage = /\/(\d+)\s*$/.exec(r.headers.get('Content-Range') ?? '');
    if (plage) total = Number(plage[1]);
    if (morceau.length === 0) break;
    if (lu + morceau.length > tampon.length) {
      const plus = new Uint8Array(Math.max(lu + morceau.length, total));
      plus.set(tampon.subarray(0, lu));
      tampon = plus;
    }
    tampon.set(morceau, lu);
    lu += morceau.length;
    if (lu >= total) break;
    await new Promise((ok) => setTimeout(ok, 0));
  }
  return lu < tampon.length ? tampon.slice(0, lu) : tampon;
}

let fid = 0;

/** A browser-mode record. */
function recNavigateur(nom: string, node: Noeud, file: File | null, via?: string, handle: unknown = null): Rec {
  const f: Rec = {
    id: `fb${++fid}`,
    name: nom,
    ext: extension(nom),
    size: file ? file.size : null,
    path: '',
    file,
    handle,
    node,
    sub: null,
    duration: null,
    info: null,
    channels: null,
  };
  if (via) f.via = via;
  SL.files.set(f.id, f);
  return f;
}

export function uniqueRootName(nom: string): string {
  const pris = new Set(SL.roots.map((r) => r.name));
  if (!pris.has(nom)) return nom;
  for (let k = 2; ; k++) if (!pris.has(`${nom} (${k})`)) return `${nom} (${k})`;
}

/** Sorts every node below with the collator and sets the file counts. */
export function countTree(n: Noeud): number {
  const parNom = (a: { name: string }, b: { name: string }) => NF.coll.compare(a.name, b.name);
  n.dirs.sort(parNom);
  n.files.sort(parNom);
  n.count = n.files.length + n.dirs.reduce((s, d) => s + countTree(d), 0);
  return n.count;
}

export interface Article {
  rel: string;
  file?: File;
  handle?: unknown;
}

/** New browser roots from relative paths; files without a folder go to the root `loose`. */
export function ingest(items: readonly Article[], opts: { loose?: string; via?: string } = {}): Noeud[] {
  const parPremier = new Map<string, Noeud>();
  for (const it of items) {
    const parts = it.rel.split('/').filter((p) => p !== '');
    const nom = parts.pop();
    if (!nom || !AUDIO_EXT.has(extension(nom))) continue;
    const premier = parts.shift() ?? opts.loose ?? TR('tree.added');
    let n = parPremier.get(premier);
    if (!n) {
      n = newNode(uniqueRootName(premier), null);
      parPremier.set(premier, n);
      SL.roots.push(n);
    }
    for (const p of parts) n = n.dirs.find((d) => d.name === p) ?? newNode(p, n);
    n.files.push(recNavigateur(nom, n, it.file ?? null, opts.via, it.handle ?? null));
  }
  const racines = [...parPremier.values()];
  for (const r of racines) {
    r.open = true;
    r.loaded = true;
    countTree(r);
  }
  return racines;
}

/** Drops a root and everything it holds from the state; nothing on disk is touched. */
export function removeRoot(r: Noeud, apres: (vide: Noeud | null) => void): void {
  if (SL.courant?.node && isInside(SL.courant.node, r)) SL.courant = null;
  const montre = SL.curNode !== null && isInside(SL.curNode, r);
  const ids: string[] = [];
  const garder = (n: Noeud) => {
    for (const f of n.files) ids.push(f.id);
    n.dirs.forEach(garder);
  };
  garder(r);
  oublierNoeud(r);
  SL.roots = SL.roots.filter((x) => x !== r);
  if (montre) SL.curNode = SL.roots[0] ? firstWithFiles(SL.roots[0]) : null;
  busBibliotheque.emettre('racineRetiree', r);
  apres(SL.curNode);
}

/** Drops a sub-folder that is gone from its parent and from the state, with what it holds (the loaded track excepted). */
export function oublierSousDossier(n: Noeud): void {
  const garde = SL.courant;
  if (n.parent) n.parent.dirs = n.parent.dirs.filter((d) => d !== n);
  const marcher = (m: Noeud) => {
    m.dirs.forEach(marcher);
  };
  marcher(n);
  oublierNoeud(n);
  if (garde) SL.files.set(garde.id, garde);
  if (SL.curNode && isInside(SL.curNode, n)) SL.curNode = n.parent;
}

/** The count status once roots were added. */
export function statutCharge(racines: readonly Noeud[], label: string): number {
  const n = racines.reduce((s, r) => s + r.count, 0);
  if (n === 0) status(TR('st.noAudio', { name: label }));
  else status(TR('st.loaded', { n }), true);
  return n;
}

export { NATIVE };

/** Display name of a folder node in the current language. */
export const nodeName = (node: Parameters<typeof nomNoeud>[0]): string => nomNoeud(node, TR);
