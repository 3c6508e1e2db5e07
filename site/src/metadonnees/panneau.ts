// The metadata panel: it follows the file chosen in the list, asks the back end
// for its inspection report and draws it as collapsible families. Every text
// that comes from the file is set as text (`textContent`), never as HTML.

import {
  $,
  appel,
  busCadre,
  cfg,
  codeLangue,
  copierPressePapier,
  dansChamp,
  dansReglages,
  el,
  NATIVE,
  NF,
  reglerCfg,
  renderLay,
  saveCfg,
  SG,
  status,
  TR,
} from '../cadre/index.ts';
import { fmtSize, type FicheDetaillee, type Marqueur } from '../cadre/commun/index.ts';
import { bib, busBibliotheque, rec, type Fichier } from '../bibliotheque/index.ts';
import { mfVersReperes } from '../extraction/index.ts';
import { lecture, seek, soundFontUtilisable } from '../lecture/index.ts';
import {
  detailMarqueur,
  type Contexte,
  type Famille,
  type FichierConnu,
  type Mode,
  mfFamilles,
  mfTexteFam,
  motsRecherche,
  normaliser,
  tempsMarqueur,
  tempsTexte,
  trouve,
} from './commun/familles.ts';
import { morceauxXml } from './commun/xml.ts';

const DEBOUNCE_MS = 90;
const ATTENTE_MS = 160;
const CACHE_MAX = 60;
const XML_CACHE_MAX = 200000;
const MARQUEURS_MAX = 500;

// Panel state; written only here.
const MF = {
  bloc: null as HTMLElement | null,
  corps: null as HTMLElement | null,
  cherche: null as HTMLInputElement | null,
  nom: null as HTMLElement | null,
  cle: '',
  langue: '',
  tok: 0,
  minuteur: 0 as ReturnType<typeof setTimeout> | 0,
  cache: new Map<string, FicheDetaillee>(),
  F: [] as Famille[],
  r: null as FicheDetaillee | null,
  rec: null as Fichier | null,
};

const visible = (): boolean => cfg['showMeta'] === true;

function contexte(): Contexte {
  // Numbers and dates in the interface's language, not the system's.
  const langue = codeLangue();
  const nf = new Intl.NumberFormat(langue, { maximumFractionDigits: 3 });
  return {
    tr: TR,
    nombre: (n) => nf.format(n),
    taille: (o) => fmtSize(o, TR),
    date: (ms) => new Date(ms).toLocaleString(langue, { dateStyle: 'medium', timeStyle: 'medium' }),
    db: (v) => {
      const x = Math.round(v * 10) / 10;
      return (x < 0 ? '−' : '') + NF.nf1.format(Math.abs(x));
    },
    soundfont: soundFontUtilisable(),
  };
}

function connu(f: Fichier): FichierConnu {
  const r = rec(f);
  const info = f.info as { ch?: number; sr?: number; bits?: number } | null;
  return {
    name: f.name,
    path: f.path,
    size: f.size,
    ext: f.ext,
    sub: f.sub,
    duration: f.duration,
    info: info ? { ch: info.ch ?? 0, sr: info.sr ?? 0, bits: info.bits ?? 0 } : null,
    tags: r.tags
      ? {
          titre: r.tags.titre,
          artiste: r.tags.artiste,
          album: r.tags.album,
          genre: r.tags.genre,
          annee: r.tags.annee,
          bpm: r.tags.bpm,
          ton: r.tags.ton,
          commentaire: r.tags.commentaire,
        }
      : null,
  };
}

function choisi(): Fichier | null {
  const id = bib.selId;
  return id === null ? null : (bib.files.get(id) ?? null);
}

/** Shows or hides the panel; with `dire`, says so in the status bar. */
export function mfMontrer(v: boolean, dire: boolean): void {
  reglerCfg('showMeta', v);
  saveCfg();
  appliquerVisibilite();
  // The layout lays the panel out only while it is shown.
  renderLay();
  if (dire) status(TR(v ? 'mf.montre' : 'mf.cache'), true);
  if (v) mfSuivre(true);
}

// Written only on a change: the layout observes the attribute and draws again, which calls here.
function appliquerVisibilite(): void {
  if (MF.bloc && MF.bloc.hidden !== !visible()) MF.bloc.hidden = !visible();
  const b = $('#metaBtn');
  if (b && b.getAttribute('aria-pressed') !== String(visible())) b.setAttribute('aria-pressed', String(visible()));
}

