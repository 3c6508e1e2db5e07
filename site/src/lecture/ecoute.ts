// The monitoring and normalisation controls: the "Écoute" button beside the
// volume with its pills and menu, the same controls in the settings, the
// keys O, D and N, the settings sent to the engine, the gain it applies, and
// on the browser path the page's own normalisation (measured in a worker).

import { bib, busBibliotheque, clavierActif, dossierDe, lkRangee, rec, urlOf, type Fichier } from '../bibliotheque/index.ts';
import {
  $,
  appel,
  busCadre,
  cfg,
  dansChamp,
  decimaleLangue,
  declarerSection,
  demarrerTravailleur,
  el,
  LKEYS,
  lSnap,
  NATIVE,
  reglerCfg,
  saveCfg,
  status,
  toggleSettings,
  TR,
  undoOffer,
  type Cfg,
  type Travailleur,
  type CleTexte,
} from '../cadre/index.ts';
import {
  albumDe,
  argsEcoute,
  cleAlbum,
  cleFichier,
  deplacerMode,
  ecouteNeutre,
  gainSonie,
  LA_CIBLES,
  LA_DEF,
  LA_MODES,
  lireEcoute,
  lireNorm,
  mesureAlbum,
  MESURE_DUREE_MAX,
  MESURE_OCTETS_MAX,
  modeSuivant,
  modesRetires,
  noterMesure,
  ordreModes,
  sonderMaintenant,
  type CleEcoute,
  type FichierAlbum,
  type Mesure,
  type ModeEcoute,
  type ReglagesEcoutePage,
} from './commun/ecoute.ts';
import { mesurer, type ResultatSonie } from './commun/sonie.ts';
import type { ProtocoleSonie } from './commun/sonie_protocole.ts';
import { fmtDec1 } from './commun/volume.ts';
import { ST } from './etat.ts';
import { busLecture } from './evenements.ts';
import { gainNormGraphe, reglerGraphe } from './graphe.ts';
import { audio } from './lecteur.ts';
import TravailleurSonie from './sonie.travailleur.ts?worker&inline';
import { goNext } from './transport.ts';

/** The controls' state; only this module writes it. */
export const LA = {
  /** The normalisation gain shown (dB) or none, and whether a measurement is pending. */
  vue: { db: null as number | null, attente: false, album: false },
  /** Browser path: measurements by file key, oldest first. */
  mes: new Map<string, Mesure>(),
  enCours: new Set<string>(),
  /** The key of the album last sent. */
  album: '',
  /** The track the state belongs to. */
  piste: '',
  /** The hover text of the last measurement, and the track it was asked for. */
  detail: '',
  detailDe: '',
  sondage: false,
  sondeur: 0,
  pauseMinuteur: 0,
  mesureMinuteur: 0,
  /** The loudness worker; false once it failed or could not start. */
  worker: null as Travailleur<ProtocoleSonie> | null | false,
};

const NOMS_MODES: Record<ModeEcoute, CleTexte> = {
  stereo: 'ecStereo',
  mono: 'ecMono',
  gauche: 'ecGauche',
  droite: 'ecDroite',
  mid: 'ecMid',
  side: 'ecSide',
};

export const reglagesEcoute = (): ReglagesEcoutePage => lireEcoute(cfg);
const norm = () => lireNorm(cfg);
/** The page has the engine adapter: the settings go to the engine. */
const avecMoteur = (): boolean => NATIVE && (audio.isNative || audio.secours !== undefined);
/** The current file plays through the engine. */
const natif = (): boolean => NATIVE && audio.isNative;

const dB = (n: number, plus = true): string => fmtDec1(n, decimaleLangue(), plus);
/** A target in whole LUFS with the true minus sign. */
const cibleTexte = (c: number): string => (c < 0 ? `\u2212${-c}` : String(c));

// ---- to the engine --------------------------------------------------------------

export function laEnvoyer(): void {
  if (!avecMoteur()) return;
  const n = norm();
  appel('moteur_ecoute', argsEcoute(reglagesEcoute())).catch(() => {});
  appel('moteur_normalisation', { actif: n.actif, cible: n.cible, album: n.album }).catch(() => {});
  laAlbum(true);
}

