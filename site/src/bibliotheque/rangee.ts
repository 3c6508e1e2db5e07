// The reorderable list: a handle to drag each entry by, Alt + arrows, Home and
// End to move it by the keyboard, Delete and a cross to remove it, with the
// place announced to screen readers. The owner keeps the order; the
// component tells it what moved where.

import { cfg, el, reglerCfg, saveCfg, SG, status, TR } from '../cadre/index.ts';

export interface OptionsRangee {
  /** Display name of an entry. */
  nom: (cle: string) => string;
  /** Moves the entry to that place among the others (0-based). */
  deplacer: (cle: string, place: number) => void;
  retirer?: (cle: string) => void;
  /** The cross's tooltip, when the generic one says too little. */
  titreX?: (cle: string) => string;
  /** An entry that has no cross: Delete shows this text in the status bar and does nothing. */
  sansX?: (cle: string) => string | null;
  /** The handle goes at the end of the entry (rows that start with their own controls). */
  poiFin?: boolean;
}

let annonce: HTMLElement | null = null;

function annoncer(texte: string): void {
  annonce ??= document.body.appendChild(Object.assign(document.createElement('div'), { className: 'lecteur-ecran' }));
  annonce.setAttribute('aria-live', 'polite');
  annonce.textContent = '';
  window.setTimeout(() => {
    if (annonce) annonce.textContent = texte;
  }, 40);
}

const entrees = (boite: HTMLElement): HTMLElement[] => [...boite.querySelectorAll<HTMLElement>(':scope > [data-cle]')];

/** Decorates the entries of `boite` (children with `data-cle`); call again after each redraw. */
export function lkRangee(boite: HTMLElement, o: OptionsRangee): void {
  boite.classList.add('rangee');
  for (const e of entrees(boite)) {
    const cle = e.dataset['cle']!;
    if (e.querySelector(':scope > .lk-poignee')) continue;
    const p = document.createElement('span');
    p.className = 'lk-poignee act';
    p.title = TR('lk.poignee');
    p.setAttribute('aria-hidden', 'true');
    if (o.poiFin) e.append(p);
    else e.prepend(p);
    p.addEventListener('click', (ev) => ev.stopPropagation());
    p.addEventListener('pointerdown', (ev) => glisser(boite, e, ev, o));
    if (o.retirer && !o.sansX?.(cle)) {
      const x = document.createElement('button');
      x.type = 'button';
      x.className = 'lk-croix act';
      x.textContent = '×';
      x.title = o.titreX?.(cle) ?? TR('lk.retirer', { name: o.nom(cle) });
      x.setAttribute('aria-label', x.title);
      x.addEventListener('click', (ev) => {
        ev.stopPropagation();
        retirer(boite, cle, o);
      });
      e.append(x);
    }
    e.addEventListener('keydown', (ev) => clavier(boite, e, ev, o));
  }
}

function retirer(boite: HTMLElement, cle: string, o: OptionsRangee): void {
  const liste = entrees(boite);
  const i = liste.findIndex((x) => x.dataset['cle'] === cle);
  o.retirer?.(cle);
  const reste = entrees(boite);
  (reste[Math.min(i, reste.length - 1)] as HTMLElement | undefined)?.focus();
}

function place(boite: HTMLElement, cle: string, o: OptionsRangee): void {
  const liste = entrees(boite);
  const i = liste.findIndex((x) => x.dataset['cle'] === cle);
  const e = liste[i];
  if (e) {
    e.focus();
    e.classList.add('lk-flash');
    window.setTimeout(() => e.classList.remove('lk-flash'), 900);
  }
  annoncer(TR('lk.place', { name: o.nom(cle), i: i + 1, n: liste.length }));
}

