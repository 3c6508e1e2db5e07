// The player's keys as orders of the executor: one key press, the kind of element it
// was pressed on, and the order it gives (or none). DOM-free, tested as a table.

/** What the listener reads of a key press. */
export interface Touche {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
}

/**
 * The focused element as the keys see it: a control that takes Space and Enter itself
 * (a button, a check box, an option, a tab, a menu item, a radio), a range control
 * that takes the arrows, or anything else.
 */
export type Cible = 'bouton' | 'glisseur' | 'autre';

/** The digit of the digit row or the keypad, when the key produces that digit (Num Lock on). */
export function chiffreDe(t: Pick<Touche, 'key' | 'code'>): number | null {
  const m = /^(?:Digit|Numpad)([0-9])$/u.exec(t.code);
  if (!m) return null;
  // The keypad with Num Lock off produces arrows and Home: no digit.
  if (t.code.startsWith('Numpad') && t.key !== m[1]) return null;
  return Number(m[1]);
}

const ORDRES_LETTRES: Record<string, string> = {
  l: 't:boucle',
  s: 't:aleatoire',
  e: 't:enchainer',
  p: 't:garder',
};

/**
 * The order of a key press on the page, or null when the key is not a player key here.
 * Seeks are "t:avancer:5" and the like; a digit n is "t:aller:10n" (not in the Atelier);
 * toggles ignore a held key's repeats.
 */
export function ordreTouche(t: Touche, cible: Cible, atelier = false): string | null {
  const ctrl = t.ctrlKey || t.metaKey;
  if (ctrl && !t.altKey && (t.key === 'ArrowDown' || t.key === 'ArrowUp')) return t.key === 'ArrowDown' ? 't:liste/suivant' : 't:liste/precedent';
  if (ctrl || t.altKey) return null;
  const chiffre = chiffreDe(t);
  // The digits go to a tenth of the track outside the Atelier only.
  if (chiffre !== null) return t.repeat || atelier ? null : `t:aller:${chiffre * 10}`;
  switch (t.key) {
    case ' ':
      return cible === 'bouton' || t.repeat ? null : 'basculer';
    case 'ArrowRight':
    case 'ArrowLeft':
      if (cible === 'glisseur') return null;
      return `t:${t.key === 'ArrowRight' ? 'avancer' : 'reculer'}:${t.shiftKey ? 1 : 5}`;
    case 'Home':
      return t.shiftKey ? null : 't:debut';
  }
  const o = t.shiftKey || t.repeat ? undefined : ORDRES_LETTRES[t.key.toLowerCase()];
  return o ?? null;
}
