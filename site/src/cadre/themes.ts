// Themes and appearance: the theme applied to the root, the resolved colours
// every drawing reads, and the appearance settings (themes, colours with their
// typed codes, gradient mode, text size).

import {
  CLES_PALETTE,
  estHex6,
  hexLire,
  hexLum,
  melange,
  paletteApres,
  PALETTES,
  resoudre,
  SKINS,
  surAccent,
  texteSur,
  theme,
  TOKENS,
} from './commun/themes.ts';
import { busCadre } from './evenements.ts';
import { el, labCle, root } from './etat.ts';
import { lCommit, lSnap, undoBtn } from './historique.ts';
import { cleDe, TR, traduireLibre, type CleTexte } from './langues.ts';
import { declarerSection } from './panneau.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { status } from './statut.ts';

/** Resolved colours, read by every canvas drawing at its next frame: one per token, and the drawings' own. */
export const COL: Record<string, string> = {};

const COULEURS = ['accent', 'playA', 'playB', 'waveA', 'waveB', 'volA', 'volB'] as const;

/** Fills `COL` from the computed values of the tokens. */
export function readColors(): void {
  const s = getComputedStyle(root);
  for (const t of TOKENS) COL[t.slice(2)] = s.getPropertyValue(t).trim();
}

/** What the colour buttons show when their colour is not six-digit hex. */
const REPLI: Record<string, string> = {
  headPick: '#f2a641',
  playA: '#f2a641',
  playB: '#f2a641',
  waveA: '#5aa9bf',
  waveB: '#5aa9bf',
  volA: '#5aa9bf',
  volB: '#f2a641',
};

/** Applies the settings to the root, refreshes `COL` and tells the drawings. */
export function applySkin(): void {
  for (const t of [...TOKENS, '--accent-txt']) root.style.removeProperty(t);
  root.style.removeProperty('color-scheme');
  const th = theme(cfg.skin);
  if (th.valeurs) {
    th.valeurs.forEach((v, i) => root.style.setProperty(TOKENS[i]!, v));
    root.style.setProperty('color-scheme', th.schema);
  }
  if (estHex6(cfg.accent)) root.style.setProperty('--accent', cfg.accent);
  readColors();
  const accent = COL['accent'] ?? '';
  COL['head'] = accent;
  Object.assign(COL, resoudre(cfg, th.id, { wave: COL['wave'] ?? '', wavePlayed: COL['wave-played'] ?? '', accent }));
  const sur = surAccent(accent);
  root.style.setProperty('--on-accent', sur);
  COL['on-accent'] = sur;
  // Measured on a selected row, the hardest background the accent text meets.
  const clair = hexLum(COL['bg'] ?? '') > 0.4;
  const fond = clair ? melange(accent, COL['row-sel'] ?? '', 0.26) : (COL['row-sel'] ?? '');
  root.style.setProperty('--accent-txt', texteSur(accent, fond, COL['fg'] ?? ''));
  root.style.setProperty('--fs', `${Number(cfg.fontSize) || 14}px`);
  const boutons: [string, string][] = [
    ['headPick', COL['head']],
    ['playA', COL['playA']!],
    ['playB', COL['playB']!],
    ['waveA', COL['waveA']!],
    ['waveB', COL['waveB']!],
    ['volA', COL['volA']!],
    ['volB', COL['volB']!],
  ];
  for (const [id, c] of boutons) {
    const b = document.getElementById(id);
    if (b instanceof HTMLInputElement) b.value = estHex6(c) ? c.toLowerCase() : REPLI[id]!;
  }
  hexSync();
  busCadre.emettre('couleurs');
}

/** Every colour code field shows its button's colour, except the one being edited. */
export function hexSync(): void {
  for (const f of document.querySelectorAll<HTMLInputElement>('input.col-hex')) {
    const b = f.dataset['pour'] ? document.getElementById(f.dataset['pour']) : null;
    if (b instanceof HTMLInputElement && document.activeElement !== f) {
      f.value = b.value;
      f.classList.remove('invalide');
    }
  }
}

/** Refreshes the appearance controls. */
export function renderSettings(): void {
  const skin = theme(cfg.skin).id;
  for (const b of document.querySelectorAll<HTMLButtonElement>('#skinSeg > button')) {
    b.setAttribute('aria-pressed', String(b.dataset['v'] === skin));
    b.title = TR(cleDe('skin.', String(b.dataset['v'])));
    const n = b.querySelector('.skin-nom');
    if (n) n.textContent = TR(cleDe('skin.', String(b.dataset['v'])));
  }
  for (const b of document.querySelectorAll<HTMLButtonElement>('#gradSeg > button'))
    b.setAttribute('aria-pressed', String(b.dataset['v'] === (cfg.gradMode === 'fixed' ? 'fixed' : 'follow')));
  for (const b of document.querySelectorAll<HTMLButtonElement>('#fsSeg > button'))
    b.setAttribute('aria-pressed', String(Number(b.dataset['v']) === Number(cfg.fontSize)));
}