/** Two sheets, one over the other: the same drawing as the header's copy button. */
const ICONE_COPIER = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M9 9h10v11H9zM15 9V4H5v11h4" /></svg>';

/** Follows the list's choice: the load waits 90 ms (at once when forced) so that arrow keys do not read every file. */
export function mfSuivre(force: boolean): void {
  if (!visible() || SG.making) return;
  const f = choisi();
  const cle = f ? `${f.path || f.id}|${f.name}` : '';
  const langue = TR('mf.titre');
  if (!force && cle === MF.cle && langue === MF.langue) return;
  MF.cle = cle;
  MF.langue = langue;
  if (MF.minuteur) clearTimeout(MF.minuteur);
  MF.minuteur = 0;
  if (force) void mfCharger();
  else MF.minuteur = setTimeout(() => void mfCharger(), DEBOUNCE_MS);
}

async function mfCharger(): Promise<void> {
  MF.minuteur = 0;
  const tok = ++MF.tok;
  const f = choisi();
  MF.rec = f;
  if (MF.nom) {
    MF.nom.textContent = f?.name ?? '';
    MF.nom.title = f?.path ?? '';
  }
  if (!f) {
    MF.r = null;
    message(TR('mf.choisir'));
    return;
  }
  if (!NATIVE || f.path === '') {
    mfRendre(null, connu(f), 'edge');
    return;
  }
  const cle = `${f.path}|${f.size ?? ''}`;
  let r = MF.cache.get(cle) ?? null;
  if (!r) {
    const attente = setTimeout(() => {
      if (tok === MF.tok) message(TR('mf.lecture'), 'mf-attente');
    }, ATTENTE_MS);
    try {
      r = await appel('metadonnees_detail', { chemin: f.path });
    } catch {
      r = null;
    }
    clearTimeout(attente);
    if (tok !== MF.tok) return;
    if (r && r.xml.reduce((s, x) => s + x.texte.length, 0) < XML_CACHE_MAX) {
      MF.cache.delete(cle);
      MF.cache.set(cle, r);
      while (MF.cache.size > CACHE_MAX) MF.cache.delete(MF.cache.keys().next().value!);
    }
  }
  mfRendre(r, connu(f), r ? 'plein' : 'ancien');
}

function message(t: string, cls = ''): void {
  if (!MF.corps) return;
  MF.corps.replaceChildren(el('div', `mf-vide ${cls}`.trim(), t));
}

