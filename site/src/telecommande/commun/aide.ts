// The help bar and the shortcuts panel without the document: the hints cut into whole
// pieces, the rows of every shortcut, their key-specification grammar, and which rows
// a pressed key lights. Tested as tables.

import type { CleTexte } from '../../cadre/commun/index.ts';

/** The hints text cut at " · ": each piece after the first carries the separator before it. */
export function piecesAide(texte: string): string[] {
  return texte
    .split(' · ')
    .map((p, i) => (i === 0 ? p : ` · ${p}`))
    .filter((p) => p.trim() !== '' && p !== ' · ');
}

/** How many leading pieces fit entirely in `dispo` (pixels); the others are hidden from the end. */
export function combienTiennent(largeurs: readonly number[], dispo: number): number {
  let somme = 0;
  for (let i = 0; i < largeurs.length; i++) {
    somme += largeurs[i]!;
    if (somme > dispo + 0.5) return i;
  }
  return largeurs.length;
}

/** The groups of rows of the shortcuts panel: key specification and label text key. */
export const LI_RACC: readonly { groupe: string; lignes: readonly (readonly [touches: string, cle: CleTexte])[] }[] = [
  {
    groupe: 'lecture',
    lignes: [
      ['espace', 'li.r.lecture'],
      ['entree', 'li.r.jouerChoisi'],
      ['←→', 'li.r.saut5'],
      ['maj+←→', 'li.r.saut1'],
      ['debut', 'li.r.debut'],
      ['0 1 2 … 9', 'li.r.pct'],
      ['alt+↑↓ / molette', 'li.r.volume'],
      ['alt+molette', 'li.r.saut2'],
      ['M', 'li.r.muet'],
      ['L', 'li.r.boucle'],
      ['S', 'li.r.aleatoire'],
      ['E', 'li.r.enchainer'],
      ['P', 'li.r.garder'],
      ['[ ]', 'li.r.demiton'],
      ['{ }', 'li.r.cents'],
      ['\\', 'li.r.vitesse'],
      ['maj+R', 'li.r.enregistrer'],
      ['alt+espace', 'li.r.hasard'],
      ['ctrl+W', 'li.r.fermer'],
      ['molette', 'li.r.temps'],
    ],
  },
  {
    groupe: 'liste',
    lignes: [
      ['↑↓', 'li.r.morceau'],
      ['ctrl+↑↓', 'li.r.deplacerMarque'],
      ['maj+↑↓', 'li.r.etendre'],
      ['ctrl+A', 'li.r.tout'],
      ['maj+clic', 'li.r.plage'],
      ['ctrl+clic', 'li.r.ajouter'],
      ['ctrl+F / F3', 'li.r.filtre'],
      ['F2', 'li.r.renommer'],
      ['ctrl+C X V', 'li.r.copier'],
      ['suppr', 'li.r.corbeille'],
      ['clicDroit', 'li.r.menu'],
      ['glisser', 'li.r.glisserSortir'],
      ['ctrl+molette / ctrl+plus − 0', 'li.r.taille'],
      ['ctrl+D', 'li.r.coeur'],
      ['ctrl+1 2 3 4 5', 'li.r.note'],
      ['clic / ctrl+clic', 'li.r.tri'],
      ['alt+M', 'li.r.filtreNoms'],
      ['ctrl+debut / ctrl+fin', 'li.r.filtreBouts'],
      ['ctrl+entree / ctrl+maj+entree', 'li.r.file'],
      ['ctrl+maj+C', 'li.r.chemins'],
      ['alt+*', 'li.r.colonnes'],
      ['alt+plus / alt+−', 'li.r.hauteur'],
      ['ctrl+maj+molette / alt+maj+molette', 'li.r.largeur'],
    ],
  },
  {
    groupe: 'dossiers',
    lignes: [
      ['alt+←→', 'li.r.historique'],
      ['F5 / ctrl+F5', 'li.r.actualiser'],
      ['retour', 'li.r.parent'],
      ['ctrl+V', 'li.r.collerDossier'],
      ['*', 'li.r.deplier'],
      ['alt+clic', 'li.r.cible'],
      ['ctrl+maj+molette', 'li.r.arbre'],
    ],
  },
  {
    groupe: 'onde',
    lignes: [
      ['clic', 'li.r.aller'],
      ['glisser', 'li.r.ab'],
      ['echap / clicDroit', 'li.r.effacerSel'],
      ['R', 'li.r.repere'],
      ['ctrl+←→', 'li.r.reperes'],
      ['suppr', 'li.r.supprRepere'],
      ['ctrl+molette', 'li.r.zoom'],
      ['ctrl+maj+molette / clicMilieu+glisser', 'li.r.defiler'],
      ['dblclicRegle', 'li.r.dezoom'],
      ['maj+molette', 'li.r.hauteurOnde'],
      ['clicMilieu', 'li.r.vue'],
      ['ctrl+maj+D / ctrl+maj+F', 'li.r.extraire'],
      ['ctrl+alt+A', 'li.r.rogner'],
      ['ctrl+alt+molette', 'li.r.gain'],
    ],
  },
  {
    groupe: 'tranches',
    lignes: [
      ['alt+clic', 'li.r.tranche'],
      ['lettre', 'li.r.jouerTranche'],
      ['maj+lettre', 'li.r.boucleTranche'],
      ['suppr / clicDroit', 'li.r.supprTranche'],
    ],
  },
  {
    groupe: 'ecoute',
    lignes: [
      ['O', 'li.r.mode'],
      ['maj+O', 'li.r.modePrec'],
      ['D', 'li.r.att'],
      ['N', 'li.r.norm'],
    ],
  },
  {
    groupe: 'fenetre',
    lignes: [
      ['V / maj+V', 'li.r.viz'],
      ['clicDroit / alt+clicDroit', 'li.r.vizClic'],
      ['clic', 'li.r.clip'],
      ['F / F11', 'li.r.scene'],
      ['maj+F', 'li.r.sceneFen'],
      ['echap', 'li.r.quitterScene'],
      ['ctrl+I', 'li.r.meta'],
      ['ctrl+Z / ctrl+Y', 'li.r.annuler'],
      ['alt+↑↓←→', 'li.r.panneau'],
      ['suppr', 'li.r.masquerPanneau'],
      ['F1', 'li.r.aide'],
      ['ctrl+P', 'li.r.reglages'],
      ['ctrl+F1 / ctrl+maj+F1', 'li.r.version'],
      ['F8', 'li.r.signaler'],
    ],
  },
  {
    groupe: 'creer',
    lignes: [
      ['ctrl+Z / ctrl+Y', 'li.r.annulerAt'],
      ['ctrl+C / ctrl+V', 'li.r.copierCalque'],
      ['ctrl+D', 'li.r.dupliquer'],
      ['suppr', 'li.r.supprCalque'],
      ['H', 'li.r.masquerCalque'],
      ['molette', 'li.r.champ'],
    ],
  },
];