/** Chooses a theme: the palette settings follow it unless one is the user's own colour. */
export function choisirTheme(id: string): void {
  const ancien = theme(cfg.skin).id;
  const suite = paletteApres(cfg, ancien, id);
  reglerCfg('skin', id);
  if (suite) for (const k of CLES_PALETTE) reglerCfg(k, suite[k] as never);
  saveCfg();
  applySkin();
  renderSettings();
}

/** Empties the seven colours, then gives the palette ones the current theme's palette. */
function retablirCouleurs(): void {
  const avant = lSnap();
  for (const k of COULEURS) reglerCfg(k, null as never);
  const p = PALETTES[theme(cfg.skin).id];
  if (p) for (const k of CLES_PALETTE) reglerCfg(k, p[k]);
  saveCfg();
  applySkin();
  renderSettings();
  status(TR('lq.couleurs'));
  if (lCommit(avant, TR('lq.couleurs'))) undoBtn(false);
}

function seg(id: string, valeurs: readonly string[], texte: (v: string) => string, choisir: (v: string) => void): HTMLElement {
  const s = el('div', 'seg');
  s.id = id;
  s.setAttribute('role', 'group');
  for (const v of valeurs) {
    const b = el('button', 'btn sm', texte(v));
    b.type = 'button';
    b.dataset['v'] = v;
    b.addEventListener('click', () => choisir(v));
    s.append(b);
  }
  return s;
}

/** A colour button with its typed-code field; `reglage` the setting it writes. */
function couleur(id: string, reglage: (typeof COULEURS)[number], cle: CleTexte): HTMLElement {
  const ligne = el('div', 'col-ligne');
  const b = el('input');
  b.type = 'color';
  b.id = id;
  b.title = TR(cle);
  b.setAttribute('aria-label', TR(cle));
  b.dataset['i18nTitle'] = cle;
  b.addEventListener('change', () => {
    const avant = lSnap();
    reglerCfg(reglage, b.value as never);
    saveCfg();
    applySkin();
    if (lCommit(avant, TR('lq.couleur'))) status(TR('lq.couleur'), true);
  });
  const f = el('input', 'col-hex');
  f.type = 'text';
  f.maxLength = 7;
  f.spellcheck = false;
  f.autocomplete = 'off';
  f.dataset['pour'] = id;
  f.title = TR('col.hex');
  f.setAttribute('aria-label', `${TR(cle)} · ${TR('col.hex')}`);
  const valider = () => {
    const v = hexLire(f.value);
    if (v && v !== b.value) {
      b.value = v;
      b.dispatchEvent(new Event('input', { bubbles: true }));
      b.dispatchEvent(new Event('change', { bubbles: true }));
    }
    f.value = b.value;
    f.classList.remove('invalide');
  };
  f.addEventListener('input', () => f.classList.toggle('invalide', f.value.trim() !== '' && hexLire(f.value) === null));
  f.addEventListener('focus', () => f.select());
  f.addEventListener('click', (e) => e.stopPropagation());
  f.addEventListener('blur', valider);
  f.addEventListener('keydown', (e) => {
    // Its keys never reach the player's shortcuts.
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      valider();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      f.value = b.value;
      f.classList.remove('invalide');
      f.blur();
    }
  });
  ligne.append(b, f);
  return ligne;
}

function rangee(cle: CleTexte, sous: CleTexte, ...enfants: HTMLElement[]): HTMLElement {
  const r = el('div', 'col-row');
  const l = el('div', 'lab', TR(cle));
  l.dataset['i18n'] = cle;
  const s = el('small', 'col-sous', TR(sous));
  s.dataset['i18n'] = sous;
  const t = el('div', 'col-t');
  t.append(l, s);
  r.append(t, ...enfants);
  return r;
}

const lab = (cle: CleTexte): HTMLElement => labCle(cle, TR(cle));

