// The transport: what plays and in which order. Play, pause, stop, next and
// previous in the list or at random with a history, looping, the position
// kept across files, the files that follow (announced to the native engine,
// read ahead on the element path), the taskbar progress, the system media
// keys and the already-played marks. Everything goes through the live player
// `audio`, read at call time: the engine adapter may replace it at start-up.

import { $, appel, busCadre, cfg, codeLangue, NATIVE, reglerCfg, saveCfg, status, texteErreur, TR } from '../cadre/index.ts';
import {
  bib,
  busBibliotheque,
  cfConsomme,
  cfSuite,
  cfTaille,
  cfTirer,
  noterJoue,
  rafraichirLignes,
  rec,
  select,
  updateRowStates,
  urlOf,
  type Fichier,
} from '../bibliotheque/index.ts';
import { poserCourant, poserEnLecture, ST } from './etat.ts';
import { extension, fmtSize, fmtTime, normPath } from '../cadre/commun/index.ts';
import { ligneInfo } from './commun/info_piste.ts';
import {
  cleBarre,
  compterEcoute,
  debutAleatoire,
  etatBarre,
  goNext as choixSuivant,
  goPrev as choixPrecedent,
  noteHist as noterDans,
  positionGardee,
  repriseApplicable,
  step as pasDe,
  suiteIds as suiteDe,
  type Contexte,
} from './commun/ordre.ts';
import { busLecture, demander } from './evenements.ts';
import { audio, suivreLecteur } from './lecteur.ts';
import { causeEchec } from './commun/erreurs.ts';
import { tempsRetenu } from './commun/temps.ts';

/** Taskbar progress: off, last key sent, stopped, played since the file was loaded. */
export const BP = { sans: false, dernier: '', arret: false, lu: false };

const hasard = (): number => Math.random();

/** The already-played key of a record, as the list reads it. */
export const cleJoue = (f: Fichier): string => (f.path ? normPath(f.path) : f.id);

function contexte(): Contexte {
  return {
    vue: bib.view.map((f) => f.id),
    courant: ST.current?.id ?? null,
    selId: bib.selId,
    nChoisis: bib.multi.size,
    aleatoire: cfg.shuffle === true,
    h: ST,
    tire: ST.tire,
  };
}

/** The player's duration when known, else the peaks', else 0. */
export function dur(): number {
  const d = audio.duration;
  if (Number.isFinite(d) && d > 0) return d;
  const p = demander('dureePics', { s: 0 }).s;
  return Number.isFinite(p) && p > 0 ? p : 0;
}

/** The A-B region in seconds, or null. */
export function regionAB(): { a: number; b: number } | null {
  const r = ST.region as { a?: unknown; b?: unknown } | null;
  return r && typeof r.a === 'number' && typeof r.b === 'number' ? { a: r.a, b: r.b } : null;
}

/** Start of the A-B region, or 0. */
function debutRegion(): number {
  return regionAB()?.a ?? 0;
}

/** Sets the A-B region, which turns the loop on, or clears it (null); the file loop follows. */
export function poserRegion(r: { a: number; b: number } | null): void {
  if (!ST.current) r = null;
  ST.region = r ? { a: r.a, b: r.b } : null;
  if (r) ST.loop = true;
  syncLoop();
  natSuite();
}

/** The position at the previous time update: the loop acts when the head crosses the region's end from inside it. */
let avantRegion = 0;

/** Playing across the region's end goes back to its start while the loop is on. */
function boucleRegion(): void {
  const r = regionAB();
  const t = audio.currentTime;
  const avant = avantRegion;
  avantRegion = t;
  // A step of more than 1.5 s is a seek, which the loop leaves where it went.
  if (!r || !ST.loop || audio.paused || !(avant >= r.a && avant < r.b && t >= r.b && t - avant < 1.5)) return;
  if (!demander('finRegion', { pris: false }).pris) audio.currentTime = avantRegion = r.a;
}

export function noteHist(id: string): void {
  noterDans(ST, id);
}

// ---- play ----------------------------------------------------------------

