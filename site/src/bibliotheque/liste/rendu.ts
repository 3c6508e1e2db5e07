// Redrawing the list: the rows of what is shown (all of them, or the window
// of a long list), the empty states, and where the user's place goes after a
// change of folder, sort or filter.

import { normPath } from '../../cadre/commun/index.ts';
import { $, el, NATIVE, TR } from '../../cadre/index.ts';
import { estVirtuelle } from '../commun/fenetre.ts';
import { probeDurations } from '../durees.ts';
import { type Noeud, SL } from '../etat.ts';
import { tagsCharger } from '../etiquettes.ts';
import { busBibliotheque } from '../evenements.ts';
import { nav, nodeName, rec } from '../modele.ts';
import { colsMaj, etatsEntete } from './colonnes.ts';
import { lsEcran, lsPoser, lvWindow } from './fenetre.ts';
import { obtenirLigne, updateRowStates } from './lignes.ts';
import { computeView, corps, LS, LV, recursif, wrap } from './vue.ts';

function boutonVide(texte: string, action: () => void): HTMLButtonElement {
  const b = el('button', 'btn', texte);
  b.type = 'button';
  b.addEventListener('click', action);
  return b;
}

function boutonsRacines(sauf: Noeud | null): HTMLButtonElement[] {
  return SL.roots
    .filter((r) => r !== sauf && (r.kind === 'fav' || (r.native && r.kind !== 'drive' && !r.name.startsWith('Disque '))))
    .slice(0, 6)
    .map((r) => boutonVide(nodeName(r), () => busBibliotheque.emettre('ouvrir', r)));
}

function vide(titre: string, texte: string, boutons: HTMLElement[] = []): HTMLElement {
  const d = el('div', 'vide-corps');
  d.append(el('strong', '', titre));
  if (texte) d.append(el('p', '', texte));
  if (boutons.length) {
    const b = el('div', 'vide-actions');
    b.append(...boutons);
    d.append(b);
  }
  return d;
}

function messageVide(): HTMLElement | null {
  if (SL.view.length > 0) return null;
  if (SL.vueCoeurs) return vide(TR('nt.vue.vide'), TR('nt.vue.vide.t'));
  const n = SL.curNode;
  if (!n) {
    if (!NATIVE) return vide(TR('list.empty.nofolder'), TR('list.empty.nofolder.t'));
    if (!SL.racinesLues) return null;
    if (SL.roots.length === 0)
      return vide(TR('v.noRoots'), TR('list.empty.noroots.t'), [
        boutonVide(TR('top.openDir'), () => $('#openDir')?.click()),
        boutonVide(TR('w.retry'), () => busBibliotheque.emettre('reessayer')),
      ]);
    const b = boutonsRacines(null);
    return vide(TR('list.empty.choose'), TR(b.length ? 'list.empty.choose.t' : 'list.empty.choose.t2'), b);
  }
  if (nav(n).locked) return vide(TR('list.empty.locked'), TR('list.empty.locked.t'));
  if (n.error) return vide(TR('list.empty.unread'), TR('list.empty.err.t'));
  if (n.native && !n.loaded) return null;
  if (SL.lfTout.length > 0) return vide(TR('list.empty.filter'), TR('list.empty.filter.t'));
  const nom = nodeName(n);
  if (recursif() && n.native && n.deepLoading) return vide(TR('list.empty.searching', { nom }), '');
  if (recursif()) return vide(TR('list.empty.deep', { nom }), TR('list.empty.other'), boutonsRacines(SL.roots.find((r) => r === n) ?? null));
  if (n.dirs.length > 0)
    return vide(TR('list.empty.direct', { nom }), TR('list.empty.direct.t', { n: n.dirs.length }), [
      boutonVide(TR('list.empty.showSub'), () => {
        const c = $<HTMLInputElement>('#recursive');
        if (c && !c.checked) c.click();
      }),
    ]);
  return vide(TR('list.empty.nofiles', { nom }), TR('list.empty.other'), boutonsRacines(n));
}

const cleSource = (n: Noeud | null): string => (SL.vueCoeurs ? 'coeurs' : n ? (n.native ? normPath(n.path) : `id|${n.id}`) + (recursif() ? '|r' : '') : '');

/** Recomputes the view and redraws the list, keeping the user's place. */
export function refreshList(): void {
  const avantEcran = lsEcran();
  const scrollAvant = wrap()?.scrollTop ?? 0;
  for (const r of SL.lfTout) delete rec(r).hay;
  computeView();
  const src = cleSource(SL.curNode);
  const tri = `${SL.sort.key}|${SL.sort.dir}`;
  const filtre = SL.filter.trim();
  const nouvelleSource = src !== LS.src;
  const nouveauTri = !nouvelleSource && tri !== LS.tri;
  const nouveauFiltre = !nouvelleSource && !nouveauTri && filtre !== LS.filtre;
  if (nouveauFiltre && LS.filtre === '' && filtre !== '') LS.avant = { id: avantEcran[0]?.id ?? null, y: avantEcran[0]?.y ?? 0, sel: SL.selId };
  if (nouvelleSource) LS.avant = null;
  LS.src = src;
  LS.tri = tri;
  LS.filtre = filtre;
  // Records no longer shown leave the selection.
  const montres = new Set(SL.view.map((f) => f.id));
  for (const id of SL.multi) if (!montres.has(id)) SL.multi.delete(id);

  colsMaj();
  const w = wrap();
  if (nouvelleSource && w) w.scrollTop = 0;
  LV.on = estVirtuelle(SL.view.length);
  const c = corps();
  if (LV.on) {
    LV.n = -1;
    lvWindow(true);
  } else if (c) {
    LV.H = null;
    SL.rowEls.clear();
    const rangs = SL.view.map((f) => {
      const tr = obtenirLigne(f);
      SL.rowEls.set(f.id, tr);
      return tr;
    });
    c.replaceChildren(...rangs);
  }
  const message = messageVide();
  const boite = $('#listEmpty');
  if (boite) {
    boite.replaceChildren(...(message ? [message] : []));
    boite.hidden = message === null;
  }
  etatsEntete();
  updateRowStates();
  if (SL.curNode) busBibliotheque.emettre('dossierMontre', SL.curNode);
  void tagsCharger(refreshList);
  probeDurations();
  if (!nouvelleSource) placer(nouveauTri, nouveauFiltre, filtre, avantEcran, scrollAvant);
}

function placer(nouveauTri: boolean, nouveauFiltre: boolean, filtre: string, avant: { id: string; y: number }[], scroll: number): void {
  const w = wrap();
  if (!w) return;
  const haut = () => {
    w.scrollTop = 0;
    if (LV.on) lvWindow(false);
  };
  if (nouveauFiltre) {
    if (filtre !== '') return haut();
    const a = LS.avant;
    LS.avant = null;
    if (a && SL.selId && SL.selId !== a.sel && lsPoser(SL.selId, null)) return;
    if (a?.id && lsPoser(a.id, a.y)) return;
    return haut();
  }
  if (nouveauTri) {
    const cible = SL.selId ?? SL.courant?.id ?? null;
    const vu = avant.find((r) => r.id === cible);
    if (cible && vu && lsPoser(cible, vu.y)) return;
    return haut();
  }
  const listes = new Set(SL.view.map((f) => f.id));
  const garde = avant.find((r) => listes.has(r.id));
  if (garde && lsPoser(garde.id, garde.y)) return;
  w.scrollTop = scroll;
  if (LV.on) lvWindow(false);
}
