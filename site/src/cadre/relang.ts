// The switch of the interface language while the page runs: the document,
// then every area through the frame's `langue` event, then the status line.

import { busCadre } from './evenements.ts';
import { formats, i18nDom, I18, LANG_SRC, langSet, langVoulue, renderLangSel, TR } from './langues.ts';
import { reglerCfg, saveCfg } from './reglages.ts';
import { status, summary } from './statut.ts';

/**
 * Applies the saved language choice to the whole page. At start-up (`first`)
 * it stops after the document; otherwise every area re-renders its texts and
 * the status bar names the new language. Playback and selection are untouched.
 */
export function relang(first = false): void {
  langSet(langVoulue());
  formats(I18.code);
  i18nDom();
  renderLangSel();
  if (first) return;
  busCadre.emettre('langue');
  status(TR('st.lang', { name: LANG_SRC.get(I18.code)?.nom ?? I18.code }));
  // The summary beside it too, even when a timed message was holding it back.
  summary();
}

/**
 * The saved language choice in force before any area builds its texts, so that what is
 * built once at start-up is already in the interface's language.
 */
export function langueDeDepart(): void {
  langSet(langVoulue());
  formats(I18.code);
}

/** Choosing an entry of the list: stores the code (null for the automatic one), saves, switches. */
export function choisirLangue(code: string): void {
  reglerCfg('lang', code === '' ? null : code);
  saveCfg();
  relang();
}
