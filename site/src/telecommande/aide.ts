// The help bar at the bottom of the window (the hints cut into whole pieces, the button
// of the shortcuts panel, the fold arrow) and the shortcuts panel itself (F1): every
// keyboard and mouse shortcut in four columns, zoomable, lighting the rows of a key pressed.

import { $, busCadre, cfg, el, etiquettesTranches, reglerCfg, replacerPanneaux, saveCfg, TR, cleDe } from '../cadre/index.ts';
import { colonnesDe, combienTiennent, LI_MOTS, LI_RACC, LI_ZOOMS, lignesAllumees, lireSpec, piecesAide, zoomSuivant } from './commun/aide.ts';

const PIED: { boite: HTMLElement | null; pieces: HTMLElement | null; aide: HTMLButtonElement | null; plier: HTMLButtonElement | null } = {
  boite: null,
  pieces: null,
  aide: null,
  plier: null,
};

const replie = (): boolean => cfg['piedRaccOff'] === true;

/** Shows the pieces that fit entirely, hiding from the end; the short button text when some are hidden. */
function couper(): void {
  const { boite, pieces, aide, plier } = PIED;
  if (!boite || !pieces || !aide || !plier) return;
  const spans = [...pieces.children] as HTMLElement[];
  for (const s of spans) s.hidden = false;
  aide.textContent = TR('pied.tous');
  if (replie() || boite.offsetWidth === 0) return;
  const largeurs = spans.map((s) => s.getBoundingClientRect().width);
  const dispo = boite.clientWidth - aide.offsetWidth - plier.offsetWidth - 12;
  const n = combienTiennent(largeurs, dispo);
  spans.forEach((s, i) => (s.hidden = i >= n));
  if (n < spans.length) aide.textContent = TR('pied.court');
}

function textesPied(): void {
  const { pieces, plier } = PIED;
  if (!pieces || !plier) return;
  pieces.replaceChildren(...piecesAide(TR('foot.hints')).map((p) => el('span', 'pied-piece', p)));
  pieces.hidden = replie();
  const t = TR(replie() ? 'pied.deplier' : 'pied.replier');
  plier.title = t;
  plier.setAttribute('aria-label', t);
  plier.setAttribute('aria-expanded', String(!replie()));
  plier.textContent = replie() ? '›' : '‹';
  PIED.boite?.closest('.status')?.classList.toggle('pied-replie', replie());
  couper();
  replacerPanneaux();
}

/** Folded, the panels at the layout's bottom that lie right of the two buttons reach the window's bottom. */
function basFenetre(q: { gauche: number | null }): void {
  const { plier } = PIED;
  if (!replie() || !plier) return;
  const r = plier.getBoundingClientRect();
  if (r.width > 0) q.gauche = r.right;
}

function installerPied(): void {
  const boite = document.querySelector<HTMLElement>('.status .hints');
  if (!boite) return;
  boite.removeAttribute('data-i18n');
  boite.replaceChildren();
  const aide = el('button', 'pied-aide');
  aide.type = 'button';
  aide.id = 'piedAide';
  aide.addEventListener('click', () => basculerAide());
  const plier = el('button', 'pied-plier');
  plier.type = 'button';
  plier.id = 'piedPlier';
  plier.addEventListener('click', () => {
    reglerCfg('piedRaccOff', !replie());
    saveCfg();
    textesPied();
  });
  const pieces = el('span', 'pied-pieces');
  boite.append(aide, plier, pieces);
  Object.assign(PIED, { boite, pieces, aide, plier });
  textesPied();
  busCadre.sur('langue', textesPied);
  busCadre.sur('basFenetre', basFenetre);
  // The buttons move with the summary's text, and a gesture may have changed the layout.
  addEventListener('pointerup', () => {
    if (replie()) requestAnimationFrame(replacerPanneaux);
  });
  const somme = $('#statSum');
  if (somme && typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (replie()) replacerPanneaux();
    }).observe(somme);
  }
  const pied = boite.closest('.status');
  if (pied && typeof ResizeObserver === 'function') {
    let largeur = -1;
    new ResizeObserver(() => {
      const w = (pied as HTMLElement).offsetWidth;
      if (w !== largeur) {
        largeur = w;
        couper();
      }
    }).observe(pied);
  }
  void document.fonts?.ready.then(couper);
}

