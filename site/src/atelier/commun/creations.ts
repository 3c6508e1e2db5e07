// The user's creations in the Atelier: the list, the edited one and its
// selected layer, the undo histories, new / duplicate / delete with the undo
// of a deletion, the save after each change, share codes and import. The
// page gives the storage, the status line, the timers and the player.

import type { CleTexte, Traduire } from '../../cadre/commun/index.ts';
import {
  IMAGES_CONNUES,
  NOM_MAX,
  imageAcceptee,
  creationReparee,
  cvDef,
  cvUid,
  texteBorne,
  type Calque,
  type Creation,
  type Effets,
  type Fond,
  type Mods,
} from './creation.ts';
import { creerHistorique, histGo, histPush, peutAnnuler, peutRetablir, type Historique } from './historique.ts';
import { creaShare, imagesCreation, lireCode } from './partage.ts';

/** The page's side of the Atelier's creations. */
export interface Dependances {
  tr: Traduire;
  /** Writes the whole list under "ulma:creations"; false when the storage refuses it (full). */
  ecrire(liste: readonly Creation[]): boolean;
  /** A status message; with an action, the bubble offers its button. */
  dire(message: string, action?: { lab: string; titre: string; faire: () => void }): void;
  /** Runs `fn` after `ms` milliseconds; the function returned cancels it. */
  plusTard(fn: () => void, ms: number): () => void;
  /** The ids or names of the creations changed: the registry and the visualisation tiles follow. */
  registre?(entrees: readonly EntreeRegistre[]): void;
  /** The creations list is redrawn (thumbnails). */
  redessiner?(): void;
  /** The player: whether it shows a creation, its fallback visualisation, showing one again. */
  lecteur?: { montre(id: string): boolean; repli(): void; montrer(id: string): void };
}

/** A creation as the player's visualisation registry lists it. */
export interface EntreeRegistre {
  id: string;
  lab: string;
  custom: true;
}

/** A template: its label (in the interface language) and its body. */
export interface Modele {
  nom: string;
  bg?: Partial<Fond>;
  fx?: Partial<Effets>;
  layers?: readonly Calque[];
  fxMods?: Mods;
}

/** The last deleted creation, until it is brought back or another change forgets it. */
export interface Suppression {
  creation: Creation;
  index: number;
  hist: Historique | undefined;
  montre: boolean;
}

/** The record of the page's storage that holds the list ("ulma:creations", written through the frame's store). */
export const CLE_STOCKAGE = 'creations';

export const DELAI_SAUVEGARDE = 250;
export const DELAI_LISTE = 1500;
export const DELAI_ARME = 3500;

/** Re-encodes an imported image (a data URL) through a canvas; null when the page cannot draw it. */
export type Reencodeur = (url: string) => Promise<string | null>;

export type Atelier = ReturnType<typeof creerAtelier>;

export function entreesRegistre(liste: readonly Creation[], sansNom: string): EntreeRegistre[] {
  return liste.map((c) => ({ id: `u:${c.id}`, lab: c.name || sansNom, custom: true }));
}

/** `base` when no creation takes it, else `base` followed by a blank and the count of those named it or "{base} …", plus 1. */
export function nomLibre(base: string, noms: readonly string[]): string {
  const n = noms.filter((x) => x === base || x.startsWith(`${base} `)).length;
  return n ? texteBorne(`${base} ${n + 1}`, NOM_MAX, base) : base;
}

const avecNouveauxIds = (layers: readonly Calque[]): Calque[] => layers.map((l) => ({ ...(JSON.parse(JSON.stringify(l)) as Calque), id: `l${cvUid()}` }));

