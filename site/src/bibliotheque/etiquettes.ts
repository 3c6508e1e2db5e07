// The tag columns of the list: tags read from the back end by lots, the rows
// on screen first, fewer while the list scrolls.

import { appel, cfg, NATIVE } from '../cadre/index.ts';
import { computeDurees } from './durees.ts';
import { type Fichier, SL } from './etat.ts';
import { colsMaj } from './liste/colonnes.ts';
import { lvOuTout } from './liste/fenetre.ts';
import { nf1, rafraichirLignes } from './liste/lignes.ts';
import { DEFILE_MS, estTag, LV, TG } from './liste/vue.ts';
import { type Rec, rec, type Tags } from './modele.ts';
import { busBibliotheque } from './evenements.ts';

interface Fiche {
  titre?: string;
  artiste?: string;
  album?: string;
  annee?: number;
  genre?: string;
  bpm?: number;
  tonalite?: string;
  commentaire?: string;
  description?: string;
  duree?: number;
  frequence?: number;
  canaux?: number;
  resolution?: number;
  erreur?: string;
}

const texteOuNul = (t: unknown): string | null => (typeof t === 'string' && t.trim() !== '' ? t.trim() : null);

export function tagsPoser(f: Rec, x: Fiche): void {
  const bpm = typeof x.bpm === 'number' && x.bpm > 0 ? Math.round(x.bpm * 10) / 10 : null;
  const t: Tags = {
    titre: texteOuNul(x.titre),
    artiste: texteOuNul(x.artiste),
    album: texteOuNul(x.album),
    bpm,
    ton: texteOuNul(x.tonalite),
    genre: texteOuNul(x.genre),
    annee: typeof x.annee === 'number' && x.annee !== 0 ? x.annee : null,
    commentaire: texteOuNul(x.commentaire),
    description: texteOuNul(x.description),
    cherche: '',
  };
  const valeurs = [t.titre, t.artiste, t.album, t.genre, t.ton, t.commentaire, t.description];
  if (bpm !== null) valeurs.push(String(bpm), nf1(bpm));
  t.cherche = valeurs.filter((v) => v !== null).join(' ');
  f.tags = [t.titre, t.artiste, t.album, t.bpm, t.ton, t.genre, t.annee, t.commentaire, t.description].every((v) => v === null) ? null : t;
  delete f.hay;
  if (f.duration === null && typeof x.duree === 'number' && x.duree > 0) f.duration = x.duree;
  if (!f.info && ((x.canaux ?? 0) > 0 || (x.frequence ?? 0) > 0)) f.info = { ch: x.canaux ?? 0, sr: x.frequence ?? 0, bits: x.resolution ?? 0 };
  if (f.channels === null && (x.canaux ?? 0) > 0) f.channels = x.canaux!;
}

/**
 * Fills the tag columns from the back end, 200 paths at a time, built rows
 * first; `redessiner` redraws the whole list when the tags change its order
 * or what the filter keeps.
 */
export async function tagsCharger(redessiner: () => void): Promise<void> {
  if (!NATIVE || TG.sans || TG.enCours) return;
  const tok = ++TG.tok;
  TG.enCours = true;
  // Records before the cursor are read or in the lot being read: each lot costs its own size,
  // not the list's (a lot arrives every few frames while a large folder is read).
  let source: Fichier[] | null = null;
  let curseur = 0;
  let dernierLot = 0;
  const aLire = (f: Fichier | undefined): f is Fichier => f !== undefined && f.path !== '' && !rec(f).tagsLus;
  try {
    for (;;) {
      const filtreTag = SL.filter.trim() !== '' && cfg['filtreNoms'] !== true;
      const vue = filtreTag ? SL.lfTout : SL.view;
      if (vue !== source) {
        source = vue;
        curseur = 0;
      }
      // While the list scrolls only the rows on screen are asked for, a lot every DEFILE_MS / 2 at
      // most: the rest waits for a pause.
      const defile = performance.now() - LV.defile < DEFILE_MS;
      const reste = defile ? dernierLot + DEFILE_MS / 2 - performance.now() : 0;
      if (reste > 0) {
        await new Promise((fin) => setTimeout(fin, reste));
        if (tok !== TG.tok) return;
        continue;
      }
      const lot: Fichier[] = [];
      const pris = new Set<string>();
      for (const id of SL.rowEls.keys()) {
        const f = SL.files.get(id);
        if (lot.length < 200 && aLire(f)) {
          lot.push(f);
          pris.add(id);
        }
      }
      while (!defile && lot.length < 200 && curseur < source.length) {
        const f = source[curseur++];
        if (aLire(f) && !pris.has(f.id)) lot.push(f);
      }
      if (lot.length === 0 && defile) {
        await new Promise((fin) => setTimeout(fin, DEFILE_MS / 2));
        if (tok !== TG.tok) return;
        continue;
      }
      if (lot.length === 0) return;
      dernierLot = performance.now();
      let fiches: unknown;
      try {
        fiches = await appel('metadonnees', { chemins: lot.map((f) => f.path) });
      } catch {
        TG.sans = true;
        return;
      }
      if (tok !== TG.tok) return;
      const liste = Array.isArray(fiches) ? (fiches as Fiche[]) : [];
      let tagues = false;
      let durees = false;
      lot.forEach((f, i) => {
        const r = rec(f);
        r.tagsLus = true;
        const x = liste[i];
        if (x && typeof x === 'object' && !x.erreur) {
          const d = r.duration;
          tagsPoser(r, x);
          if (r.tags) tagues = true;
          if (d !== r.duration) durees = true;
        }
      });
      busBibliotheque.emettre('etiquettesLues', lot);
      const k = SL.sort.key;
      const recompte = (estTag(k) && tagues) || (k === 'duration' && durees) || (filtreTag && tagues);
      if (recompte) {
        TG.enCours = false;
        redessiner();
        return;
      }
      computeDurees();
      if (colsMaj()) lvOuTout();
      else rafraichirLignes(lot.map((f) => f.id));
    }
  } finally {
    if (tok === TG.tok) TG.enCours = false;
  }
}
