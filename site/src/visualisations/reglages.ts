// The settings section "Visualisation": the visualisations in the user's
// order (choose one; reorder, remove, bring back, "Ordre d’origine", all
// undoable through the layout history), the level meter switch and the
// colours of the visualisation on screen.

import { busCadre, cfg, declarerSection, el, LKEYS, lSnap, reglerCfg, saveCfg, status, TR, undoOffer } from '../cadre/index.ts';
import { lkRangee } from '../bibliotheque/index.ts';
import { deplacerVk, formeVk } from './commun/index.ts';
import { iconeViz, MONTER_MENU } from './bouton.ts';
import { groupeCouleurs } from './palette.ts';
import { nomViz, setMeter, setViz, surChangement, VK } from './registre.ts';
import { REGISTRE } from './vues/liste.ts';

const R = { liste: null as HTMLElement | null, meter: null as HTMLInputElement | null, tray: false, trayMenu: false };

/** Stores an order and a set of removed ones through the layout history; the shown one gives way when it was removed. */
function ecrireVk(ordre: readonly string[], retirees: ReadonlySet<string>, message: string, focus: string | null): void {
  const avant = lSnap();
  const f = formeVk(ordre, retirees, [...REGISTRE.ids]);
  reglerCfg('vizOrdre', f.vizOrdre);
  reglerCfg('vizRetirees', f.vizRetirees);
  saveCfg();
  status(message, true);
  undoOffer(avant);
  ceder();
  rendre();
  if (focus) R.liste?.querySelector<HTMLElement>(`[data-cle="${CSS.escape(focus)}"]`)?.focus();
}

/** A removed visualisation that is shown gives way to the next of the cycle. */
function ceder(): void {
  if (!VK.retirees().has(cfg.viz)) return;
  const id = VK.suivante(VK.cycle(), 1);
  if (id && id !== cfg.viz) setViz(id, true);
}

function retirer(id: string): void {
  const r = VK.retirees();
  if (r.has(id)) return;
  if (VK.visibles().filter((x) => x !== id).length === 0) {
    status(TR('vk.min'), true);
    return;
  }
  r.add(id);
  ecrireVk(VK.ordre(), r, TR('vk.st.retiree', { name: nomViz(id) }), null);
}

function remettre(id: string): void {
  const r = VK.retirees();
  if (!r.delete(id)) return;
  if (r.size === 0) R.tray = false;
  // Back at the end of the visible ones.
  const ordre = deplacerVk(VK.ordre(), r, id, VK.visibles().length);
  ecrireVk(ordre, r, TR('vk.st.ajoutee', { name: nomViz(id) }), R.tray ? null : id);
  if (R.tray) R.liste?.parentElement?.querySelector<HTMLElement>('.vk-retirees button')?.focus();
}

function rendre(): void {
  const liste = R.liste;
  if (!liste) return;
  const garde = liste.parentElement?.contains(document.activeElement) ? (document.activeElement as HTMLElement) : null;
  const cleGarde = garde?.closest<HTMLElement>('[data-cle]')?.dataset['cle'] ?? garde?.dataset['vk'] ?? null;
  liste.replaceChildren();
  for (const id of VK.visibles()) {
    const ligne = el('div', 'vk-ligne');
    ligne.dataset['cle'] = id;
    ligne.tabIndex = 0;
    const b = el('button', 'viz-tuile vk-tuile');
    b.type = 'button';
    b.dataset['id'] = id;
    b.setAttribute('aria-pressed', String(id === cfg.viz));
    b.title = nomViz(id);
    const ico = el('span', 'viz-ico');
    ico.innerHTML = iconeViz(id);
    b.append(ico, el('span', 'viz-nom', nomViz(id)));
    b.addEventListener('click', () => setViz(id));
    ligne.append(b);
    liste.append(ligne);
  }
  lkRangee(liste, {
    nom: nomViz,
    deplacer: (id, place) => ecrireVk(deplacerVk(VK.ordre(), VK.retirees(), id, place), VK.retirees(), TR('vk.st.deplacee', { name: nomViz(id) }), id),
    retirer,
  });
  const boite = liste.parentElement!;
  for (const x of boite.querySelectorAll(':scope > .vk-pied, :scope > .vk-retirees')) x.remove();
  boite.append(
    ...commandesOrdre(R.tray, {
      plus: () => {
        R.tray = !R.tray;
        rendre();
      },
      origine: () => {
        R.tray = false;
        ecrireVk([...REGISTRE.ids], new Set(), TR('lk.st.origine'), null);
      },
      remettre,
    }),
  );
  if (cleGarde)
    (
      boite.querySelector<HTMLElement>(`[data-cle="${CSS.escape(cleGarde)}"]`) ?? boite.querySelector<HTMLElement>(`[data-vk="${CSS.escape(cleGarde)}"]`)
    )?.focus();
}

