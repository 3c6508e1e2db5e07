// The "Liste" section of the settings: played files greyed, the duration and channel
// marks, the rating column and the tag columns of the list, with the reset of the
// columns' order and widths.

import { busCadre, cfg, declarerSection, el, reglerCfg, saveCfg, TR, type CleTexte } from '../../cadre/index.ts';
import { TAG_COLS } from '../commun/tri.ts';
import { busBibliotheque } from '../evenements.ts';
import { colsMaj, largeurs } from './colonnes.ts';
import { lvOuTout } from './fenetre.ts';
import { redessinerLignes, updateRowStates } from './lignes.ts';
import { colsOff, ENTETES } from './vue.ts';

/**
 * A switch of the section: a checkbox with its label (and tooltip), kept with the setting.
 * `suivre` false: the label's text is refreshed by the caller (a column's name may read the
 * same in several languages, which the document's marked texts must not).
 */
function interrupteur(
  id: string,
  cle: CleTexte,
  titre: CleTexte | null,
  lire: () => boolean,
  regler: (on: boolean) => void,
  suivre = true,
): { l: HTMLLabelElement; maj: () => void; t: HTMLElement } {
  const l = el('label', 'chk');
  const c = el('input');
  c.type = 'checkbox';
  c.id = id;
  c.checked = lire();
  c.addEventListener('change', () => {
    regler(c.checked);
    c.blur();
  });
  const t = el('span', '', TR(cle));
  if (suivre) t.dataset['i18n'] = cle;
  if (titre) {
    l.title = TR(titre);
    l.dataset['i18nTitle'] = titre;
  }
  l.append(c, ' ', t);
  return { l, maj: () => (c.checked = lire()), t };
}

/** One switch a line. */
function seul(l: HTMLElement): HTMLElement {
  const d = el('div', 'li-reg');
  d.append(l);
  return d;
}

const montree = (k: string): boolean => !colsOff().includes(k);

function montrerColonne(k: string, on: boolean): void {
  const o = colsOff().filter((x) => x !== k);
  reglerCfg('colsOff', on ? o : [...o, k]);
  saveCfg();
  colsMaj();
  lvOuTout();
}

export function installerReglagesListe(): void {
  const gris = interrupteur(
    'greyPlayed',
    'set.greyPlayed',
    'set.greyPlayed.t',
    () => cfg['greyPlayed'] !== false,
    (on) => {
      reglerCfg('greyPlayed', on);
      saveCfg();
      updateRowStates();
    },
  );
  const marques = interrupteur(
    'listMarks',
    'set.listMarks',
    'set.listMarks.t',
    () => cfg['listMarks'] !== false,
    (on) => {
      reglerCfg('listMarks', on);
      saveCfg();
      redessinerLignes();
    },
  );
  const majs = [gris.maj, marques.maj];
  const contenu: Node[] = [seul(gris.l), seul(marques.l)];
  // The rating column, when the hearts and ratings are there to draw it.
  if (busBibliotheque.ecoute('celluleNote')) {
    const note = interrupteur(
      'colNote',
      'list.col.noteMenu',
      null,
      () => montree('note'),
      (on) => montrerColonne('note', on),
    );
    majs.push(note.maj);
    contenu.push(seul(note.l));
  }
  const colonnes = el('div', 'grp');
  colonnes.id = 'colsGrp';
  const titre = el('div', 'lab', TR('list.cols.tags'));
  titre.dataset['i18n'] = 'list.cols.tags';
  const cases = el('div', 'li-reg-cols');
  colonnes.append(titre, cases);
  const noms: [HTMLElement, CleTexte][] = [];
  for (const k of TAG_COLS) {
    const c = interrupteur(
      `col-${k}`,
      ENTETES[k]!,
      null,
      () => montree(k),
      (on) => montrerColonne(k, on),
      false,
    );
    majs.push(c.maj);
    noms.push([c.t, ENTETES[k]!]);
    cases.append(c.l);
  }
  busCadre.sur('langue', () => noms.forEach(([t, cle]) => (t.textContent = TR(cle))));
  const raz = el('button', 'btn sm', TR('list.cols.reset'));
  raz.type = 'button';
  raz.id = 'colsReset';
  raz.dataset['i18n'] = 'list.cols.reset';
  raz.addEventListener('click', () => {
    reglerCfg('colOrder', null);
    reglerCfg('colW', {});
    saveCfg();
    colsMaj();
    largeurs();
    lvOuTout();
  });
  colonnes.append(seul(raz));
  contenu.push(colonnes);
  declarerSection('liste', 'set.h.list', ...contenu);
  // The header's menu changes the same settings: the boxes follow when the panel opens.
  busCadre.sur('reglagesOuverts', () => majs.forEach((m) => m()));
}