/** The four columns of the panel; a group placed in none goes to the last. */
export const LI_COLONNES: readonly (readonly string[])[] = [['lecture', 'dossiers'], ['liste'], ['onde', 'tranches', 'ecoute'], ['fenetre', 'creer']];

export function colonnesDe(groupes: readonly string[]): string[][] {
  const places = new Set(LI_COLONNES.flat());
  const r = LI_COLONNES.map((c) => c.filter((g) => groupes.includes(g)));
  r[r.length - 1]!.push(...groupes.filter((g) => !places.has(g)));
  return r;
}

/** The panel's zoom steps. */
export const LI_ZOOMS = [0.75, 0.85, 1, 1.15, 1.3, 1.5, 1.75, 2] as const;

/** The step after (1) or before (-1) `z`, held at the ends; an unknown value starts from 1. */
export function zoomSuivant(z: number, sens: 1 | -1): number {
  let i = LI_ZOOMS.findIndex((x) => Math.abs(x - z) < 1e-6);
  if (i < 0) i = LI_ZOOMS.indexOf(1);
  return LI_ZOOMS[Math.min(LI_ZOOMS.length - 1, Math.max(0, i + sens))]!;
}

export type Modificateur = 'ctrl' | 'maj' | 'alt';
const MODS: readonly string[] = ['ctrl', 'maj', 'alt'];
/** Words of the grammar shown translated ("li.k." + the word). */
export const LI_MOTS: ReadonlySet<string> = new Set([
  'ctrl',
  'maj',
  'alt',
  'espace',
  'entree',
  'echap',
  'suppr',
  'debut',
  'fin',
  'retour',
  'clic',
  'clicDroit',
  'molette',
  'glisser',
  'clicMilieu',
  'dblclicRegle',
]);
const SOURIS: ReadonlySet<string> = new Set(['clic', 'clicDroit', 'molette', 'glisser', 'clicMilieu', 'dblclicRegle']);
const FLECHES = '←→↑↓';
/** The fifteen slice letters when the user's layout gives none. */
export const LI_LETTRES: readonly string[] = ['A', 'Z', 'T', 'Y', 'U', 'I', 'Q', 'G', 'H', 'J', 'K', 'W', 'X', 'C', 'B'];

