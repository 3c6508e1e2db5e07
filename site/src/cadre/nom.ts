// The now-playing name over the visualisation (`#np`): when it shows, its
// nine places (a drag over a 3 × 3 grid or the place picker), its scale (the
// tool row, Ctrl + wheel, the corner handle), and the settings that hold the
// title's and the name's place and size. The name's text itself is the
// transport's.

import { busCadre } from './evenements.ts';
import { coinPoignee, echelleCoin, npVisible, placeChoix, placeSous, rangCol, type PlaceNom } from './commun/nom.ts';
import { crans, NP_STEPS, pas } from './commun/gouttieres.ts';
import { NP_POS, npPos, npScale } from './commun/reglages.ts';
import { $, el, labCle } from './etat.ts';
import { capturer, SG, suivreGeste } from './geste.ts';
import { cleDe, fmtPct, i18nDom, lc1, TR, type CleTexte } from './langues.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { applyTitle, setTitlePos, titlePos, titleZoom, TPOS } from './disposition/rendu.ts';
import { status } from './statut.ts';

// The title's place and the name's settings are drawn again when the layout or a setting changes them.
busCadre.sur('titrePlace', (echelle) => {
  renderTitreSet(echelle);
  applyNp();
});
busCadre.sur('reglage', ({ cle }) => {
  if (cle === 'npShow' || cle === 'npPos' || cle === 'npScale') renderNpSet();
});

const pct = (s: number) => fmtPct(Math.round(s * 100));

/** The name shows: a track is loaded and the settings and stage mode allow it. */
export function npOn(): boolean {
  const nom = $('#npName');
  // Playback writes the current file's name there (empty without one).
  const charge = (nom?.textContent ?? '').trim() !== '';
  return npVisible({ charge, titlePos: titlePos(), npShow: String(cfg.npShow), stage: SG.stage });
}

/** Shows or hides the box, sets its place, scale and percentages. */
export function applyNp(): void {
  const np = $('#np');
  if (!np) return;
  np.hidden = !npOn();
  const p = npPos(cfg.npPos);
  np.dataset['pos'] = p;
  np.dataset['coin'] = coinPoignee(p);
  np.classList.toggle('outils-bas', rangCol(p).r === 0);
  const s = npScale(cfg.npScale);
  np.style.setProperty('--np-scale', String(s));
  const t = pct(s);
  for (const id of ['#npPct', '#npSetPct']) {
    const e = $(id);
    if (e) e.textContent = t;
  }
  if (np.hidden) fermerChoix();
}

let hudMinuteur = 0;

/** The overlay message of a size change, 900 ms. */
function hud(s: number): void {
  const h = $('#npHud');
  if (!h) return;
  h.textContent = TR('np.hud', { p: pct(s) });
  h.hidden = false;
  clearTimeout(hudMinuteur);
  hudMinuteur = window.setTimeout(() => (h.hidden = true), 900);
}

export function npZoom(d: number): void {
  reglerCfg('npScale', pas(NP_STEPS, npScale(cfg.npScale), d));
  saveCfg();
  applyNp();
  hud(cfg.npScale);
}

export function setNpPos(k: PlaceNom): void {
  reglerCfg('npPos', k);
  saveCfg();
  applyNp();
  renderNpSet();
  fermerChoix();
  status(TR('st.npPos', { x: lc1(TR(`np.pos.${k}`)) }), true);
}

function masquer(): void {
  reglerCfg('npShow', 'never');
  if (titlePos() === 'over') reglerCfg('titlePos', 'bar');
  saveCfg();
  applyTitle();
  renderNpSet();
  status(TR('st.npHidden'), true);
}

// The place picker -------------------------------------------------------------------

function fermerChoix(): void {
  const c = $('#npChoix');
  if (c && !c.hidden) {
    c.hidden = true;
    $('#npPlaceBtn')?.setAttribute('aria-expanded', 'false');
  }
}