function versAlbum(f: Fichier): FichierAlbum {
  const t = rec(f).tags;
  return { id: f.id, path: f.path || null, dossier: f.path ? dossierDe(f.path) : (f.node?.id ?? null), album: t?.album ?? null };
}

/** The current file's album (empty when there is none). */
export function laAlbumDe(f: Fichier | null): FichierAlbum[] {
  return albumDe(f ? versAlbum(f) : null, bib.view.map(versAlbum), norm(), cfg.shuffle === true);
}

/** Sends the album when it changed (or when forced). */
export function laAlbum(force: boolean): void {
  const membres = laAlbumDe(ST.current);
  const cle = cleAlbum(membres);
  if (cle === LA.album && !force) return;
  LA.album = cle;
  if (avecMoteur()) appel('moteur_album', { chemins: membres.flatMap((m) => (m.path ? [m.path] : [])) }).catch(() => {});
}

// ---- the gain shown ---------------------------------------------------------------

function poserVue(db: number | null, attente: boolean, album: boolean): void {
  if (LA.vue.db === db && LA.vue.attente === attente && LA.vue.album === album) return;
  LA.vue = { db, attente, album };
  renderEtat();
}

/** The half-second poll of the gain the engine applies. */
function laSonder(): void {
  const n = norm();
  if (!n.actif || !ST.current) {
    poserVue(null, false, false);
    return;
  }
  if (!natif() || !sonderMaintenant(n.actif, true, LA.sondage, audio.paused, LA.vue.attente)) return;
  LA.sondage = true;
  appel('moteur_etat')
    .then((e) => {
      const db = typeof e.normalisation === 'number' && Number.isFinite(e.normalisation) ? e.normalisation : null;
      poserVue(db, e.norm_attente === true, LA.album !== '');
    })
    .catch(() => {})
    .finally(() => (LA.sondage = false));
}

/** A snapshot of the engine's own looks (its long poll answers at each change of the gain in force). */
function laGainMoteur(g: { db: number | null; attente: boolean }): void {
  if (!norm().actif || !ST.current || !natif()) return;
  poserVue(g.db, g.attente, LA.album !== '');
}

/** The poll runs only while normalisation is on. */
function sondeur(): void {
  const actif = norm().actif;
  if (actif && !LA.sondeur) LA.sondeur = window.setInterval(laSonder, 500);
  else if (!actif && LA.sondeur) {
    clearInterval(LA.sondeur);
    LA.sondeur = 0;
    poserVue(null, false, false);
  }
}

// ---- browser path -------------------------------------------------------------------

const cleCourante = (): string => (ST.current ? cleFichier({ id: ST.current.id, path: ST.current.path || null }) : '');

/** The browser path's gain of the current track: album, own, or pending at 0 dB. */
function laGainEdge(): { db: number; attente: boolean; album: boolean } {
  const n = norm();
  if (!n.actif || !ST.current) return { db: 0, attente: false, album: false };
  const membres = laAlbumDe(ST.current);
  if (membres.length > 0) {
    const m = membres.map((x) => LA.mes.get(cleFichier(x)));
    if (m.every((x) => x !== undefined)) {
      const a = mesureAlbum(m as Mesure[]);
      return { db: gainSonie(a.lufs, a.crete, n.cible), attente: false, album: true };
    }
  }
  const m = LA.mes.get(cleCourante());
  if (!m) return { db: 0, attente: true, album: false };
  return { db: gainSonie(m.lufs, m.crete, n.cible), attente: false, album: false };
}

/** Applies the browser path's gain: a ramp of 0.3 s, or at once on a track change. */
function laNormEdge(rampe: number): void {
  if (natif()) return;
  const g = laGainEdge();
  gainNormGraphe(g.db, rampe);
  poserVue(norm().actif && ST.current ? (g.attente ? null : g.db) : null, g.attente, g.album);
}

function travailleur(): Travailleur<ProtocoleSonie> | null {
  if (LA.worker && LA.worker.hors) LA.worker = false;
  if (LA.worker === null) LA.worker = demarrerTravailleur<ProtocoleSonie>(TravailleurSonie) ?? false;
  return LA.worker || null;
}