export function creerAtelier(d: Dependances, liste: Creation[]) {
  const sansNom = () => d.tr('cr.untitled');
  const accueil = { images: IMAGES_CONNUES };
  const ST = {
    crea: liste,
    cur: null as string | null,
    sel: 'bg',
    hist: new Map<string, Historique>(),
    qDel: null as Suppression | null,
    armee: null as { id: string; annuler: () => void } | null,
  };
  let sauvegarde: (() => void) | null = null;
  let dessin: (() => void) | null = null;
  let pleinDit = false;
  let signature = JSON.stringify(entreesRegistre(liste, sansNom()));

  const courante = (): Creation | null => ST.crea.find((c) => c.id === ST.cur) ?? null;
  const dire = (cle: CleTexte, v?: Record<string, unknown>) => d.dire(d.tr(cle, v));

  function historique(c: Creation): Historique {
    let h = ST.hist.get(c.id);
    if (!h) ST.hist.set(c.id, (h = creerHistorique()));
    return h;
  }

  function enregistrer(): boolean {
    sauvegarde?.();
    sauvegarde = null;
    const ok = d.ecrire(ST.crea);
    if (!ok && !pleinDit) dire('cr.st.full');
    pleinDit = !ok;
    return ok;
  }

  /** After every edit: the save, the list, the registry; with `hist`, the pending deletion is forgotten and an undo step pushed. */
  function changer(hist = true): void {
    sauvegarde?.();
    sauvegarde = d.plusTard(() => {
      sauvegarde = null;
      enregistrer();
    }, DELAI_SAUVEGARDE);
    dessin?.();
    dessin = d.plusTard(() => {
      dessin = null;
      d.redessiner?.();
    }, DELAI_LISTE);
    const s = JSON.stringify(entreesRegistre(ST.crea, sansNom()));
    if (s !== signature) {
      signature = s;
      d.registre?.(entreesRegistre(ST.crea, sansNom()));
    }
    if (!hist) return;
    ST.qDel = null;
    const c = courante();
    if (c) histPush(historique(c), JSON.stringify(c));
  }

  /** Makes a creation the edited one, its first layer selected. */
  function selectionner(id: string, sel?: string): void {
    const c = ST.crea.find((x) => x.id === id);
    if (!c) return;
    ST.cur = id;
    ST.sel = sel ?? c.layers[0]?.id ?? 'bg';
    const h = historique(c);
    if (h.l.length === 0) histPush(h, JSON.stringify(c));
  }

  function ajouter(c: Creation, index = ST.crea.length): void {
    ST.crea.splice(index, 0, c);
    selectionner(c.id);
    changer();
  }

  function aller(sens: -1 | 1): boolean {
    const c = courante();
    if (!c) return false;
    const texte = histGo(historique(c), sens);
    if (texte === null) return false;
    const net = creationReparee(JSON.parse(texte) as Record<string, unknown>, accueil, { sansNom: sansNom() }, { id: c.id });
    for (const k of Object.keys(c)) delete (c as unknown as Record<string, unknown>)[k];
    Object.assign(c, net);
    if (ST.sel !== 'bg' && !c.layers.some((l) => l.id === ST.sel)) ST.sel = 'bg';
    changer(false);
    dire(sens < 0 ? 'cr.st.undone' : 'cr.st.redone');
    return true;
  }

  function remettre(): boolean {
    const q = ST.qDel;
    if (!q) return false;
    ST.qDel = null;
    ST.crea.splice(Math.min(q.index, ST.crea.length), 0, q.creation);
    if (q.hist) ST.hist.set(q.creation.id, q.hist);
    selectionner(q.creation.id, 'bg');
    if (q.montre) d.lecteur?.montrer(`u:${q.creation.id}`);
    changer(false);
    dire('cr.st.back', { name: q.creation.name });
    return true;
  }

  function effacer(id: string): void {
    const index = ST.crea.findIndex((c) => c.id === id);
    if (index < 0) return;
    const [creation] = ST.crea.splice(index, 1) as [Creation];
    const montre = d.lecteur?.montre(`u:${id}`) ?? false;
    if (montre) d.lecteur?.repli();
    const hist = ST.hist.get(id);
    ST.hist.delete(id);
    const suivante = ST.crea[index] ?? ST.crea[ST.crea.length - 1];
    if (suivante) selectionner(suivante.id);
    else [ST.cur, ST.sel] = [null, 'bg'];
    changer(false);
    ST.qDel = { creation, index, hist, montre };
    d.dire(d.tr('cr.st.del', { name: creation.name }), { lab: d.tr('cr.undo'), titre: d.tr('cr.undo.t', { name: creation.name }), faire: remettre });
  }

  return {
    ST,
    courante,
    selectionner,
    changer,
    enregistrer,
    peutAnnuler: () => !!ST.qDel || peutAnnuler(ST.hist.get(ST.cur ?? '')),
    peutRetablir: () => peutRetablir(ST.hist.get(ST.cur ?? '')),
    /** Ctrl + Z: brings back the deleted creation while it can be, else one step back. */
    annuler: (): boolean => remettre() || aller(-1),
    retablir: (): boolean => aller(1),

    /** A new creation from a template, at the end, selected; `silencieux` when the Atelier opens empty. */
    nouvelle(m: Modele, silencieux = false): Creation {
      const corps = cvDef(m.bg, m.fx, avecNouveauxIds(m.layers ?? []));
      const brut: Record<string, unknown> = { ...corps, ...(m.fxMods ? { fxMods: m.fxMods } : {}) };
      const nom = nomLibre(
        m.nom,
        ST.crea.map((c) => c.name),
      );
      const c = creationReparee(brut, accueil, { sansNom: sansNom() }, { id: cvUid(), nom });
      ajouter(c);
      if (!silencieux) dire('cr.st.new', { name: c.name });
      return c;
    },

    dupliquer(id: string): Creation | null {
      const i = ST.crea.findIndex((c) => c.id === id);
      const source = ST.crea[i];
      if (!source) return null;
      const copie = JSON.parse(JSON.stringify(source)) as Creation;
      copie.id = cvUid();
      copie.name = texteBorne(d.tr('cr.copy', { name: source.name }), NOM_MAX, source.name);
      copie.layers = avecNouveauxIds(copie.layers);
      ajouter(copie, i + 1);
      dire('cr.st.dup');
      return copie;
    },

    /**
     * The trash button: the first click arms it for 3.5 s, the second deletes
     * (`direct`: the list's context menu deletes at once). The deleted creation
     * can be brought back until another change.
     */
    supprimer(id: string, direct = false): 'armee' | 'supprimee' | null {
      const c = ST.crea.find((x) => x.id === id);
      if (!c) return null;
      if (!direct && ST.armee?.id !== id) {
        ST.armee?.annuler();
        ST.armee = { id, annuler: d.plusTard(() => (ST.armee = null), DELAI_ARME) };
        dire('cr.st.arm', { name: c.name });
        return 'armee';
      }
      ST.armee?.annuler();
      ST.armee = null;
      effacer(id);
      return 'supprimee';
    },
    remettre,

    /** The share code of a creation and the status line of its copy. */
    partager(id: string): { code: string; message: string } | null {
      const c = ST.crea.find((x) => x.id === id);
      if (!c) return null;
      const code = creaShare(c);
      const taille = d.tr('fmt.kb', { n: Math.max(1, Math.round(code.length / 1024)) });
      return { code, message: d.tr('cr.st.copied', { name: c.name, size: taille }) };
    },

    /**
     * Imports a share code: on success the new creation is appended and
     * selected; otherwise nothing changes and the message is returned for the
     * import field. Each image goes through `reencoder` (dropped when it fails).
     */
    async importer(texte: string, reencoder: Reencodeur): Promise<{ ok: true; creation: Creation } | { ok: false; message: string }> {
      const lu = lireCode(texte, d.tr('cr.imported'), sansNom());
      if (!lu.ok) return { ok: false, message: d.tr('cr.imp.bad') };
      for (const place of imagesCreation(lu.creation)) {
        let v: string | null = null;
        try {
          v = await reencoder(place.lire());
        } catch {
          v = null;
        }
        place.ecrire(imageAcceptee(v, IMAGES_CONNUES));
      }
      ajouter(lu.creation);
      dire('cr.st.imported', { name: lu.creation.name });
      return { ok: true, creation: lu.creation };
    },
  };
}