/** Makes a record current and (unless `autoplay` is false) plays it. */
export function play(id: string, { autoplay = true }: { autoplay?: boolean } = {}): void {
  const f = bib.files.get(id);
  if (!f) return;
  if (audio.isNative && !f.path) {
    // The list marks a chosen file at once; one the engine cannot open was not played.
    if (noterJoue(cleJoue(f), false)) updateRowStates();
    status(TR('tp.needFolder', { name: f.name }));
    return;
  }
  const tok = ++ST.playTok;
  const depuisHist = ST.histNav;
  ST.histNav = false;
  if (autoplay) {
    busLecture.emettre('graphe');
    busLecture.emettre('arreterFondu');
  }
  if (f !== ST.current) {
    if (!depuisHist) noteHist(id);
    const garde = positionGardee({
      keepPos: cfg.keepPos === true,
      enLecture: ST.current !== null && !audio.paused,
      duree: dur(),
      position: audio.currentTime,
      fini: audio.ended,
    });
    poserCourant(f);
    ST.region = null;
    ST.erreurId = null;
    if (ST.avPrimed) busLecture.emettre('changementPiste');
    ST.avPrimed = true;
    const url = urlOf(f);
    if (tok !== ST.playTok) return;
    if (!url) {
      echec(f, TR('st.noUrl'));
      return;
    }
    if (ST.url?.startsWith('blob:') && ST.url !== url) URL.revokeObjectURL(ST.url);
    ST.url = url;
    ST.reprise = garde;
    ST.srcAt = performance.now();
    BP.arret = false;
    BP.lu = false;
    audio.src = url;
    apresChangement(f);
  } else if (autoplay) {
    audio.currentTime = debutRegion();
  }
  updateRowStates();
  if (autoplay) {
    ST.wantPlay = true;
    audio.play().catch((e: unknown) => {
      if (tok !== ST.playTok || (e instanceof Error && e.name === 'AbortError')) return;
      echec(f, texteErreur(e));
    });
  }
  natSuite();
}

/** The refreshes after the current file changed (a play or a followed switch). */
function apresChangement(f: Fichier): void {
  busLecture.emettre('nouveauFichier', f);
  infosPiste();
  afficherTemps();
  syncLoop();
  sessionMedia(f);
}

/** An error of the current file: the play-error handler, else the status line. */
function echec(f: Fichier, message: string): void {
  if (f !== ST.current) return;
  ST.wantPlay = false;
  ST.erreurId = f.id;
  if (!demander('erreur', { fichier: f, message, pris: false }).pris) status(TR('tp.playErr', { name: f.name, e: message }));
  boutonLecture();
  barreProg();
}

export function playHist(k: number): void {
  const id = ST.hist[k];
  if (id === undefined || !bib.files.has(id)) return;
  ST.hpos = k;
  ST.histNav = true;
  select(id);
  play(id);
}

export function toggle(): void {
  const f = ST.current;
  if (!f) {
    const id = bib.selId && bib.files.has(bib.selId) ? bib.selId : bib.view[0]?.id;
    if (!id) return;
    select(id);
    play(id);
    return;
  }
  if (ST.erreurId === f.id) {
    ST.erreurId = null;
    poserCourant(null);
    ST.histNav = true;
    select(f.id, false);
    play(f.id);
    return;
  }
  if (audio.paused) {
    busLecture.emettre('arreterFondu');
    ST.wantPlay = true;
    audio.play().catch((e: unknown) => {
      if (!(e instanceof Error && e.name === 'AbortError')) echec(f, texteErreur(e));
    });
    return;
  }
  ST.wantPlay = false;
  fondu(() => audio.pause());
}

/** Runs `fin` after the stop fade of whoever fades, at once without one. */
function fondu(fin: () => void): void {
  if (!demander('fondu', { fin, pris: false }).pris) fin();
}

export function stop(): void {
  ST.wantPlay = false;
  BP.arret = true;
  fondu(() => {
    audio.pause();
    if (ST.current) audio.currentTime = debutRegion();
    afficherTemps();
    boutonLecture();
    barreProg();
  });
}

/** Closes the loaded file: nothing is current any more and the engine lets it go. */
export function fermer(): void {
  if (!ST.current) return;
  ST.playTok++;
  ST.wantPlay = false;
  ST.reprise = null;
  ST.erreurId = null;
  ST.chainRec = null;
  busLecture.emettre('arreterFondu');
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
  if (ST.url?.startsWith('blob:')) URL.revokeObjectURL(ST.url);
  ST.url = null;
  poserCourant(null);
  ST.region = null;
  poserEnLecture(false);
  BP.arret = true;
  syncLoop();
  infosPiste();
  afficherTemps();
  boutonLecture();
  updateRowStates();
  barreProg();
  status(TR('st.closed'), true);
}

/** Selects the id, or keeps a multiple selection and only moves the cursor. */
function choisir(id: string, garderChoix: boolean): void {
  if (garderChoix) select(id, true, true);
  else select(id);
}