/** Measures decoded channels in the worker (copies of them move there), or in place without one. */
async function mesurerCanaux(canaux: Float32Array[], rate: number): Promise<ResultatSonie | null> {
  const w = travailleur();
  if (!w) return mesurer(canaux, rate);
  const copies = canaux.map((c) => c.slice());
  try {
    return await w.demander('mesurer', { canaux: copies, rate }, { transferer: copies.map((c) => c.buffer) });
  } catch {
    // The worker failed: measured in place, as every later file; a measurement that failed in it is none.
    return w.hors ? mesurer(canaux, rate) : null;
  }
}

/** Decodes and measures one file of the browser path; too large, too long or undecodable: no loudness. */
async function laMesurerFichier(f: Fichier): Promise<void> {
  const cle = cleFichier({ id: f.id, path: f.path || null });
  if (LA.mes.has(cle) || LA.enCours.has(cle)) return;
  LA.enCours.add(cle);
  let m: Mesure = { lufs: null, crete: -Infinity, duree: 0 };
  try {
    const url = urlOf(f);
    if (url && !(f.size !== null && f.size > MESURE_OCTETS_MAX) && !(f.duration !== null && f.duration > MESURE_DUREE_MAX)) {
      const octets = await (await fetch(url)).arrayBuffer();
      const ctx = new OfflineAudioContext(1, 1, 44100);
      const b = await ctx.decodeAudioData(octets);
      if (b.duration <= MESURE_DUREE_MAX) {
        const canaux = Array.from({ length: b.numberOfChannels }, (_, c) => b.getChannelData(c));
        const r = await mesurerCanaux(canaux, b.sampleRate);
        m = { lufs: r?.lufs ?? null, crete: r?.creteDbtp ?? -Infinity, duree: b.duration };
      }
    }
  } catch {
    // undecodable: recorded without loudness, played at 0 dB
  }
  LA.enCours.delete(cle);
  noterMesure(LA.mes, cle, m);
  const membre = laAlbumDe(ST.current).some((x) => cleFichier(x) === cle);
  if (cle === cleCourante() || membre) laNormEdge(0.3);
}

// ---- track start -------------------------------------------------------------------

function laPiste(): void {
  LA.detail = '';
  LA.detailDe = '';
  LA.piste = cleCourante();
  laAlbum(false);
  clearTimeout(LA.mesureMinuteur);
  if (natif()) {
    if (norm().actif) poserVue(null, true, LA.album !== '');
    laSonder();
    return;
  }
  laNormEdge(0);
  const f = ST.current;
  if (!f || !norm().actif || LA.mes.has(cleCourante())) return;
  LA.mesureMinuteur = window.setTimeout(() => {
    if (ST.current === f && norm().actif) void laMesurerFichier(f);
  }, 1500);
}

/** The hover text: the engine's measurement, or the browser path's. */
async function laDetail(): Promise<void> {
  const f = ST.current;
  if (!norm().actif || !f) return;
  const cle = cleCourante();
  if (LA.detailDe === cle && LA.detail) return appliquerDetail();
  LA.detailDe = cle;
  let l: number | null = null;
  let c: number | null = null;
  let g: number | null = null;
  if (natif() && f.path) {
    try {
      const r = await appel('sonie_mesure', { chemin: f.path });
      if (r) {
        l = r.lufs;
        c = r.crete;
        g = r.gain;
      }
    } catch {
      return;
    }
  } else {
    const m = LA.mes.get(cle);
    if (!m) return;
    l = m.lufs;
    c = Number.isFinite(m.crete) ? m.crete : null;
    g = gainSonie(m.lufs, m.crete, norm().cible);
  }
  if (cleCourante() !== cle) return;
  const t = (n: number | null, plus = false) => (n === null || !Number.isFinite(n) ? '—' : dB(n, plus));
  LA.detail = TR('normDetail', { l: t(l), c: t(c), g: t(g, true) });
  appliquerDetail();
}