function fermes(): string[] {
  const v = cfg['mfFermes'];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

function basculerFerme(id: string, ferme: boolean): void {
  const l = fermes().filter((x) => x !== id);
  if (ferme) l.push(id);
  while (l.length > 60) l.shift();
  reglerCfg('mfFermes', l);
  saveCfg();
}

/** Draws the families; the same file drawn again keeps its scroll, another scrolls to the top. */
export function mfRendre(r: FicheDetaillee | null, d: FichierConnu | null, mode: Mode): void {
  const corps = MF.corps;
  if (!corps) return;
  const meme = MF.r !== null && r !== null && MF.r.chemin === r.chemin;
  const haut = corps.scrollTop;
  MF.r = r;
  const c = contexte();
  MF.F = mfFamilles(r, d, mode, c);
  const ferme = new Set(fermes());
  const frag = document.createDocumentFragment();
  for (const f of MF.F) frag.append(famille(f, ferme.has(f.id), c));
  if (MF.F.length === 0) frag.append(el('div', 'mf-vide', TR('mf.vide')));
  corps.replaceChildren(frag);
  corps.scrollTop = meme ? haut : 0;
  mfFiltrer();
}

function famille(f: Famille, ferme: boolean, c: Contexte): HTMLElement {
  const s = el('section', 'mf-fam');
  s.dataset['fam'] = f.id;
  s.classList.toggle('ferme', ferme);
  const h = el('div', 'mf-fam-h');
  const b = el('button', 'mf-tete');
  b.type = 'button';
  b.setAttribute('aria-expanded', String(!ferme));
  b.append(el('span', 'mf-chevron', '▾'), el('span', 'mf-titre', f.titre));
  const n = f.compte ?? f.rangs.length;
  if (n > 1 || f.id === 'marq') b.append(el('span', 'mf-compte', String(n)));
  if (f.sous) b.append(el('span', 'mf-sous', f.sous));
  b.addEventListener('click', () => {
    const maintenant = !s.classList.contains('ferme');
    s.classList.toggle('ferme', maintenant);
    b.setAttribute('aria-expanded', String(!maintenant));
    basculerFerme(f.id, maintenant);
  });
  const copier = el('button', 'ib sm mf-copier');
  copier.type = 'button';
  copier.innerHTML = ICONE_COPIER;
  copier.title = TR('mf.copierFam');
  copier.addEventListener('click', () => void copierTexte(mfTexteFam(f, c), copier, TR('mf.copieFam', { f: f.titre, n: mfTexteFam(f, c).split('\n').length })));
  h.append(b, copier);
  if (f.marqueurs) {
    const l = f.marqueurs;
    const tout = el('button', 'ib sm mf-reperes', TR('lb.mf.tout'));
    tout.type = 'button';
    tout.disabled = !l.some((m) => m.secondes !== null);
    tout.addEventListener('click', () => versReperes(l));
    h.append(tout);
  }
  s.append(h);
  const contenu = el('div', 'mf-contenu');
  if (f.pre !== undefined) contenu.append(blocXml(f.pre));
  if (f.marqueurs) contenu.append(...marqueurs(f.marqueurs, c));
  for (const r of f.rangs) {
    const ligne = el('div', `mf-rang${r.cls ? ` ${r.cls}` : ''}`);
    const lab = el('div', 'mf-lab', r.lab);
    if (r.cle) lab.append(el('div', 'mf-cle', r.cle));
    const v = el('button', `mf-val${r.mono ? ' mono' : ''}`, r.val);
    v.type = 'button';
    v.addEventListener('click', () => {
      if (selectionDans(v)) return;
      const court = r.val.replace(/\s+/g, ' ');
      void copierTexte(r.val, v, TR('mf.copieVal', { v: court.length > 60 ? `${court.slice(0, 57)}…` : court }));
    });
    ligne.dataset['cherche'] = normaliser(`${r.lab} ${r.cle ?? ''} ${r.val}`);
    ligne.append(lab, v);
    contenu.append(ligne);
  }
  s.append(contenu);
  return s;
}

/** The XML text coloured by runs of text nodes; long texts shown plainly. */
function blocXml(texte: string): HTMLElement {
  const pre = el('pre', 'mf-xml');
  pre.tabIndex = 0;
  pre.dataset['cherche'] = normaliser(texte);
  if (texte.length < XML_CACHE_MAX) {
    for (const m of morceauxXml(texte)) {
      if (m.cls === '') pre.append(document.createTextNode(m.texte));
      else pre.append(el('span', m.cls, m.texte));
    }
  } else {
    pre.textContent = texte;
  }
  const copier = () => void copierTexte(texte, pre, TR('mf.copieVal', { v: texte.replace(/\s+/g, ' ').slice(0, 57) + '…' }));
  pre.addEventListener('click', () => {
    if (!selectionDans(pre)) copier();
  });
  pre.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      copier();
    }
  });
  return pre;
}

function marqueurs(l: readonly Marqueur[], c: Contexte): HTMLElement[] {
  const out: HTMLElement[] = [];
  l.slice(0, MARQUEURS_MAX).forEach((m, i) => {
    const ligne = el('div', 'mf-marq');
    ligne.append(el('span', `mf-point ${m.genre}`), el('span', 'mf-num', String(i + 1)));
    const texte = el('div', 'mf-marq-t');
    texte.append(el('div', 'mono', tempsMarqueur(m, c)));
    if (m.nom) texte.append(el('div', 'mf-marq-nom', m.nom));
    texte.append(el('div', 'mf-marq-d', detailMarqueur(m, TR)));
    ligne.append(texte);
    const un = el('button', 'ib sm mf-repere', TR('lb.mf.un'));
    un.type = 'button';
    un.disabled = m.secondes === null;
    un.addEventListener('click', () => versReperes([m]));
    ligne.append(un);
    const t = m.secondes;
    if (t !== null && MF.rec && MF.rec === lecture.current) {
      const aller = el('button', 'ib sm mf-aller', TR('lb.mf.aller'));
      aller.type = 'button';
      aller.addEventListener('click', () => {
        seek(t);
        status(TR('lb.mf.lire', { t: tempsTexte(t) }), true);
      });
      ligne.append(aller);
    }
    ligne.dataset['cherche'] = normaliser(`${m.nom ?? ''} ${m.note ?? ''} ${detailMarqueur(m, TR)}`);
    out.push(ligne);
  });
  if (l.length > MARQUEURS_MAX) out.push(el('div', 'mf-vide', TR('mf.etAutres', { n: l.length - MARQUEURS_MAX })));
  return out;
}