// --- The shortcuts panel ---

const LI: { voile: HTMLElement | null; panneau: HTMLElement | null; retour: HTMLElement | null; allume: number; langue: string } = {
  voile: null,
  panneau: null,
  retour: null,
  allume: 0,
  langue: '',
};

const zoomLu = (): number => ((LI_ZOOMS as readonly unknown[]).includes(cfg['liZoom']) ? (cfg['liZoom'] as number) : 1);

function mot(m: string): string {
  if (m === 'plus') return '+';
  // The slice keys as the user's layout labels them.
  if (m === 'lettre') return etiquettesTranches().join(' ');
  return LI_MOTS.has(m) ? TR(cleDe('li.k.', m)) : m;
}

function kbd(m: string): HTMLElement {
  const k = el('kbd', undefined, mot(m));
  if (m === 'ctrl' || m === 'maj' || m === 'alt') k.dataset['mod'] = m;
  return k;
}

/** The keys of a row as shown: ways separated by " / ", joined parts by "+". */
function touchesDe(spec: string): HTMLElement {
  const s = el('span', 'li-touches');
  lireSpec(spec).forEach((c, i) => {
    if (i > 0) s.append(el('span', 'li-ou', ' / '));
    for (const j of c.joints) s.append(kbd(j), '+');
    c.affiche.forEach((m, k) => {
      if (k > 0) s.append(' ');
      s.append(m === '…' ? '…' : kbd(m));
    });
  });
  return s;
}

function zoomer(z: number): void {
  reglerCfg('liZoom', z);
  saveCfg();
  appliquerZoom();
}

function appliquerZoom(): void {
  const p = LI.panneau;
  if (!p) return;
  p.style.setProperty('--li-z', String(zoomLu()));
  const pct = p.querySelector<HTMLElement>('.li-pct');
  if (pct) pct.textContent = `${Math.round(zoomLu() * 100)} %`;
}

function construire(): void {
  LI.voile?.remove();
  const voile = el('div', 'li-voile');
  voile.id = 'liRacc';
  voile.hidden = true;
  const p = el('div', 'li-panneau');
  p.setAttribute('role', 'dialog');
  p.setAttribute('aria-modal', 'true');
  p.setAttribute('aria-label', TR('li.titre'));
  p.tabIndex = -1;
  const tete = el('div', 'li-tete');
  const zoom = el('span', 'li-zoom');
  zoom.title = TR('li.zoom');
  for (const [t, f] of [
    ['−', () => zoomer(zoomSuivant(zoomLu(), -1))],
    ['', () => zoomer(1)],
    ['+', () => zoomer(zoomSuivant(zoomLu(), 1))],
  ] as const) {
    const b = el('button', t === '' ? 'btn li-pct' : 'btn', t);
    b.type = 'button';
    b.addEventListener('click', f);
    zoom.append(b);
  }
  const fermer = el('button', 'ib sm li-fermer', '×');
  fermer.type = 'button';
  fermer.title = TR('li.fermer');
  fermer.setAttribute('aria-label', TR('li.fermer'));
  fermer.addEventListener('click', () => basculerAide(false));
  tete.append(el('h2', 'li-titre', TR('li.titre')), zoom, fermer);
  const corps = el('div', 'li-colonnes');
  for (const col of colonnesDe(LI_RACC.map((g) => g.groupe))) {
    const c = el('div', 'li-colonne');
    for (const g of col) {
      const groupe = LI_RACC.find((x) => x.groupe === g)!;
      const sec = el('section', 'li-groupe');
      sec.append(el('h3', 'li-g', TR(cleDe('li.g.', g))));
      groupe.lignes.forEach(([spec, cle], i) => {
        const l = el('div', 'li-row');
        l.dataset['g'] = g;
        l.dataset['i'] = String(i);
        l.append(touchesDe(spec), el('span', 'li-lab', TR(cle)));
        sec.append(l);
      });
      c.append(sec);
    }
    corps.append(c);
  }
  p.append(tete, corps);
  voile.append(p);
  voile.addEventListener('pointerdown', (e) => {
    if (e.target === voile) basculerAide(false);
  });
  p.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      e.stopPropagation();
      zoomer(zoomSuivant(zoomLu(), e.deltaY < 0 ? 1 : -1));
    },
    { passive: false },
  );
  document.body.append(voile);
  LI.voile = voile;
  LI.panneau = p;
  LI.langue = TR('li.titre');
  appliquerZoom();
}