function appliquerDetail(): void {
  for (const e of [$('#ecBtn'), ...document.querySelectorAll<HTMLElement>('.la-etat')]) if (e) e.title = LA.detail || (e.id === 'ecBtn' ? TR('ecBtnT') : '');
}

// ---- settings ---------------------------------------------------------------------------

/** Sets one listening or normalisation setting, saves, sends, updates the graph; says it unless `quiet`. */
export function laRegler<K extends CleEcoute>(cle: K, valeur: Exclude<Cfg[K], undefined>, quiet = false): void {
  const avant = cfg[cle];
  reglerCfg(cle, valeur);
  saveCfg();
  laEnvoyer();
  reglerGraphe(reglagesEcoute());
  if (cle === 'norm' || cle === 'normCible' || cle === 'normAlbum') {
    LA.album = '';
    laAlbum(true);
    LA.detail = '';
    LA.detailDe = '';
    sondeur();
    if (natif() && norm().actif) {
      poserVue(null, true, LA.vue.album);
      setTimeout(laSonder, 120);
    } else laNormEdge(0.3);
    if (!natif() && norm().actif && ST.current && !LA.mes.has(cleCourante())) void laMesurerFichier(ST.current);
  }
  renderTout();
  if (quiet || avant === valeur) return;
  if (cle === 'ecMode') status(TR('ecModeStatut', { m: TR(NOMS_MODES[valeur as ModeEcoute]) }), true);
  else if (cle === 'ecAtt') status(TR(valeur ? 'ecAttStatut' : 'ecAttFin'), true);
  else if (cle === 'norm') status(valeur ? TR('normActive', { c: cibleTexte(norm().cible) }) : TR('normCoupee'), true);
}

export function laModeSuivant(sens: 1 | -1): void {
  laRegler('ecMode', modeSuivant(reglagesEcoute().mode, sens, cfg['ecOrdre'], modesRetires(cfg['ecRetires'])));
}

/** The mode named by an order ("ecoute:mono"); anything but one of the six does nothing. */
export function laChoisirMode(m: string | undefined): void {
  if ((LA_MODES as readonly (string | undefined)[]).includes(m)) laRegler('ecMode', m as ModeEcoute);
}

// ---- the user's order of the modes ---------------------------------------------------------

const ORDRE_DEFAUT = LA_MODES.join('|');
let trayOuvert = false;

/** Stores the order and the removals (null when at their defaults), undoably, then redraws. */
function ecrireModes(ordre: readonly ModeEcoute[], retires: ReadonlySet<ModeEcoute>, message: string, focus: string | null): void {
  const avant = lSnap();
  reglerCfg('ecOrdre', ordre.join('|') === ORDRE_DEFAUT ? null : [...ordre]);
  reglerCfg('ecRetires', retires.size === 0 ? null : ordreModes(ordre).filter((m) => retires.has(m)));
  saveCfg();
  status(message, true);
  undoOffer(avant);
  renderTout();
  if (focus) $<HTMLElement>(`#ecSet .la-ordre [data-cle="${focus}"]`)?.focus();
}

function laRetirerMode(m: ModeEcoute): void {
  const retires = modesRetires(cfg['ecRetires']);
  if (m === 'stereo' || retires.has(m)) return;
  retires.add(m);
  const actif = reglagesEcoute().mode === m;
  const nom = TR(NOMS_MODES[m]);
  if (actif) laRegler('ecMode', 'stereo', true);
  ecrireModes(
    ordreModes(cfg['ecOrdre']),
    retires,
    actif ? TR('ec.st.retireRetour', { name: nom, m: TR(NOMS_MODES.stereo) }) : TR('ec.st.retire', { name: nom }),
    null,
  );
}

function laRemettreMode(m: ModeEcoute): void {
  const retires = modesRetires(cfg['ecRetires']);
  if (!retires.delete(m)) return;
  const sans = ordreModes(cfg['ecOrdre']).filter((x) => x !== m);
  const derniere = sans.filter((x) => !retires.has(x)).at(-1) ?? 'stereo';
  if (retires.size === 0) trayOuvert = false;
  // Back at the end of the visible ones.
  ecrireModes(deplacerMode(sans, m, sans.indexOf(derniere) + 1), retires, TR('ec.st.ajoute', { name: TR(NOMS_MODES[m]) }), m);
}