/** Following on ended without a next file. */
function finDeSuite(): void {
  ST.wantPlay = false;
  BP.arret = true;
  boutonLecture();
  barreProg();
}

export function goNext(fromEnd = false): void {
  // The queue goes before the list order and shuffle.
  const q = cfTaille() > 0 ? cfTirer() : null;
  if (q) {
    ST.tire = null;
    ST.tireHist = null;
    choisir(q.id, fromEnd && bib.multi.size > 1);
    play(q.id);
    return;
  }
  const r = choixSuivant(contexte(), fromEnd, hasard);
  if (r.quoi === 'arret') {
    if (fromEnd) finDeSuite();
    return;
  }
  if (r.quoi === 'hist') {
    playHist(r.k);
    return;
  }
  ST.tire = null;
  ST.tireHist = null;
  choisir(r.id, r.garderChoix);
  play(r.id);
}

export function goPrev(): void {
  const r = choixPrecedent(contexte(), (id) => bib.files.has(id));
  if (!r) return;
  if (r.quoi === 'hist') playHist(r.k);
  else if (r.quoi === 'courant') play(ST.current!.id);
  else {
    select(r.id);
    play(r.id);
  }
}

/** Moves d places in the list (from the current file or the selection) and selects the result. */
export function step(d: number): void {
  const id = pasDe(contexte(), d);
  if (id) select(id);
}

export function seek(t: number): void {
  const d = dur();
  if (!ST.current || d <= 0) return;
  audio.currentTime = Math.min(d - 0.001, Math.max(0, t));
}

// ---- modes ---------------------------------------------------------------

export function syncLoop(): void {
  audio.loop = ST.loop && !ST.region;
  syncModes();
}

export function toggleLoop(): void {
  ST.loop = !ST.loop;
  syncLoop();
  natSuite();
  status(TR(!ST.loop ? 'tp.loopOff' : ST.region ? 'tp.loopAB' : 'tp.loopFile'), true);
}

export function toggleShuffle(): void {
  reglerCfg('shuffle', !cfg.shuffle);
  if (cfg.shuffle) debutAleatoire(ST, ST.current?.id ?? null);
  ST.tire = null;
  ST.tireHist = null;
  saveCfg();
  syncModes();
  natSuite();
  status(TR(cfg.shuffle ? 'tp.shufOn' : 'tp.shufOff'), true);
}

export function toggleAuto(): void {
  reglerCfg('autoNext', !cfg.autoNext);
  saveCfg();
  syncModes();
  natSuite();
  status(TR(cfg.autoNext ? 'tp.autoOn' : 'tp.autoOff'), true);
}

export function toggleKeepPos(): void {
  reglerCfg('keepPos', !cfg.keepPos);
  saveCfg();
  status(TR(cfg.keepPos ? 'tp.keepOn' : 'tp.keepOff'), true);
}

/** The summary's item of the keep-position mode. */
export function resumeGarde(): string | null {
  return cfg.keepPos === true ? TR('sum.keepPos') : null;
}

/** The pressed states of the mode buttons. */
export function syncModes(): void {
  $('#shufBtn')?.setAttribute('aria-pressed', String(cfg.shuffle === true));
  $('#autoBtn')?.setAttribute('aria-pressed', String(cfg.autoNext === true));
  $('#loopBtn')?.setAttribute('aria-pressed', String(ST.loop));
}

// ---- following files -----------------------------------------------------

/** The ids that follow the current one; remembers the shuffle draw. */
export function suiteIds(): string[] {
  const finMinuterie = demander('minuterieFin', { oui: false }).oui;
  if (ST.current && cfTaille() > 0 && !audio.loop && cfg.autoNext === true && ST.region === null && !finMinuterie) {
    const q = cfSuite();
    if (q.length > 0) return q.map((f) => f.id);
  }
  const r = suiteDe(
    {
      ...contexte(),
      boucle: audio.loop,
      autoNext: cfg.autoNext === true,
      region: ST.region !== null,
      finMinuterie: demander('minuterieFin', { oui: false }).oui,
    },
    hasard,
  );
  ST.tire = r.tire;
  ST.tireHist = r.tireHist;
  return r.ids;
}