/** Opens (true), closes (false) or toggles the shortcuts panel; closing gives the focus back. */
export function basculerAide(v?: boolean): void {
  if (!LI.voile || LI.langue !== TR('li.titre')) construire();
  const voile = LI.voile!;
  const ouvrir = v ?? voile.hidden;
  if (ouvrir === !voile.hidden) return;
  if (ouvrir) {
    LI.retour = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    voile.hidden = false;
    LI.panneau?.focus();
  } else {
    voile.hidden = true;
    modifsTenus(null);
    LI.retour?.focus();
    LI.retour = null;
  }
}

const ouvert = (): boolean => !!LI.voile && !LI.voile.hidden;

function modifsTenus(e: KeyboardEvent | null): void {
  const altGr = e?.getModifierState?.('AltGraph') === true;
  const tenus = { ctrl: !!e?.ctrlKey && !altGr, maj: !!e?.shiftKey, alt: !!e?.altKey && !altGr };
  for (const k of LI.panneau?.querySelectorAll<HTMLElement>('kbd[data-mod]') ?? [])
    k.classList.toggle('li-tenu', tenus[k.dataset['mod'] as keyof typeof tenus]);
}

function allumer(e: KeyboardEvent): void {
  const p = LI.panneau;
  if (!p || ['Control', 'Shift', 'Alt', 'AltGraph', 'Meta'].includes(e.key)) return;
  const altGr = e.getModifierState?.('AltGraph') === true;
  const lignes = lignesAllumees({ key: e.key, ctrl: e.ctrlKey, alt: e.altKey, maj: e.shiftKey, altGr }, etiquettesTranches());
  for (const l of p.querySelectorAll('.li-allume')) l.classList.remove('li-allume');
  const elements = lignes.flatMap(([g, i]) => [...p.querySelectorAll<HTMLElement>(`.li-row[data-g="${g}"][data-i="${i}"]`)]);
  for (const l of elements) l.classList.add('li-allume');
  elements[0]?.scrollIntoView({ block: 'nearest' });
  clearTimeout(LI.allume);
  LI.allume = window.setTimeout(() => {
    for (const l of p.querySelectorAll('.li-allume')) l.classList.remove('li-allume');
  }, 1600);
}

export function installerAide(): void {
  installerPied();
  document.addEventListener('keydown', (e) => {
    if (e.key === 'F1' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      if (!e.repeat) basculerAide();
    }
  });
  // While open: Escape closes it and goes no further; the held modifiers and the rows of
  // any other key light up, and the key still acts.
  addEventListener(
    'keydown',
    (e) => {
      if (!ouvert()) return;
      if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
        e.preventDefault();
        e.stopImmediatePropagation();
        basculerAide(false);
        return;
      }
      modifsTenus(e);
      allumer(e);
    },
    true,
  );
  addEventListener('keyup', (e) => ouvert() && modifsTenus(e), true);
  busCadre.sur('langue', () => {
    if (!LI.voile) return;
    const etait = ouvert();
    construire();
    if (etait) LI.voile!.hidden = false;
  });
}