/** The button that chooses mode `m`, pressed when it is the active one. */
function boutonMode(m: ModeEcoute, actif: ModeEcoute): HTMLButtonElement {
  const b = el('button', 'btn sm');
  b.type = 'button';
  b.dataset['mode'] = m;
  b.textContent = TR(NOMS_MODES[m]);
  b.setAttribute('aria-pressed', String(actif === m));
  b.addEventListener('click', () => laRegler('ecMode', m));
  return b;
}

/** The settings' list of the modes: handle, Alt + arrows, cross, the tray of removed ones, "Ordre d’origine". */
function listeModes(): HTMLElement {
  const r = reglagesEcoute();
  const retires = modesRetires(cfg['ecRetires']);
  const ordre = ordreModes(cfg['ecOrdre']);
  const visibles = ordre.filter((m) => !retires.has(m));
  const boite = el('div', 'la-ordre');
  const liste = el('div', 'la-ordre-liste');
  for (const m of visibles) {
    const ligne = el('div', 'la-ordre-ligne');
    ligne.dataset['cle'] = m;
    ligne.tabIndex = 0;
    ligne.append(boutonMode(m, r.mode));
    liste.append(ligne);
  }
  lkRangee(liste, {
    nom: (cle) => TR(NOMS_MODES[cle as ModeEcoute]),
    deplacer: (cle, place) => {
      // `place` counts the visible modes: the removed ones keep their places around them.
      const m = cle as ModeEcoute;
      const autres = visibles.filter((x) => x !== m);
      const apres = autres[place];
      const sans = ordre.filter((x) => x !== m);
      const i = apres ? sans.indexOf(apres) : sans.indexOf(autres.at(-1) ?? 'stereo') + 1;
      ecrireModes(deplacerMode(sans, m, i), retires, TR('lk.st.deplace', { name: TR(NOMS_MODES[m]) }), m);
    },
    retirer: (cle) => laRetirerMode(cle as ModeEcoute),
    sansX: (cle) => (cle === 'stereo' ? TR('ec.st.stereo') : null),
  });
  boite.append(liste);
  const pied = el('div', 'la-ordre-pied');
  if (retires.size > 0) {
    const plus = el('button', 'btn sm la-ajouter', `+ ${TR('lk.ajouter')} (${retires.size})`);
    plus.type = 'button';
    plus.title = TR('ec.ajouter.t');
    plus.setAttribute('aria-expanded', String(trayOuvert));
    plus.addEventListener('click', () => {
      trayOuvert = !trayOuvert;
      renderTout();
      $<HTMLElement>('#ecSet .la-ajouter')?.focus();
    });
    pied.append(plus);
  }
  if (cfg['ecOrdre'] != null || retires.size > 0) {
    const o = el('button', 'btn sm la-origine', TR('lk.origine'));
    o.type = 'button';
    o.title = TR('ec.origine.t');
    o.addEventListener('click', () => {
      trayOuvert = false;
      ecrireModes(LA_MODES, new Set(), TR('lk.st.origine'), null);
    });
    pied.append(o);
  }
  if (pied.childElementCount > 0) boite.append(pied);
  if (trayOuvert && retires.size > 0) {
    const tray = el('div', 'la-retires');
    tray.setAttribute('role', 'group');
    tray.setAttribute('aria-label', TR('ec.retires'));
    tray.append(el('div', 'lab', TR('ec.retires')));
    for (const m of ordre.filter((x) => retires.has(x))) {
      const b = el('button', 'btn sm', TR('lk.remettre', { name: TR(NOMS_MODES[m]) }));
      b.type = 'button';
      b.dataset['remettre'] = m;
      b.addEventListener('click', () => laRemettreMode(m));
      tray.append(b);
    }
    boite.append(tray);
  }
  return boite;
}

export function laBascule(cle: 'ecAtt' | 'ecCf' | 'norm' | 'normAlbum'): void {
  laRegler(cle, cfg[cle] !== true);
}