/** Announces the following files to the native engine. */
export function natSuite(): void {
  if (!audio.isNative || !audio.annoncer || !ST.current) return;
  const urls: string[] = [];
  for (const id of suiteIds()) {
    const f = bib.files.get(id);
    if (!f || !f.path) break;
    if (rec(f).bad) continue;
    const url = urlOf(f);
    if (!url) break;
    urls.push(url);
  }
  audio.annoncer(urls);
}

/** The element path's read-ahead: a second, muted element. */
const AV = { el: null as HTMLAudioElement | null, chemin: '', minuteur: 0 };

export function precharger(): void {
  if (audio.isNative || !ST.current) return;
  const f = bib.files.get(suiteIds()[0] ?? '');
  if (!f || !f.path || rec(f).bad || f.path === AV.chemin || f === ST.current) return;
  const url = urlOf(f);
  if (!url) return;
  AV.el ??= Object.assign(document.createElement('audio'), { muted: true, preload: 'auto' });
  AV.chemin = f.path;
  AV.el.src = url;
  AV.el.load();
}

/** The record of a path among all files. */
function parChemin(chemin: string): Fichier | null {
  const c = normPath(chemin);
  for (const f of bib.files.values()) if (f.path && normPath(f.path) === c) return f;
  return null;
}

/** The engine switched to the next file without a gap. */
function enchaine(e: Event): void {
  const detail = (e as CustomEvent<unknown>).detail;
  const chemin =
    typeof detail === 'string'
      ? detail
      : typeof (detail as { chemin?: unknown })?.chemin === 'string'
        ? (detail as { chemin: string }).chemin
        : (audio.chemin ?? '');
  const avant = ST.current;
  if (avant) marquer(avant);
  if (avant?.path && normPath(avant.path) === normPath(chemin)) {
    afficherTemps();
    natSuite();
    return;
  }
  const f = parChemin(chemin);
  if (!f) return;
  if (ST.tireHist !== null && ST.hist[ST.tireHist] === f.id) ST.hpos = ST.tireHist;
  else noteHist(f.id);
  busLecture.emettre('retirerDeFile', f.id);
  ST.tire = null;
  ST.tireHist = null;
  poserCourant(f);
  ST.chainRec = f;
  ST.region = null;
  ST.url = audio.src;
  ST.erreurId = null;
  BP.lu = true;
  busLecture.emettre('changementPiste');
  choisir(f.id, bib.multi.size > 1);
  apresChangement(f);
  natSuite();
}

function fini(): void {
  const f = ST.current;
  ST.wantPlay = false;
  if (f) marquer(f);
  if (demander('minuterieFin', { oui: false }).oui) {
    busLecture.emettre('finirMinuterie');
    finDeSuite();
    return;
  }
  if (cfg.autoNext === true && !demander('pauseEntre', { pris: false }).pris) {
    goNext(true);
    if (ST.current !== f) ST.chainRec = ST.current;
    return;
  }
  finDeSuite();
}

// ---- taskbar progress ----------------------------------------------------

export function barreProg(): void {
  if (BP.sans) return;
  if (!NATIVE) {
    BP.sans = true;
    return;
  }
  const { etat, valeur } = etatBarre({
    fichier: ST.current !== null,
    erreur: ST.current !== null && ST.erreurId === ST.current.id,
    wantPlay: ST.wantPlay,
    paused: audio.paused,
    readyState: audio.readyState,
    lu: BP.lu,
    arret: BP.arret,
    position: audio.currentTime,
    duree: dur(),
  });
  const cle = cleBarre(etat, valeur);
  if (cle === BP.dernier) return;
  BP.dernier = cle;
  appel('barre_progression', { etat, valeur }).catch(() => {
    BP.sans = true;
  });
}

// ---- already played ------------------------------------------------------

function marquer(f: Fichier): void {
  const k = cleJoue(f);
  if (noterJoue(k, true)) updateRowStates();
}

/** One check of the listened time of the current file. */
export function dejaJoue(fin = false): void {
  const f = ST.current;
  if (!f) return;
  if (fin || compterEcoute(ST.ecoute, f.id, audio.currentTime, !audio.paused, dur())) marquer(f);
}

// ---- display -------------------------------------------------------------

const ICONE_LIRE = 'M8 5l11 7-11 7z';
const ICONE_PAUSE = 'M7 5h3.5v14H7zM13.5 5H17v14h-3.5z';

export function boutonLecture(): void {
  const enLecture = !audio.paused;
  $('#playIco path')?.setAttribute('d', enLecture ? ICONE_PAUSE : ICONE_LIRE);
  const b = $('#playBtn');
  if (b) {
    const cle = enLecture ? 'bar.pause' : 'bar.play';
    b.setAttribute('data-i18n-aria', cle);
    b.setAttribute('data-i18n-title', cle);
    b.setAttribute('aria-label', TR(cle));
    b.title = TR(cle);
  }
}

