// What the file list holds: its shared state (the window, the place kept
// across redraws, the tag reads), its settings read, and the rows it shows
// in order (folder or recursive list, filter, sort, duration flags).

import { $, cfg, NF, type CleTexte } from '../../cadre/index.ts';
import { Hauteurs } from '../commun/fenetre.ts';
import { type Filtre, filtreAnalyse, filtrePasse, filtreVide, normTexte } from '../commun/filtre.ts';
import { type CleTag, TAG_COLS, trier } from '../commun/tri.ts';
import { loadDeep } from '../dossiers.ts';
import { type Fichier, type Noeud, SL } from '../etat.ts';
import { type Rec, rec } from '../modele.ts';

export const ENTETES: Record<string, CleTexte> = {
  name: 'list.col.name',
  note: 'list.col.note',
  titre: 'list.col.titre',
  artiste: 'list.col.artiste',
  album: 'list.col.album',
  bpm: 'list.col.bpm',
  ton: 'list.col.ton',
  duration: 'list.col.dur',
  ext: 'list.col.ext',
  size: 'list.col.size',
};

export const estTag = (k: string): k is CleTag => (TAG_COLS as readonly string[]).includes(k);

/** The long list's window. */
export const LV = { on: false, h: 28, H: null as Hauteurs | null, a: 0, b: 0, raf: 0, n: -1, zoom: 1, defile: 0 };

/** What the last redraw showed, to tell what changed. */
export const LS = { src: '', tri: '', filtre: '', avant: null as { id: string | null; y: number; sel: string | null } | null };

/** A scroll this recent (ms) counts as scrolling: background reads of tags wait. */
export const DEFILE_MS = 150;

/** Tag loading: the current run's token, the back end lacks the command, a run is going. */
export const TG = { tok: 0, sans: false, enCours: false };

export const cacheLignes = new Map<string, HTMLTableRowElement>();

export const wrap = () => $('#listWrap');

export const corps = () => $<HTMLTableSectionElement>('#rows');

export const table = () => $<HTMLTableElement>('#listTable');

export const colsOff = (): string[] => (Array.isArray(cfg['colsOff']) ? (cfg['colsOff'] as string[]) : []);

export const colW = (): Record<string, number> => {
  const w = cfg['colW'];
  return w && typeof w === 'object' ? (w as Record<string, number>) : {};
};

export const recursif = (): boolean => cfg.recursive === true;

export const zoomListe = (): number => Math.min(3, Math.max(0.5, typeof cfg['listZoom'] === 'number' ? (cfg['listZoom'] as number) : 1));

function sousArbre(n: Noeud, dans: Fichier[]): void {
  dans.push(...n.files);
  for (const d of n.dirs) sousArbre(d, dans);
}

let filtreCache: { texte: string; f: Filtre } = { texte: '', f: filtreAnalyse('') };

function hay(f: Rec): string {
  if (f.hay === undefined) {
    const parts = [f.name];
    if (f.sub) parts.push(f.sub);
    if (f.tags && cfg['filtreNoms'] !== true) parts.push(f.tags.cherche);
    f.hay = normTexte(parts.join(' '));
  }
  return f.hay;
}

/** Fills SL.view (shown records in order) and SL.lfTout (before the filter). */
export function computeView(): void {
  const n = SL.curNode;
  let src: Fichier[] = [];
  if (SL.vueCoeurs) src = SL.vueCoeurs();
  else if (n) {
    if (recursif() && n.native) {
      if (n.deep) src = n.deep;
      else {
        if (!n.deepLoading) void loadDeep(n);
        src = n.files;
      }
    } else if (recursif()) sousArbre(n, src);
    else src = n.files;
  }
  if (SL.qCorb.size > 0) src = src.filter((r) => !SL.qCorb.has(r.path));
  SL.lfTout = src;
  if (filtreCache.texte !== SL.filter) filtreCache = { texte: SL.filter, f: filtreAnalyse(SL.filter) };
  const f = filtreCache.f;
  const vus = filtreVide(f) ? src : src.filter((r) => filtrePasse(f, hay(rec(r))));
  const cmp = NF.coll.compare;
  SL.view = trier(vus, SL.sort, cmp);
  poserDurees();
}

/** The longest duration of the view and whether one is under 10 s (shown with hundredths). */
export function poserDurees(): void {
  let max = 0;
  let court = false;
  for (const r of SL.view) {
    if (r.duration === null) continue;
    if (r.duration > max) max = r.duration;
    if (r.duration < 10) court = true;
  }
  SL.durCs = court;
  SL.durMax = max;
}