function laNeutre(): void {
  for (const k of ['ecMode', 'ecAtt', 'ecCf', 'ecGain'] as const) laRegler(k, LA_DEF[k], true);
  status(TR('ecNeutreStatut'), true);
}

// ---- drawing ------------------------------------------------------------------------------

function texteEtat(): string {
  const n = norm();
  if (!n.actif) return TR('normCoupee');
  if (LA.vue.attente) return TR('normMesure');
  if (LA.vue.db !== null) return TR('normApplique', { g: dB(LA.vue.db) }) + (LA.vue.album ? ` · ${TR('normAlbumCourt')}` : '');
  return TR('normActive', { c: cibleTexte(n.cible) });
}

/** The pills of the button: [full text, numbers only]. */
function pilules(): [string, string][] {
  const r = reglagesEcoute();
  const n = norm();
  const p: [string, string][] = [];
  if (r.mode !== 'stereo') p.push([TR(NOMS_MODES[r.mode]), TR(NOMS_MODES[r.mode])]);
  if (r.attenuation) p.push([TR('ecAttenuer'), TR('ecAttenuer')]);
  if (r.gain !== 0) p.push([TR('ecGainCourt', { g: dB(r.gain) }), dB(r.gain)]);
  if (r.crossfeed) p.push([TR('ecCfCourt'), 'CF']);
  if (n.actif) {
    if (LA.vue.attente) p.push([TR('normMesure'), '…']);
    else if (LA.vue.db !== null) p.push([TR('normApplique', { g: dB(LA.vue.db) }), dB(LA.vue.db)]);
    else p.push([TR('normCourt'), 'N']);
  }
  return p;
}

function renderEtat(): void {
  const t = texteEtat();
  for (const e of document.querySelectorAll<HTMLElement>('.la-etat')) if (e.textContent !== t) e.textContent = t;
  const b = $('#ecEtat');
  if (!b) return;
  const etroit = ($('[data-b="vol"]')?.getBoundingClientRect().width ?? 999) < 180;
  const texte = pilules()
    .map(([plein, court]) => (etroit ? court : plein))
    .join('\u0000');
  if (b.dataset['v'] === texte) return;
  b.dataset['v'] = texte;
  b.replaceChildren(
    ...pilules().map(([plein, court]) => {
      const s = el('span', 'la-pilule');
      s.textContent = etroit ? court : plein;
      return s;
    }),
  );
}