/** Shows the position and the duration; true when a shown text changed. */
export function afficherTemps(): boolean {
  // No file: the player may still hold the closed file's duration.
  const d = ST.current ? dur() : 0;
  const court = d > 0 && d < 10;
  const p = $('#tPos');
  const t = $('#tDur');
  const pos = fmtTime(ST.current ? audio.currentTime : 0, court);
  const total = fmtTime(ST.current ? d : 0, court);
  const a = poserSiChange(p, pos);
  const b = poserSiChange(t, total);
  return poserSiChange($('#npTime'), ST.current ? `${pos} / ${total}` : '') || a || b;
}

/** Last time the running position was shown, performance.now() ms. */
let tempsMontre = 0;

/**
 * While the drawing loop steps a playing track, it shows the running position at its
 * steps (`tempsDeBoucle`), so that a new text shares the web view's rendering update
 * with the panel's drawing of that step; the player's ticks then leave it alone.
 */
let tempsParBoucle = false;

/** The drawing loop takes over the running position (true) or hands it back (false). */
export function tempsSuiviParBoucle(oui: boolean): void {
  tempsParBoucle = oui;
}

/** The position while the file plays (`tempsRetenu`); a pause, a seek or a new file shows it at once through `afficherTemps`. */
function tempsEnCours(): void {
  if (tempsParBoucle && !audio.paused) return;
  tempsDeBoucle();
}

/** What rides on the drawing loop's steps while a track plays: one wake-up of the page for all. */
const auxPas: ((t: number) => void)[] = [];
/** `f` runs at each step of the drawing loop while a track plays, with the step's performance.now() time. */
export function surPasBoucle(f: (t: number) => void): void {
  auxPas.push(f);
}
/** A step of the drawing loop at `t` while a track plays. */
export function pasBoucle(t: number): void {
  for (const f of auxPas) {
    try {
      f(t);
    } catch (e) {
      console.error(e);
    }
  }
}

/** The running position at a step of the drawing loop (or a tick of the player); true when a shown text changed. */
export function tempsDeBoucle(): boolean {
  const t = performance.now();
  if (tempsRetenu(ST.current ? dur() : 0, audio.paused, t - tempsMontre)) return false;
  tempsMontre = t;
  return afficherTemps();
}

/** The player's events come at every engine poll: the text is written only when what it shows changes (true then). */
function poserSiChange(e: HTMLElement | null, texte: string): boolean {
  if (!e || e.textContent === texte) return false;
  e.textContent = texte;
  return true;
}

/** The information line of `f`: format, rate, sample size, channels, size and folder. */
function texteInfoPiste(f: Fichier): string {
  const info = (f.info ?? null) as { ch?: number; sr?: number; bits?: number; flottant?: boolean } | null;
  const r = rec(f);
  const tag = !!r.tags?.titre;
  const langue = codeLangue();
  return ligneInfo(
    {
      ext: f.ext || extension(f.name),
      sr: info?.sr ?? 0,
      bits: info?.bits ?? 0,
      flottant: info?.flottant === true,
      ch: info?.ch ?? f.channels ?? 0,
      taille: f.size,
      dossier: f.node?.name ?? '',
      nomFichier: tag ? f.name : null,
    },
    {
      tr: TR,
      nombre: (n, dec) => new Intl.NumberFormat(langue, { maximumFractionDigits: dec }).format(n),
      taille: (o) => fmtSize(o, TR),
    },
  );
}

const apresInfos: ((info: HTMLElement) => void)[] = [];

/** `f` runs after each refresh of the track information line (which rewrites its text). */
export function surInfosPiste(f: (info: HTMLElement) => void): void {
  apresInfos.push(f);
}

/** Runs the `surInfosPiste` functions again on the line as it stands. */
export function repeindreInfosPiste(): void {
  const info = $('#trkInfo');
  if (info) for (const g of apresInfos) g(info);
}

/** The track name in the bar and over the visualisation. */
function infosPiste(): void {
  const f = ST.current;
  const nom = $('#trkName');
  if (nom) {
    if (f) {
      nom.removeAttribute('data-i18n');
      nom.textContent = f.name;
      nom.title = f.path || f.name;
    } else {
      nom.setAttribute('data-i18n', 'trk.none');
      nom.textContent = TR('trk.none');
      nom.title = '';
    }
  }
  const info = $('#trkInfo');
  if (info) {
    info.textContent = f ? texteInfoPiste(f) : '';
    for (const g of apresInfos) g(info);
  }
  const np = $('#npName');
  if (np) np.textContent = f?.name ?? '';
}