function ouvrirChoix(): void {
  const c = $('#npChoix');
  const b = $('#npPlaceBtn');
  const w = $('#wave');
  if (!c || !b || !w) return;
  if (!c.hidden) {
    fermerChoix();
    return;
  }
  const p = npPos(cfg.npPos);
  for (const r of c.querySelectorAll<HTMLElement>('[data-v]')) r.setAttribute('aria-checked', String(r.dataset['v'] === p));
  c.hidden = false;
  b.setAttribute('aria-expanded', 'true');
  const rw = w.getBoundingClientRect();
  const rb = b.getBoundingClientRect();
  const rc = c.getBoundingClientRect();
  const o = placeChoix(rw.width, rb.left - rw.left, rb.top - rw.top, rb.width, rb.height, rc.width, rc.height);
  c.style.left = `${o.left}px`;
  c.style.top = `${o.top}px`;
  c.querySelector<HTMLElement>(`[data-v="${p}"]`)?.focus();
}

function grille(cls: string, choisir: (k: PlaceNom) => void): HTMLElement {
  const g = el('div', cls);
  g.setAttribute('role', 'radiogroup');
  g.dataset['i18nAria'] = 'tt.lab.npPlace';
  for (const k of NP_POS) {
    const b = el('button', 'np-case');
    b.type = 'button';
    b.dataset['v'] = k;
    b.setAttribute('role', 'radio');
    b.dataset['i18nAria'] = `np.pos.${k}`;
    b.dataset['i18nTitle'] = `np.pos.${k}`;
    b.addEventListener('click', () => choisir(k));
    g.append(b);
  }
  return g;
}

// Gestures ----------------------------------------------------------------------------

/** A press on the box (not its tool row nor its handle) moves it to one of the nine places. */
function tirerBoite(np: HTMLElement, e: PointerEvent): void {
  if (e.button !== 0 || SG.gest) return;
  const w = $('#wave');
  if (!w) return;
  e.preventDefault();
  fermerChoix();
  capturer(np, e.pointerId);
  SG.gest = true;
  const x0 = e.clientX;
  const y0 = e.clientY;
  let zones: HTMLElement | null = null;
  let place: PlaceNom | null = null;
  const fin = () => {
    SG.gest = false;
    np.classList.remove('tire');
    np.style.transform = '';
    zones?.remove();
    retirer();
  };
  const bouger = (ev: PointerEvent) => {
    const dx = ev.clientX - x0;
    const dy = ev.clientY - y0;
    if (!zones && Math.hypot(dx, dy) <= 5) return;
    if (!zones) {
      zones = el('div', 'np-zones');
      for (const k of NP_POS) {
        const z = el('div', 'np-zone');
        z.dataset['v'] = k;
        zones.append(z);
      }
      w.append(zones);
      np.classList.add('tire');
    }
    np.style.transform = `translate(${dx}px, ${dy}px)`;
    const r = w.getBoundingClientRect();
    const x = ev.clientX - r.left;
    const y = ev.clientY - r.top;
    place = x >= 0 && y >= 0 && x <= r.width && y <= r.height ? placeSous(x, y, r.width, r.height) : null;
    for (const z of zones.children) z.classList.toggle('lit', (z as HTMLElement).dataset['v'] === place);
  };
  const lacher = () => {
    const k = zones ? place : null;
    fin();
    if (k) setNpPos(k);
  };
  const retirer = suivreGeste(np, bouger, lacher, fin, false);
}

/** The corner handle scales the box continuously from the press. */
function tirerCoin(np: HTMLElement, h: HTMLElement, e: PointerEvent): void {
  if (e.button !== 0 || SG.gest) return;
  e.preventDefault();
  const r = np.getBoundingClientRect();
  const s0 = npScale(cfg.npScale);
  const p = npPos(cfg.npPos);
  const x0 = e.clientX;
  const y0 = e.clientY;
  let bouge = false;
  let s = s0;
  capturer(h, e.pointerId);
  SG.gest = true;
  np.classList.add('tire-coin');
  const fin = () => {
    SG.gest = false;
    np.classList.remove('tire-coin');
    retirer();
  };
  const annuler = () => {
    fin();
    if (!bouge) return;
    np.style.setProperty('--np-scale', String(s0));
    applyNp();
    status(TR('tz.same'), true);
  };
  const bouger = (ev: PointerEvent) => {
    const dx = ev.clientX - x0;
    const dy = ev.clientY - y0;
    if (!bouge && Math.hypot(dx, dy) < 3) return;
    bouge = true;
    s = echelleCoin(p, s0, r.width, r.height, dx, dy);
    np.style.setProperty('--np-scale', String(s));
    hud(s);
  };
  const lacher = () => {
    fin();
    if (!bouge) return;
    reglerCfg('npScale', Math.round(s * 100) / 100);
    saveCfg();
    applyNp();
    renderNpSet();
  };
  const retirer = suivreGeste(h, bouger, lacher, annuler);
}

