// The gesture journal: what the user did (clicks, keys, changed settings, wheel
// turns, dropped files), kept in memory from page load for the problem report.
// Privacy first: never what is typed, never the text of a file or folder; every
// name is cleaned of paths and file names.

import { rtCourt, rtPropre, texteDepot, texteTouche, toucheIgnoree, type Geste } from './commun/journal_gestes.ts';
import { cleDe, TR, traduireLibre } from './langues.ts';

/** Entries kept, the oldest dropped first. */
export const RT_MAX = 300;
/** One wheel entry per element per this many ms. */
const MOLETTE_MS = 1500;

/** The journal; only this module writes it. */
const RT: { journal: Geste[]; molette: WeakMap<Element, number> } = { journal: [], molette: new WeakMap() };

/** Appends an entry. */
export function rtNote(k: string, champs: Omit<Geste, 't' | 'k'> = {}): void {
  RT.journal.push({ t: performance.now(), k, ...champs });
  if (RT.journal.length > RT_MAX) RT.journal.splice(0, RT.journal.length - RT_MAX);
}

/** Copies of the entries recorded since `depuis` (page clock, ms). */
export function rtGestes(depuis = -Infinity): Geste[] {
  return RT.journal.filter((g) => g.t >= depuis).map((g) => ({ ...g }));
}

const CIBLES =
  'button, [role="button"], [role="tab"], [role="menuitem"], [role="option"], [role="switch"], a, input, select, textarea, summary, tr, [role="treeitem"], [data-viz], [data-cat], [data-v], label, li, canvas';

function cible(t: EventTarget | null): Element | null {
  if (!(t instanceof Element)) return null;
  if (t.closest('[data-rt-ignore]')) return null;
  const c = t.closest(CIBLES) ?? t;
  return c === document.body || c === document.documentElement ? null : c;
}

const ZONES: [string, string][] = [
  ['#rows, #listTable tbody', 'morceau'],
  ['#tree', 'dossier'],
  ['#npName, #trkBox', 'titre'],
  ['#stat, #jList, section[data-p="meta"], #waveMsg, #waveTip, #toast', 'texte'],
];

const ident = (e: Element): string =>
  rtCourt(
    e.id ||
      (e as HTMLElement).dataset?.['i18n'] ||
      (e as HTMLElement).dataset?.['viz'] ||
      (e as HTMLElement).dataset?.['cat'] ||
      e.classList[0] ||
      e.tagName.toLowerCase(),
    40,
  );

function libelleChamp(e: Element): string {
  if (!(e instanceof HTMLInputElement || e instanceof HTMLSelectElement || e instanceof HTMLTextAreaElement)) return '';
  const l = e.labels?.[0];
  const t = (l?.textContent ?? '').trim() || e.getAttribute('aria-label') || ('placeholder' in e ? e.placeholder : '') || '';
  return rtCourt(rtPropre(t), 48);
}

/** The element's fields in an entry: by zone and identifier inside a private area, else by its cleaned name. */
function nommer(e: Element): Pick<Geste, 'n' | 'id' | 'z'> {
  const id = ident(e);
  const cle = (e as HTMLElement).dataset?.['i18n'];
  const zone = ZONES.find(([s]) => e.closest(s))?.[1];
  if (zone && !cle) return { z: zone, id };
  let n = cle ? traduireLibre(cle) : e.getAttribute('aria-label') || e.getAttribute('title') || '';
  if (!n) n = libelleChamp(e);
  if (!n && e instanceof HTMLCanvasElement) n = e.parentElement?.closest('[aria-label]')?.getAttribute('aria-label') || e.id || 'canvas';
  if (!n && e.querySelectorAll('*').length <= 12) n = e.textContent ?? '';
  return { n: rtCourt(rtPropre(n), 48), id };
}

const estChampTexte = (e: Element): boolean =>
  e instanceof HTMLTextAreaElement ||
  (e instanceof HTMLElement && e.isContentEditable) ||
  (e instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'color', 'button', 'submit', 'file'].includes(e.type));

const SANS_CLIC = (e: Element): boolean =>
  e instanceof HTMLSelectElement ||
  e instanceof HTMLLabelElement ||
  (e instanceof HTMLInputElement && ['checkbox', 'radio', 'range', 'color'].includes(e.type));

const nomsTouches = (n: string): string => TR(cleDe('rt.k.', n));

export function installerJournalGestes(): void {
  const ecouter = <K extends keyof DocumentEventMap>(type: K, f: (e: DocumentEventMap[K]) => void) =>
    document.addEventListener(
      type,
      (e) => {
        if (!e.isTrusted) return;
        try {
          f(e);
        } catch {
          // the journal never breaks a gesture
        }
      },
      true,
    );
  ecouter('click', (e) => {
    if (e.detail >= 2) return;
    const c = cible(e.target);
    if (!c || SANS_CLIC(c)) return;
    rtNote('clic', nommer(c));
  });
  ecouter('dblclick', (e) => {
    const c = cible(e.target);
    if (c) rtNote('dclic', nommer(c));
  });
  ecouter('contextmenu', (e) => {
    const c = cible(e.target);
    if (c) rtNote('droit', nommer(c));
  });
  ecouter('change', (e) => {
    const c = cible(e.target);
    if (!c) return;
    if (c instanceof HTMLInputElement && (c.type === 'checkbox' || c.type === 'radio')) rtNote(c.checked ? 'coche' : 'decoche', nommer(c));
    else if (c instanceof HTMLInputElement && ['range', 'color', 'number'].includes(c.type)) rtNote('regle', { ...nommer(c), v: rtCourt(c.value, 24) });
    else if (c instanceof HTMLSelectElement) rtNote('regle', { ...nommer(c), v: rtCourt(rtPropre(c.selectedOptions[0]?.textContent ?? ''), 40) });
    else rtNote('champ', nommer(c));
  });
  ecouter('keydown', (e) => {
    if (e.repeat || toucheIgnoree(e.key)) return;
    const t = e.target instanceof Element ? e.target : null;
    if (t?.closest('[data-rt-ignore]')) return;
    const champ = t && estChampTexte(t);
    if (champ && !(e.ctrlKey || e.altKey || e.metaKey || /^F\d{1,2}$/.test(e.key) || e.key === 'Enter' || e.key === 'Escape')) return;
    rtNote('touche', { v: texteTouche(e, nomsTouches as never), ...(champ ? { dans: libelleChamp(t) } : {}) });
  });
  ecouter('wheel', (e) => {
    const c = cible(e.target);
    if (!c) return;
    const avant = RT.molette.get(c) ?? -Infinity;
    if (e.timeStamp - avant < MOLETTE_MS) return;
    RT.molette.set(c, e.timeStamp);
    rtNote('molette', nommer(c));
  });
  ecouter('drop', (e) => {
    const f = e.dataTransfer?.files;
    if (f && f.length) rtNote('depot', { n: texteDepot([...f].map((x) => x.name)) });
  });
}