function sessionMedia(f: Fichier): void {
  const ms = navigator.mediaSession as MediaSession | undefined;
  if (!ms || typeof MediaMetadata === 'undefined') return;
  try {
    ms.metadata = new MediaMetadata({ title: f.name, album: f.node?.name ?? '', artist: 'Ulma' });
  } catch {
    // a media session that refuses metadata keeps none
  }
}

function touchesMedia(): void {
  const ms = navigator.mediaSession as MediaSession | undefined;
  if (!ms) return;
  const poser = (a: MediaSessionAction, f: () => void) => {
    try {
      ms.setActionHandler(a, f);
    } catch {
      // an action the system does not offer
    }
  };
  poser('play', () => toggle());
  poser('pause', () => {
    ST.wantPlay = false;
    audio.pause();
  });
  poser('previoustrack', () => goPrev());
  poser('nexttrack', () => goNext(false));
}

// ---- the player's events -------------------------------------------------

function etatLecture(): void {
  poserEnLecture(!audio.paused);
  boutonLecture();
  updateRowStates();
  barreProg();
}

function metadonnees(): void {
  const f = ST.current;
  if (!f) return;
  const d = audio.duration;
  if (Number.isFinite(d) && d > 0) {
    if (f.duration === null || Math.abs(f.duration - d) > 0.005) {
      f.duration = d;
      rafraichirLignes([f.id]);
    }
    if (repriseApplicable(ST.reprise, d)) audio.currentTime = ST.reprise!;
  }
  ST.reprise = null;
  afficherTemps();
}

function erreurLecteur(): void {
  const f = ST.current;
  const e = audio.error;
  if (!f || !e || !audio.src) return;
  // An interrupted stream is the recovery's to resume, not a fault of the file.
  if (causeEchec(e.code, e.message, audio.isNative) === 'flux') return;
  echec(f, e.message || `${e.code}`);
}

const ECOUTES: [string, (e: Event) => void][] = [
  ['play', etatLecture],
  [
    'playing',
    () => {
      BP.lu = true;
      if (ST.current && ST.erreurId === ST.current.id) ST.erreurId = null;
      etatLecture();
      clearTimeout(AV.minuteur);
      AV.minuteur = window.setTimeout(precharger, 1200);
    },
  ],
  ['pause', etatLecture],
  ['seeked', () => (afficherTemps(), barreProg())],
  ['loadstart', barreProg],
  ['waiting', barreProg],
  ['error', () => (erreurLecteur(), barreProg())],
  ['loadedmetadata', metadonnees],
  ['durationchange', afficherTemps],
  ['timeupdate', () => (boucleRegion(), tempsEnCours(), dejaJoue())],
  ['ended', () => (etatLecture(), fini())],
  ['enchaine', enchaine],
];

export function installerTransport(): void {
  // The adapter may replace the player at start-up: its events are followed too.
  suivreLecteur(ECOUTES);
  busBibliotheque.sur('fichierDemande', ({ fichier, jouer }) => play(fichier.id, { autoplay: jouer }));
  busBibliotheque.sur('arretDemande', stop);
  busBibliotheque.sur('fileChangee', natSuite);
  busBibliotheque.sur('etiquettesLues', (lot) => {
    if (ST.current && lot.includes(ST.current)) infosPiste();
  });
  busLecture.sur('retirerDeFile', cfConsomme);
  const clic = (id: string, f: () => void) => $(`#${id}`)?.addEventListener('click', f);
  clic('playBtn', toggle);
  clic('stopBtn', stop);
  clic('prevBtn', goPrev);
  clic('nextBtn', () => goNext(false));
  clic('shufBtn', toggleShuffle);
  clic('autoBtn', toggleAuto);
  clic('loopBtn', toggleLoop);
  syncModes();
  boutonLecture();
  touchesMedia();
  busCadre.sur('langue', () => {
    boutonLecture();
    infosPiste();
  });
  setInterval(() => {
    if (!audio.paused) dejaJoue();
  }, 400);
  setInterval(() => {
    if (!audio.paused) {
      natSuite();
      tempsEnCours();
    }
    barreProg();
  }, 1000);
}