function clavier(boite: HTMLElement, e: HTMLElement, ev: KeyboardEvent, o: OptionsRangee): void {
  const cle = e.dataset['cle']!;
  const liste = entrees(boite);
  const i = liste.indexOf(e);
  if (ev.key === 'Delete' && o.retirer && !ev.ctrlKey && !ev.altKey) {
    ev.preventDefault();
    ev.stopPropagation();
    const refus = o.sansX?.(cle);
    if (refus) status(refus, true);
    else retirer(boite, cle, o);
    return;
  }
  if (!ev.altKey) return;
  const vers =
    ev.key === 'ArrowUp' || ev.key === 'ArrowLeft'
      ? i - 1
      : ev.key === 'ArrowDown' || ev.key === 'ArrowRight'
        ? i + 1
        : ev.key === 'Home'
          ? 0
          : ev.key === 'End'
            ? liste.length - 1
            : null;
  if (vers === null) return;
  ev.preventDefault();
  ev.stopPropagation();
  const j = Math.max(0, Math.min(liste.length - 1, vers));
  if (j !== i) o.deplacer(cle, j);
  place(boite, cle, o);
}

function glisser(boite: HTMLElement, e: HTMLElement, ev: PointerEvent, o: OptionsRangee): void {
  if (ev.button !== 0 || SG.gest) return;
  ev.preventDefault();
  ev.stopPropagation();
  const cle = e.dataset['cle']!;
  const y0 = ev.clientY;
  let parti = false;
  let vers = -1;
  const ligne = document.createElement('div');
  ligne.className = 'lk-ligne';
  const bouge = (m: PointerEvent) => {
    if (!parti && Math.abs(m.clientY - y0) < 3) return;
    if (!parti) {
      parti = true;
      SG.gest = true;
      e.classList.add('lk-source');
      boite.append(ligne);
    }
    e.style.transform = `translateY(${m.clientY - y0}px)`;
    const autres = entrees(boite).filter((x) => x !== e);
    const b = boite.getBoundingClientRect();
    if (m.clientY < b.top - 48 || m.clientY > b.bottom + 48 || m.clientX < b.left - 48 || m.clientX > b.right + 48) {
      vers = -1;
      ligne.hidden = true;
      return;
    }
    vers = autres.filter((x) => {
      const r = x.getBoundingClientRect();
      return m.clientY > r.top + r.height / 2;
    }).length;
    const ref = autres[vers] ?? null;
    const r = (ref ?? autres.at(-1) ?? e).getBoundingClientRect();
    ligne.hidden = vers === entrees(boite).indexOf(e);
    ligne.style.top = `${(ref ? r.top : r.bottom) - b.top + boite.scrollTop - 1}px`;
  };
  const fin = (annule: boolean) => {
    removeEventListener('pointermove', bouge);
    removeEventListener('pointerup', lacher);
    removeEventListener('keydown', echap, true);
    e.style.transform = '';
    e.classList.remove('lk-source');
    ligne.remove();
    if (!parti) return;
    SG.gest = false;
    if (annule) status(TR('st.gestCancel'), true);
    else if (vers >= 0 && vers !== entrees(boite).indexOf(e)) {
      o.deplacer(cle, vers);
      place(boite, cle, o);
    }
  };
  const lacher = () => fin(false);
  const echap = (k: KeyboardEvent) => {
    if (k.key !== 'Escape') return;
    k.preventDefault();
    k.stopPropagation();
    fin(true);
  };
  addEventListener('pointermove', bouge);
  addEventListener('pointerup', lacher);
  addEventListener('keydown', echap, true);
}

/** The fold button of a section under the tree: flips the setting `cle` (unfolded unless false), saves it, then `apres`. */
export function boutonPlier(cle: 'cfOuvert' | 'ldcOuvert', titre: string, apres: (ouvert: boolean) => void): HTMLButtonElement {
  const ouvert = cfg[cle] !== false;
  const b = el('button', 'ib sm', ouvert ? '▾' : '▸');
  b.type = 'button';
  b.title = titre;
  b.setAttribute('aria-expanded', String(ouvert));
  b.addEventListener('click', () => {
    reglerCfg(cle, !ouvert);
    saveCfg();
    apres(!ouvert);
  });
  return b;
}