/** The controls shared by the menu and the settings; the settings add the pause between files. */
function laControles(reglages: boolean): HTMLElement {
  const r = reglagesEcoute();
  const n = norm();
  const boite = el('div', 'la-controles');
  const titre = el('div', 'la-titre');
  titre.textContent = TR('ecTitre');
  boite.append(titre);
  if (!reglages) {
    const b = el('button', 'btn sm la-neutre');
    b.type = 'button';
    b.textContent = TR('ecNeutre');
    b.title = TR('ecNeutreT');
    b.disabled = ecouteNeutre(r);
    b.addEventListener('click', laNeutre);
    boite.append(b);
  }
  const lm = el('div', 'lab');
  lm.textContent = TR('ecouteMode');
  const retires = modesRetires(cfg['ecRetires']);
  const modes = el('div', 'seg la-modes');
  modes.setAttribute('role', 'group');
  for (const m of ordreModes(cfg['ecOrdre']).filter((x) => !retires.has(x))) modes.append(boutonMode(m, r.mode));
  boite.append(lm, reglages ? listeModes() : modes);
  const case_ = (cle: 'ecAtt' | 'ecCf' | 'norm' | 'normAlbum', texte: string, actif = true): HTMLLabelElement => {
    const l = el('label', 'chk');
    // Extra words the settings search finds this switch by.
    if (cle === 'ecAtt') l.dataset['kw'] = 'lo.kw.att';
    if (cle === 'norm') l.dataset['kw'] = 'lo.kw.norm';
    const c = el('input');
    c.type = 'checkbox';
    c.dataset['cle'] = cle;
    c.checked = cfg[cle] === true;
    c.disabled = !actif;
    c.addEventListener('change', () => {
      laRegler(cle, c.checked);
      c.blur();
    });
    const s = el('span');
    s.textContent = texte;
    l.append(c, s);
    return l;
  };
  const cf = case_('ecCf', TR('ecCrossfeed'));
  const cfInactif = r.crossfeed && r.mode !== 'stereo';
  cf.classList.toggle('terne', cfInactif);
  boite.append(case_('ecAtt', TR('ecAttenuer')), cf);
  if (cfInactif) {
    const note = el('div', 'note');
    note.textContent = TR('ecCfStereo');
    boite.append(note);
  }
  const glisseur = (
    lab: string,
    min: number,
    max: number,
    pas: number,
    valeur: number,
    texte: (v: number) => string,
    poser: (v: number) => void,
    raz?: number,
  ): HTMLElement => {
    const l = el('label', 'la-glisseur');
    const t = el('span');
    t.textContent = lab;
    const i = el('input');
    i.type = 'range';
    i.min = String(min);
    i.max = String(max);
    i.step = String(pas);
    i.value = String(valeur);
    const v = el('span', 'reg-val');
    v.textContent = texte(valeur);
    i.addEventListener('input', () => {
      v.textContent = texte(Number(i.value));
      poser(Number(i.value));
    });
    if (raz !== undefined)
      i.addEventListener('dblclick', () => {
        i.value = String(raz);
        v.textContent = texte(raz);
        poser(raz);
      });
    l.append(t, i, v);
    return l;
  };
  const gain = glisseur(
    TR('ecGain'),
    -24,
    12,
    0.5,
    r.gain,
    (g) => `${dB(g)} dB`,
    (g) => laRegler('ecGain', g, true),
    0,
  );
  gain.dataset['kw'] = 'lo.kw.gain';
  boite.append(gain);
  if (reglages)
    boite.append(
      glisseur(
        TR('ecPause'),
        0,
        10,
        0.5,
        r.pause,
        (p) => (p === 0 ? TR('ecPauseZero') : TR('ecPauseVal', { n: fmtDec1(p, decimaleLangue()) })),
        (p) => laRegler('ecPause', p, true),
      ),
    );
  boite.append(case_('norm', TR('normaliser')));
  const lc = el('div', 'lab');
  lc.textContent = TR('normCible');
  const cibles = el('div', 'seg la-cibles');
  for (const c of LA_CIBLES) {
    const b = el('button', 'btn sm');
    b.type = 'button';
    b.dataset['cible'] = String(c);
    b.textContent = TR('normC', { c: cibleTexte(c) });
    b.disabled = !n.actif;
    b.setAttribute('aria-pressed', String(n.cible === c));
    b.addEventListener('click', () => laRegler('normCible', c));
    cibles.append(b);
  }
  boite.append(lc, cibles, case_('normAlbum', TR('normAlbum'), n.actif));
  const etat = el('div', 'la-etat');
  etat.textContent = texteEtat();
  etat.addEventListener('pointerenter', () => void laDetail());
  boite.append(etat);
  if (!reglages) {
    const lien = el('button', 'mlien');
    lien.type = 'button';
    lien.textContent = TR('ecReglages');
    lien.addEventListener('click', () => {
      fermerMenu();
      toggleSettings();
    });
    const aide = el('div', 'note');
    aide.textContent = TR('ecRaccourcis');
    boite.append(lien, aide);
  }
  return boite;
}

export function renderTout(): void {
  const m = $('#ecMenu');
  if (m && !m.hidden) m.replaceChildren(laControles(false));
  const s = $('#ecSet');
  if (s) s.replaceChildren(laControles(true));
  renderEtat();
  appliquerDetail();
}

// ---- the menu --------------------------------------------------------------------------------

function ouvrirMenu(): void {
  const m = $('#ecMenu');
  const b = $('#ecBtn');
  if (!m || !b) return;
  m.replaceChildren(laControles(false));
  m.hidden = false;
  m.style.position = 'fixed';
  const r = b.getBoundingClientRect();
  const w = m.offsetWidth;
  const h = m.offsetHeight;
  m.style.left = `${Math.max(4, Math.min(innerWidth - w - 4, r.right - w))}px`;
  m.style.top = `${r.top - h - 6 >= 4 ? r.top - h - 6 : r.bottom + 6}px`;
  b.setAttribute('aria-expanded', 'true');
}