/** One way of doing a row's action: the joined parts, the neighbouring keys after them, and the keys that match. */
export interface Combinaison {
  /** The parts before the last "+", in order (modifiers, or a mouse word as in "clicMilieu+glisser"). */
  joints: string[];
  mods: Modificateur[];
  /** What is shown after the joined parts, neighbouring keys in order. */
  affiche: string[];
  /** The key names that light the row; none for a way that needs the mouse. */
  touches: Set<string>;
}

function developper(mot: string, lettres: readonly string[]): readonly string[] {
  if (mot === 'plus') return ['+'];
  if (mot === 'lettre') return lettres;
  if (mot.length > 1 && [...mot].every((c) => FLECHES.includes(c))) return [...mot];
  return [mot];
}

/**
 * The grammar: " / " separates two ways, "+" joins a combination, a space separates
 * neighbouring keys (which share the combination's modifiers), a run of arrows stands for
 * each arrow, "plus" is "+", "lettre" the fifteen slice letters (`lettres`, in slice order),
 * "0 1 2 … 9" the ten digits.
 */
export function lireSpec(spec: string, lettres: readonly string[] = LI_LETTRES): Combinaison[] {
  return spec.split(' / ').map((facon) => {
    const joints = facon.split('+');
    const dernier = joints.pop() ?? '';
    const mods = joints.filter((p): p is Modificateur => MODS.includes(p));
    const affiche = dernier.split(' ').filter((m) => m !== '');
    const touches = new Set<string>();
    const souris = joints.some((p) => SOURIS.has(p)) || affiche.some((m) => SOURIS.has(m));
    if (!souris && affiche.includes('…') && affiche.every((m) => m === '…' || /^\d$/.test(m))) {
      for (let d = 0; d <= 9; d++) touches.add(String(d));
    } else if (!souris) {
      for (const m of affiche) for (const t of developper(m, lettres)) touches.add(t);
    }
    return { joints, mods, affiche, touches };
  });
}

const NOMMEES: Record<string, string> = {
  ' ': 'espace',
  Enter: 'entree',
  Escape: 'echap',
  Delete: 'suppr',
  Home: 'debut',
  End: 'fin',
  Backspace: 'retour',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
  '-': '−',
};

/** A key event as the panel compares it. */
export interface ToucheAppuyee {
  key: string;
  ctrl: boolean;
  alt: boolean;
  maj: boolean;
  /** AltGr is held: neither Ctrl nor Alt counts. */
  altGr: boolean;
}

/** The key's name in the grammar, and whether it is a symbol (for which Shift is ignored). */
export function nomTouche(key: string): { nom: string; symbole: boolean } {
  const n = NOMMEES[key];
  if (n) return { nom: n, symbole: n === '−' };
  if (/^F\d{1,2}$/.test(key)) return { nom: key, symbole: false };
  if ([...key].length === 1) {
    const haut = key.toUpperCase();
    const lettreOuChiffre = /^[\p{L}\d]$/u.test(haut);
    return { nom: lettreOuChiffre ? haut : key, symbole: !lettreOuChiffre };
  }
  return { nom: key, symbole: false };
}

/** Whether a key pressed matches one way: the key, and exactly its modifiers (Shift ignored for symbols). */
export function correspond(c: Combinaison, t: ToucheAppuyee): boolean {
  const { nom, symbole } = nomTouche(t.key);
  if (!c.touches.has(nom)) return false;
  const ctrl = t.ctrl && !t.altGr;
  const alt = t.alt && !t.altGr;
  if (ctrl !== c.mods.includes('ctrl') || alt !== c.mods.includes('alt')) return false;
  return symbole || t.maj === c.mods.includes('maj');
}

/** The rows a key lights: [group, row index] in panel order; `lettres` are the slice keys' labels. */
export function lignesAllumees(t: ToucheAppuyee, lettres: readonly string[] = LI_LETTRES): [string, number][] {
  const r: [string, number][] = [];
  for (const g of LI_RACC) g.lignes.forEach(([spec], i) => lireSpec(spec, lettres).some((c) => correspond(c, t)) && r.push([g.groupe, i]));
  return r;
}
