// The list filter's tag button: whether the filter also searches the tags
// (`filtreNoms` false) or the file names only.

import { $, cfg, el, reglerCfg, saveCfg, status, TR } from '../cadre/index.ts';
import { refreshList } from '../bibliotheque/index.ts';

function appliquer(b: HTMLButtonElement, champ: HTMLInputElement | null): void {
  const tags = cfg['filtreNoms'] !== true;
  b.setAttribute('aria-pressed', String(tags));
  b.title = TR('mf.filtre.bouton');
  if (champ) champ.title = TR(tags ? 'mf.filtre.tags' : 'mf.filtre.noms');
}

export function installerFiltreTags(): void {
  const champ = $<HTMLInputElement>('#filter');
  if (!champ || $('#filtreTags')) return;
  const b = el('button', 'ib sm filtre-tags', '#');
  b.type = 'button';
  b.id = 'filtreTags';
  b.setAttribute('aria-label', TR('mf.filtre.bouton'));
  appliquer(b, champ);
  b.addEventListener('click', () => {
    reglerCfg('filtreNoms', cfg['filtreNoms'] !== true);
    saveCfg();
    appliquer(b, champ);
    refreshList();
    status(TR(cfg['filtreNoms'] === true ? 'mf.filtre.ditNoms' : 'mf.filtre.ditTags'), true);
    champ.focus();
  });
  champ.after(b);
  return;
}

/** Texts built here, again in the new language. */
export function relangFiltreTags(): void {
  const b = $<HTMLButtonElement>('#filtreTags');
  if (b) appliquer(b, $<HTMLInputElement>('#filter'));
}