/** "+ Ajouter (n)" and "Ordre d’origine" when they apply, then the open tray of removed ones ("Remettre {name}"). */
function commandesOrdre(ouvert: boolean, f: { plus: () => void; origine: () => void; remettre: (id: string) => void }): HTMLElement[] {
  const retirees = VK.retirees();
  const r: HTMLElement[] = [];
  const pied = el('div', 'vk-pied');
  const bouton = (texte: string, vk: string, titre: string, agir: () => void): HTMLButtonElement => {
    const b = el('button', 'btn sm', texte);
    b.type = 'button';
    b.dataset['vk'] = vk;
    if (titre) b.title = titre;
    b.addEventListener('click', agir);
    return b;
  };
  if (retirees.size > 0) {
    const plus = bouton(`+ ${TR('lk.ajouter')} (${retirees.size})`, 'plus', TR('vk.ajouter.t'), f.plus);
    plus.setAttribute('aria-expanded', String(ouvert));
    pied.append(plus);
  }
  if (cfg['vizOrdre'] != null || retirees.size > 0) pied.append(bouton(TR('lk.origine'), 'origine', TR('vk.origine.t'), f.origine));
  if (pied.childElementCount) r.push(pied);
  if (ouvert && retirees.size > 0) {
    const tray = el('div', 'vk-retirees');
    tray.setAttribute('role', 'group');
    tray.setAttribute('aria-label', TR('vk.retirees'));
    tray.append(el('div', 'lab', TR('vk.retirees')));
    for (const id of VK.ordre().filter((x) => retirees.has(x)))
      tray.append(bouton(TR('lk.remettre', { name: nomViz(id) }), `r:${id}`, '', () => f.remettre(id)));
    r.push(tray);
  }
  return r;
}

/**
 * The menu's ordering controls: Alt + arrows, Alt + Home or End move the focused tile among
 * the visible ones, Delete removes it; "+ Ajouter" opens the tray of removed ones below the
 * grid; "Ordre d’origine" when the order or the removals differ from the registry's.
 */
function monterMenu(grille: HTMLElement, rouvrir: (cible: string | null) => void): void {
  const visibles = VK.visibles();
  grille.addEventListener('keydown', (e) => {
    const t = (e.target as HTMLElement).closest<HTMLElement>('.viz-tuile');
    const id = t?.dataset['id'];
    if (!id) return;
    const i = visibles.indexOf(id);
    if (e.key === 'Delete' && !e.altKey && !e.ctrlKey) {
      e.preventDefault();
      e.stopPropagation();
      retirer(id);
      rouvrir(visibles[i + 1] ?? visibles[i - 1] ?? null);
      return;
    }
    if (!e.altKey) return;
    const vers =
      e.key === 'ArrowLeft' || e.key === 'ArrowUp'
        ? i - 1
        : e.key === 'ArrowRight' || e.key === 'ArrowDown'
          ? i + 1
          : e.key === 'Home'
            ? 0
            : e.key === 'End'
              ? visibles.length - 1
              : null;
    if (vers === null) return;
    e.preventDefault();
    e.stopPropagation();
    const j = Math.max(0, Math.min(visibles.length - 1, vers));
    if (j !== i) ecrireVk(deplacerVk(VK.ordre(), VK.retirees(), id, j), VK.retirees(), TR('vk.st.deplacee', { name: nomViz(id) }), null);
    rouvrir(id);
  });
  grille.after(
    ...commandesOrdre(R.trayMenu, {
      plus: () => {
        R.trayMenu = !R.trayMenu;
        rouvrir('plus');
      },
      origine: () => {
        R.trayMenu = false;
        ecrireVk([...REGISTRE.ids], new Set(), TR('lk.st.origine'), null);
        rouvrir(null);
      },
      remettre: (id) => {
        remettre(id);
        if (VK.retirees().size === 0) R.trayMenu = false;
        rouvrir(VK.retirees().size ? 'plus' : id);
      },
    }),
  );
}

function pressions(): void {
  for (const b of R.liste?.querySelectorAll<HTMLElement>('.vk-tuile') ?? []) b.setAttribute('aria-pressed', String(b.dataset['id'] === cfg.viz));
  if (R.meter) R.meter.checked = cfg.meter;
}

export function installerReglagesViz(): void {
  for (const k of ['vizOrdre', 'vizRetirees'] as const) if (!LKEYS.includes(k)) LKEYS.push(k);
  const boite = el('div', 'grp vk-boite');
  const liste = el('div', 'vk-liste');
  liste.id = 'vizSeg';
  liste.setAttribute('role', 'group');
  liste.setAttribute('aria-label', TR('set.viz'));
  boite.append(liste);
  R.liste = liste;
  const ligne = el('label', 'chk');
  const chk = el('input');
  chk.type = 'checkbox';
  chk.id = 'meterChk';
  chk.checked = cfg.meter;
  chk.addEventListener('change', () => setMeter(chk.checked));
  R.meter = chk;
  const txt = el('span', '', TR('viz.menu.meter'));
  txt.dataset['i18n'] = 'viz.menu.meter';
  ligne.append(chk, txt);
  declarerSection('viz', 'set.viz', boite, ligne, groupeCouleurs());
  rendre();
  MONTER_MENU.f = monterMenu;
  surChangement(pressions);
  busCadre.sur('langue', rendre);
  busCadre.sur('reglage', ({ cle }) => {
    if (cle === 'meter') pressions();
  });
  busCadre.sur('reglagesRemis', (cles) => {
    if (!cles.has('vizOrdre') && !cles.has('vizRetirees')) return;
    ceder();
    rendre();
  });
}