/** The markers' starts and ends become the page markers of the file shown. */
function versReperes(l: readonly Marqueur[]): void {
  const f = MF.rec;
  if (!f) return;
  const temps = l.flatMap((m) => [m.secondes, m.fin_secondes]).filter((t): t is number => t !== null);
  mfVersReperes(f, temps, MF.r?.technique.duree ?? null);
}

/** A click that ends a text selection inside the element copies nothing. */
function selectionDans(e: HTMLElement): boolean {
  const s = getSelection();
  return s !== null && !s.isCollapsed && s.anchorNode !== null && e.contains(s.anchorNode);
}

async function copierTexte(texte: string, e: HTMLElement, dit: string): Promise<void> {
  const ok = await copierPressePapier(texte);
  if (!ok) {
    status(TR('mf.copieRate'), true);
    return;
  }
  e.classList.add('mf-copie');
  setTimeout(() => e.classList.remove('mf-copie'), 900);
  status(dit, true);
}

function mfCopierTout(): void {
  if (MF.F.length === 0 || !MF.corps) {
    status(TR('mf.choisir'), true);
    return;
  }
  const c = contexte();
  const texte = MF.F.map((f) => mfTexteFam(f, c)).join('\n\n');
  void copierTexte(texte, MF.corps, TR('mf.copieFam', { f: MF.rec?.name ?? '', n: texte.split('\n').length }));
}

/** The panel search: a row or XML block stays when its text holds every word; a family with none visible hides. */
export function mfFiltrer(): void {
  const corps = MF.corps;
  if (!corps) return;
  const mots = motsRecherche(MF.cherche?.value ?? '');
  corps.classList.toggle('mf-recherche', mots.length > 0);
  for (const s of corps.querySelectorAll<HTMLElement>('.mf-fam')) {
    let vus = 0;
    for (const e of s.querySelectorAll<HTMLElement>('[data-cherche]')) {
      const ok = mots.length === 0 || trouve(e.dataset['cherche']!, mots);
      e.hidden = !ok;
      if (ok) vus++;
    }
    s.hidden = mots.length > 0 && vus === 0;
  }
}

export function installerPanneau(): void {
  MF.bloc = $('section[data-p="meta"]');
  MF.corps = $('#mfCorps');
  MF.cherche = $<HTMLInputElement>('#mfCherche');
  MF.nom = $('#mfNom');
  appliquerVisibilite();
  $('#metaBtn')?.addEventListener('click', () => mfMontrer(!visible(), true));
  $('#mfMasquer')?.addEventListener('click', () => mfMontrer(false, true));
  $('#mfCopier')?.addEventListener('click', mfCopierTout);
  MF.cherche?.addEventListener('input', mfFiltrer);
  MF.cherche?.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      if (MF.cherche!.value !== '') {
        MF.cherche!.value = '';
        mfFiltrer();
      } else MF.cherche!.blur();
    } else if (e.key === 'ArrowDown') {
      const v = MF.corps?.querySelector<HTMLElement>('.mf-fam:not([hidden]) .mf-val:not([hidden]), .mf-xml:not([hidden])');
      if (v) {
        e.preventDefault();
        v.focus();
      }
    }
  });
  addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.repeat || e.key.toLowerCase() !== 'i') return;
    if (SG.making || SG.gest) return;
    const t = e.target;
    if (t instanceof HTMLTextAreaElement || (t instanceof HTMLElement && t.isContentEditable) || (t instanceof Element && dansReglages(t))) return;
    if (dansChamp(t) && t !== MF.cherche) return;
    e.preventDefault();
    mfMontrer(!visible(), true);
  });
  // Every change of the list's row states may be a change of the choice.
  busBibliotheque.sur('ligne', () => mfSuivre(false));
  busBibliotheque.sur('dossierMontre', () => mfSuivre(false));
  busCadre.sur('langue', () => {
    if (MF.r || MF.rec) mfRendre(MF.r, MF.rec ? connu(MF.rec) : null, MF.r ? 'plein' : NATIVE ? 'ancien' : 'edge');
    MF.langue = TR('mf.titre');
  });
  busCadre.sur('dispositionRendue', appliquerVisibilite);
  busCadre.sur('reglagesRemis', (cles) => {
    if (cles.has('showMeta')) {
      appliquerVisibilite();
      renderLay();
    }
  });
  if (visible()) mfSuivre(true);
  else message(TR('mf.choisir'));
}
