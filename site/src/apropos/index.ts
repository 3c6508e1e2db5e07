// The About section of the settings and its dialog: the version, the fonts, the
// libraries the program is built from and the built-in sound bank. The list is made at
// build time from the linked program; the shell serves it beside the page.

import { ajouterTextes, declarerSection, el, NATIVE, TR, version } from '../cadre/index.ts';
import { TEXTES_APROPOS } from './textes.ts';

interface Entree {
  n: string;
  v?: string;
  l?: string;
  c?: string;
  a?: string;
  p?: string;
}
interface Donnees {
  sons: Entree[];
  fonts: Entree[];
  crates: Entree[];
}

const VIDE: Donnees = { sons: [], fonts: [], crates: [] };

/** Read once; empty lists when it cannot be read. */
let donnees: Promise<Donnees> | null = null;
function lireDonnees(): Promise<Donnees> {
  donnees ??= fetch('ulma://localhost/apropos.json')
    .then((r): Promise<Partial<Donnees>> | Partial<Donnees> => (r.ok ? (r.json() as Promise<Partial<Donnees>>) : {}))
    .then((d) => ({ sons: d.sons ?? [], fonts: d.fonts ?? [], crates: d.crates ?? [] }))
    .catch(() => VIDE);
  return donnees;
}

const AP: { dialogue: HTMLDialogElement | null; version: string } = { dialogue: null, version: '' };

function ligne(gras: string, ...reste: (string | undefined)[]): HTMLElement {
  const li = el('li');
  li.append(el('b', '', gras));
  const [v, ...attenues] = reste;
  if (v) li.append(` ${v}`);
  const t = attenues.filter((x): x is string => !!x);
  if (t.length) li.append(' ', el('span', 'muted', t.join(' · ')));
  return li;
}

function section(titre: string, ...contenu: HTMLElement[]): HTMLElement {
  const s = el('section', 'ab-sec');
  s.append(el('h3', '', titre), ...contenu);
  return s;
}

async function ouvrirApropos(): Promise<void> {
  const d = NATIVE ? await lireDonnees() : VIDE;
  if (NATIVE && !AP.version) AP.version = await version();
  let dlg = AP.dialogue;
  if (!dlg) {
    dlg = el('dialog', 'ab-dlg') as HTMLDialogElement;
    dlg.id = 'aboutDlg';
    // A click on the backdrop (outside the dialog's box) closes it.
    dlg.addEventListener('click', (e) => {
      const r = dlg!.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) dlg!.close();
    });
    // Keys pressed in it never reach the player.
    dlg.addEventListener('keydown', (e) => e.stopPropagation());
    document.body.append(dlg);
    AP.dialogue = dlg;
  }
  const corps = el('div', 'ab-corps');
  corps.append(el('p', 'mono', TR('ab.version', { v: AP.version || '1.5.3' })));
  const polices = el('ul', 'ab-liste');
  polices.append(...d.fonts.map((f) => ligne(f.n, '', f.c, f.l)));
  corps.append(section(TR('ab.fonts'), polices));
  const libs = el('ul', 'ab-liste ab-libs');
  libs.id = 'aboutLibs';
  libs.append(...d.crates.map((c) => ligne(c.n, c.v, c.l, c.p !== 'npm' ? c.p : c.a)));
  corps.append(section(TR('ab.libs'), el('p', 'muted', TR('ab.libs.n', { n: d.crates.length })), libs, el('p', 'muted', TR('ab.webview'))));
  if (d.sons.length) {
    const sons = el('ul', 'ab-liste');
    sons.append(...d.sons.map((s) => ligne(s.n, s.v, s.c, s.l)));
    corps.append(section(TR('ab.sons'), sons));
  }
  const fermer = el('button', 'btn', TR('ab.close'));
  fermer.addEventListener('click', () => dlg.close());
  dlg.replaceChildren(corps, fermer);
  if (!dlg.open) dlg.showModal();
  corps.scrollTop = 0;
}

/** The About section of the settings: the version line and the button that opens the dialog. */
export function installerApropos(): void {
  ajouterTextes(TEXTES_APROPOS);
  const g = el('div', 'grp');
  const v = el('p', 'mono', TR('ab.version', { v: '1.5.3' }));
  const b = el('button', 'btn', TR('ab.open'));
  b.id = 'aboutOpen';
  b.title = TR('ab.open.t');
  b.dataset['i18n'] = 'ab.open';
  b.addEventListener('click', () => void ouvrirApropos());
  g.append(v, b);
  declarerSection('apropos', 'ab.h', g);
  // Ctrl + F1 opens the dialog (with Shift it copies the version instead).
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'F1' || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    e.preventDefault();
    if (!e.repeat) void ouvrirApropos();
  });
  if (NATIVE) {
    void version().then((x) => {
      AP.version = x;
      v.textContent = TR('ab.version', { v: x });
    });
  }
}