function sectionApparence(): void {
  const themes = el('div', 'seg skins');
  themes.id = 'skinSeg';
  themes.setAttribute('role', 'group');
  for (const s of SKINS) {
    const b = el('button', 'skin');
    b.type = 'button';
    b.dataset['v'] = s.id;
    const fond = s.valeurs?.[0] ?? '#0f1216';
    const acc = s.id === 'auto' ? '#e8ebee' : (PALETTES[s.id]?.accent ?? s.valeurs?.[6] ?? '#f2a641');
    const pastille = el('span', 'skin-pastille');
    pastille.style.background = `linear-gradient(135deg, ${fond} 50%, ${acc} 50%)`;
    b.append(pastille, el('span', 'skin-nom', TR(s.cle)));
    b.addEventListener('click', () => choisirTheme(s.id));
    themes.append(b);
  }
  const couleurs = el('div', 'grp');
  couleurs.append(
    lab('set.colors'),
    rangee('set.col.head', 'set.col.headSub', couleur('headPick', 'accent', 'set.col.head')),
    rangee('set.col.play', 'set.col.playSub', couleur('playA', 'playA', 'set.col.playA'), couleur('playB', 'playB', 'set.col.playB')),
    rangee('set.col.wave', 'set.col.waveSub', couleur('waveA', 'waveA', 'set.col.waveA'), couleur('waveB', 'waveB', 'set.col.waveB')),
    rangee('set.col.vol', 'set.col.volSub', couleur('volA', 'volA', 'set.col.volA'), couleur('volB', 'volB', 'set.col.volB')),
  );
  const grad = seg(
    'gradSeg',
    ['follow', 'fixed'],
    (v) => TR(cleDe('set.grad.', v)),
    (v) => {
      reglerCfg('gradMode', v);
      saveCfg();
      applySkin();
      renderSettings();
    },
  );
  const aide = el('div', 'note', TR('lq.grad.aide'));
  aide.dataset['i18n'] = 'lq.grad.aide';
  const raz = el('button', 'btn sm', TR('set.resetColors'));
  raz.type = 'button';
  raz.id = 'resetColors';
  raz.dataset['i18n'] = 'set.resetColors';
  raz.addEventListener('click', retablirCouleurs);
  const tailles: Record<string, CleTexte> = { '13': 'set.fs.s', '14': 'set.fs.m', '16': 'set.fs.l' };
  const fs = seg(
    'fsSeg',
    Object.keys(tailles),
    (v) => TR(tailles[v]!),
    (v) => {
      reglerCfg('fontSize', Number(v));
      saveCfg();
      applySkin();
      renderSettings();
    },
  );
  const g = el('div', 'grp');
  g.append(lab('set.theme'), themes);
  const gf = el('div', 'grp');
  gf.append(lab('set.fs'), fs);
  declarerSection('apparence', 'set.h.look', g, couleurs, grad, aide, raz, gf);
}

function relabel(): void {
  for (const e of document.querySelectorAll<HTMLElement>('#gradSeg > button')) e.textContent = TR(cleDe('set.grad.', String(e.dataset['v'])));
  const tailles: Record<string, CleTexte> = { '13': 'set.fs.s', '14': 'set.fs.m', '16': 'set.fs.l' };
  for (const e of document.querySelectorAll<HTMLElement>('#fsSeg > button')) e.textContent = traduireLibre(tailles[e.dataset['v'] ?? ''] ?? '');
  for (const b of document.querySelectorAll<HTMLInputElement>('.col-ligne input[type="color"]')) {
    const cle = b.dataset['i18nTitle'];
    if (!cle) continue;
    b.title = traduireLibre(cle);
    b.setAttribute('aria-label', traduireLibre(cle));
    const f = b.nextElementSibling;
    if (f instanceof HTMLInputElement) {
      f.title = TR('col.hex');
      f.setAttribute('aria-label', `${traduireLibre(cle)} · ${TR('col.hex')}`);
    }
  }
  renderSettings();
}

/** The desktop's dark setting as the shell reports it: the stylesheet's light values follow it. */
export function apparenceBureau(sombre: boolean): void {
  const v = sombre ? 'dark' : 'light';
  if (root.dataset['theme'] !== v) root.dataset['theme'] = v;
}

export function installerThemes(): void {
  sectionApparence();
  applySkin();
  renderSettings();
  // Under the automatic theme the stylesheet's values follow the system; the resolved colours follow them.
  const suivre = () => {
    if (theme(cfg.skin).id === 'auto') applySkin();
  };
  matchMedia('(prefers-color-scheme: light)').addEventListener('change', suivre);
  if (typeof MutationObserver === 'function') new MutationObserver(suivre).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  busCadre.sur('apparenceBureau', apparenceBureau);
  busCadre.sur('langue', relabel);
  busCadre.sur('reglagesRemis', (cles) => {
    if ((['skin', 'fontSize', 'gradMode', ...COULEURS] as const).some((k) => cles.has(k))) {
      applySkin();
      renderSettings();
    }
  });
}