function fermerMenu(): void {
  const m = $('#ecMenu');
  if (!m || m.hidden) return;
  m.hidden = true;
  m.replaceChildren();
  $('#ecBtn')?.setAttribute('aria-expanded', 'false');
}

/** O / Shift + O the modes, D the −20 dB, N the normalisation. */
function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey || e.repeat || dansChamp(e.target) || !clavierActif()) return;
  const k = e.key.toLowerCase();
  if (k === 'o') laModeSuivant(e.shiftKey ? -1 : 1);
  else if (e.shiftKey) return;
  else if (k === 'd') laBascule('ecAtt');
  else if (k === 'n') laBascule('norm');
  else if (k === 'escape' && !($('#ecMenu')?.hidden ?? true)) fermerMenu();
  else return;
  e.preventDefault();
}

/** At the end of a file, with a pause set, the page waits before the next one. */
function laPauseAvantSuivant(r: { pris: boolean }): void {
  const p = reglagesEcoute().pause;
  if (r.pris || p <= 0) return;
  r.pris = true;
  const f = ST.current;
  const tok = ST.playTok;
  status(TR('ecPauseStatut', { n: fmtDec1(p, decimaleLangue()) }), true);
  clearTimeout(LA.pauseMinuteur);
  LA.pauseMinuteur = window.setTimeout(
    () => {
      if (ST.current !== f || ST.playTok !== tok || ST.wantPlay || !audio.paused) return;
      goNext(true);
      if (ST.current !== f) ST.chainRec = ST.current;
    },
    Math.round(p * 1000),
  );
}

export function installerControlesEcoute(): void {
  const b = $('#ecBtn');
  if (b) {
    b.hidden = false;
    b.setAttribute('aria-haspopup', 'menu');
    b.setAttribute('aria-expanded', 'false');
    b.title = TR('ecBtnT');
    b.setAttribute('aria-label', TR('ecoute'));
    b.dataset['i18nAria'] = 'ecoute';
    b.addEventListener('click', () => (($('#ecMenu')?.hidden ?? true) ? ouvrirMenu() : fermerMenu()));
    b.addEventListener('auxclick', (e) => {
      if (e.button !== 1) return;
      e.preventDefault();
      laRegler('ecMode', 'stereo');
    });
    b.addEventListener('pointerenter', () => void laDetail());
  }
  const m = $('#ecMenu');
  m?.addEventListener('pointerdown', (e) => e.stopPropagation());
  document.addEventListener('pointerdown', (e) => {
    if (m && !m.hidden && e.target instanceof Node && !b?.contains(e.target)) fermerMenu();
  });
  addEventListener('resize', () => {
    fermerMenu();
    renderEtat();
  });
  const g = el('div');
  g.id = 'ecSet';
  declarerSection('ecoute', 'set.h.ecoute', g)?.querySelector('h3')?.classList.add('reg-titre');
  document.addEventListener('keydown', touche);
  busLecture.sur('nouveauFichier', laPiste);
  busLecture.sur('pauseEntre', laPauseAvantSuivant);
  busLecture.sur('gainMoteur', laGainMoteur);
  busBibliotheque.sur('dossierMontre', () => laAlbum(false));
  busCadre.sur('reglage', ({ cle }) => {
    if (cle === 'shuffle') laAlbum(false);
  });
  busCadre.sur('langue', renderTout);
  for (const k of ['ecOrdre', 'ecRetires'] as const) if (!LKEYS.includes(k)) LKEYS.push(k);
  busCadre.sur('reglagesRemis', (cles) => {
    if (!cles.has('ecOrdre') && !cles.has('ecRetires')) return;
    // An undo that removes the active mode again gives way to the normal one.
    if (modesRetires(cfg['ecRetires']).has(reglagesEcoute().mode)) laRegler('ecMode', 'stereo', true);
    renderTout();
  });
  sondeur();
  renderTout();
  laEnvoyer();
}