function outil(texte: string, cle: string, f: () => void): HTMLButtonElement {
  const b = el('button', 'np-outil', texte);
  b.type = 'button';
  b.dataset['i18nAria'] = cle;
  b.dataset['i18nTitle'] = cle;
  b.addEventListener('click', f);
  return b;
}

function monterBoite(): void {
  const np = $('#np');
  const w = $('#wave');
  if (!np || !w) return;
  const barre = np.querySelector<HTMLElement>('.np-outils');
  const pctEl = $('#npPct');
  if (barre && pctEl) {
    pctEl.setAttribute('role', 'button');
    pctEl.tabIndex = 0;
    pctEl.dataset['i18nTitle'] = 'np.reset';
    pctEl.addEventListener('click', () => npZoom(0));
    pctEl.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        npZoom(0);
      }
    });
    const place = outil('⊞', 'np.place', ouvrirChoix);
    place.id = 'npPlaceBtn';
    place.setAttribute('aria-haspopup', 'true');
    place.setAttribute('aria-expanded', 'false');
    barre.replaceChildren(
      outil('−', 'np.smaller', () => npZoom(-1)),
      pctEl,
      outil('+', 'np.larger', () => npZoom(1)),
      place,
      outil('×', 'np.hide', masquer),
    );
  }
  const coin = el('div', 'np-coin');
  coin.dataset['i18nTitle'] = 'np.coin.t';
  coin.addEventListener('pointerdown', (e) => tirerCoin(np, coin, e));
  coin.addEventListener('dblclick', () => {
    reglerCfg('npScale', 1);
    saveCfg();
    applyNp();
    renderNpSet();
    hud(1);
  });
  np.append(coin);
  // Presses on the box never reach the visualisation (no seeking).
  for (const t of ['pointerdown', 'mousedown', 'click', 'dblclick', 'contextmenu'] as const) {
    np.addEventListener(t, (e) => {
      e.stopPropagation();
      if (t === 'pointerdown') {
        const cible = e.target instanceof Element ? e.target : null;
        if (!cible?.closest('.np-outils, .np-coin')) tirerBoite(np, e as PointerEvent);
      }
    });
  }
  let reste = 0;
  np.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      e.stopPropagation();
      const c = crans(e.deltaY, e.deltaMode === 1, reste);
      reste = c.reste;
      if (c.n !== 0) npZoom(Math.sign(c.n));
    },
    { passive: false },
  );
  const hudEl = el('div', 'np-hud');
  hudEl.id = 'npHud';
  hudEl.hidden = true;
  const choix = grille('np-choix', setNpPos);
  choix.id = 'npChoix';
  choix.hidden = true;
  choix.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    fermerChoix();
    $('#npPlaceBtn')?.focus();
  });
  for (const t of ['pointerdown', 'click'] as const) choix.addEventListener(t, (e) => e.stopPropagation());
  w.append(hudEl, choix);
  document.addEventListener(
    'pointerdown',
    (e) => {
      const t = e.target instanceof Element ? e.target : null;
      if (!t?.closest('#npChoix, #npPlaceBtn')) fermerChoix();
    },
    true,
  );
  // The transport fills the name: the box follows its text.
  const nom = $('#npName');
  if (nom && typeof MutationObserver === 'function') new MutationObserver(applyNp).observe(nom, { childList: true, characterData: true, subtree: true });
}

// Settings: the title's and the name's place and size ---------------------------------

const NP_SHOW = ['stage', 'always', 'never'] as const;

function seg(id: string, valeurs: readonly string[], cle: (v: string) => CleTexte, f: (v: string) => void): HTMLElement {
  const s = el('div', 'seg');
  s.id = id;
  for (const v of valeurs) {
    const b = el('button');
    b.type = 'button';
    b.dataset['v'] = v;
    b.dataset['i18n'] = cle(v);
    b.textContent = TR(cle(v));
    b.addEventListener('click', () => f(v));
    s.append(b);
  }
  return s;
}

function pas3(moins: string, idPct: string, plus: string, f: (d: number) => void): HTMLElement {
  const r = el('div', 'pas-taille');
  const p = el('button', 'btn pct');
  p.type = 'button';
  p.id = idPct;
  p.addEventListener('click', () => f(0));
  r.append(
    outil('−', moins, () => f(-1)),
    p,
    outil('+', plus, () => f(1)),
  );
  return r;
}

const lab = (cle: CleTexte): HTMLElement => labCle(cle, TR(cle));

function construireReglages(): void {
  const corps = $('#settings .reglages-corps');
  if (!corps || $('#tposSeg')) return;
  const h = el('h3', 'lab set-h', TR('set.h.titre'));
  h.dataset['i18n'] = 'set.h.titre';
  const titre = el('div', 'grp');
  titre.append(
    lab('tt.lab.titre'),
    seg(
      'tposSeg',
      TPOS,
      (v) => cleDe('tpos.seg.', v),
      (v) => setTitlePos(v as (typeof TPOS)[number]),
    ),
    pas3('tt.smaller', 'tsPct', 'tt.larger', titleZoom),
  );
  const nom = el('div', 'grp');
  const grilleSet = grille('np-grille', setNpPos);
  grilleSet.id = 'npGrid';
  nom.append(
    lab('tt.lab.nom'),
    seg(
      'npShowSeg',
      NP_SHOW,
      (v) => cleDe('np.show.', v),
      (v) => {
        reglerCfg('npShow', v);
        saveCfg();
        applyNp();
        renderNpSet();
      },
    ),
    lab('tt.lab.npPlace'),
    grilleSet,
    pas3('np.smaller', 'npSetPct', 'np.larger', npZoom),
  );
  // Before the layout section when it is there.
  const avant = [...corps.querySelectorAll<HTMLElement>(':scope > h3')].find((e) => e.dataset['i18n'] === 'set.layout');
  if (avant) avant.before(h, titre, nom);
  else corps.append(h, titre, nom);
}

/** The name's settings: the three-way switch, the place grid, the size. */
export function renderNpSet(): void {
  const v = NP_SHOW.includes(cfg.npShow as (typeof NP_SHOW)[number]) ? cfg.npShow : 'stage';
  for (const b of document.querySelectorAll<HTMLElement>('#npShowSeg > button')) b.setAttribute('aria-pressed', String(b.dataset['v'] === v));
  const p = npPos(cfg.npPos);
  for (const b of document.querySelectorAll<HTMLElement>('#npGrid > button')) b.setAttribute('aria-checked', String(b.dataset['v'] === p));
  const e = $('#npSetPct');
  if (e) e.textContent = pct(npScale(cfg.npScale));
}

/** The title's settings: its four-way switch and its percentage. */
export function renderTitreSet(t: number): void {
  const p = titlePos();
  for (const b of document.querySelectorAll<HTMLElement>('#tposSeg > button')) b.setAttribute('aria-pressed', String(b.dataset['v'] === p));
  const e = $('#tsPct');
  if (e) e.textContent = pct(t);
}

export function installerNom(): void {
  monterBoite();
  construireReglages();
  const w = $('#wave');
  if (w) i18nDom(w);
  const r = $('#settings');
  if (r) i18nDom(r);
  applyNp();
  renderNpSet();
  busCadre.sur('langue', () => {
    applyNp();
    renderNpSet();
  });
}
