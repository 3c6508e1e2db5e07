// The transport: what plays and in which order. Play, pause, stop, next and
// previous in the list or at random with a history, looping, the position
// kept across files, the files that follow (announced to the native engine,
// read ahead on the element path), the taskbar progress, the system media
// keys and the already-played marks. Everything goes through the live player
// `audio`, read at call time: the engine adapter may replace it at start-up.

import { rafraichirLignes, updateRowStates } from '../bibliotheque/liste.ts';
import { CROCHETS, SL, urlOf, rec } from '../bibliotheque/modele.ts';
import { select } from '../bibliotheque/selection.ts';
import { fmtTime, normPath } from '../cadre/commun/format.ts';
import { $, S, type Fichier } from '../cadre/etat.ts';
import { surRelang, TR } from '../cadre/langues.ts';
import { appel, NATIVE, texteErreur } from '../cadre/pont.ts';
import { cfg, saveCfg } from '../cadre/reglages.ts';
import { status } from '../cadre/statut.ts';
import {
  cleBarre,
  compterEcoute,
  creerEcoute,
  creerHistorique,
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
import { audio, surNouveauLecteur, type Lecteur } from './lecteur.ts';

/** The transport's fields on the page state. */
export const ST = Object.assign(S, {
  ...creerHistorique(),
  /** The user wants sound. */
  wantPlay: false,
  /** The `play` under way comes from the history. */
  histNav: false,
  tire: null as string | null,
  tireHist: null as number | null,
  /** A position to apply once the new file's duration is known. */
  reprise: null as number | null,
  /** performance.now() of the last source change. */
  srcAt: 0,
  /** The record reached by following on. */
  chainRec: null as Fichier | null,
  ecoute: creerEcoute(),
  /** Id of the current file whose play failed (its message is shown). */
  erreurId: null as string | null,
  /** At least one file was made current since loading. */
  avPrimed: false,
});

/** Taskbar progress: off, last key sent, stopped, played since the file was loaded. */
export const BP = { sans: false, dernier: '', arret: false, lu: false };

/**
 * What the areas built later plug in: the element audio graph, the stop fade,
 * the visualisations' track change, the peaks' duration, the user's queue, the
 * pause between files, the sleep timer at the end of a track, and the
 * refreshes that follow a change of file. Every hook is a no-op until set.
 */
export const CROCHETS_TRANSPORT = {
  graphe: (): void => {},
  /** Runs `fin` after the 120 ms stop fade (at once without a fade). */
  fondu: (fin: () => void): void => fin(),
  arreterFondu: (): void => {},
  changementPiste: (): void => {},
  /** Duration known from the peaks, seconds, 0 without. */
  dureePics: (): number => 0,
  retirerDeFile: (_id: string): void => {},
  /** Takes over the follow-on at the end of a file (a pause between files); true when it did. */
  pauseEntre: (): boolean => false,
  /** The sleep timer ends at the end of this track. */
  minuterieFin: (): boolean => false,
  finirMinuterie: (): void => {},
  /** After a change of file: trails, peaks, details, clip count and meter memories. */
  nouveauFichier: [] as ((f: Fichier) => void)[],
  /** An error of the current file; without a handler it is said in the status line. */
  erreur: null as ((f: Fichier, message: string) => void) | null,
};

const hasard = (): number => Math.random();

/** The already-played key of a record, as the list reads it. */
export const cleJoue = (f: Fichier): string => (f.path ? normPath(f.path) : f.id);

function contexte(): Contexte {
  return {
    vue: S.view.map((f) => f.id),
    courant: S.current?.id ?? null,
    selId: S.selId,
    nChoisis: SL.multi.size,
    aleatoire: cfg.shuffle === true,
    h: ST,
    tire: ST.tire,
  };
}

/** The player's duration when known, else the peaks', else 0. */
export function dur(): number {
  const d = audio.duration;
  if (Number.isFinite(d) && d > 0) return d;
  const p = CROCHETS_TRANSPORT.dureePics();
  return Number.isFinite(p) && p > 0 ? p : 0;
}

/** Start of the A-B region, or 0. */
function debutRegion(): number {
  const r = S.region as { a?: unknown } | null;
  return r && typeof r.a === 'number' ? r.a : 0;
}

export function noteHist(id: string): void {
  noterDans(ST, id);
}

// ---- play ----------------------------------------------------------------

/** Makes a record current and (unless `autoplay` is false) plays it. */
export function play(id: string, { autoplay = true }: { autoplay?: boolean } = {}): void {
  const f = S.files.get(id);
  if (!f) return;
  if (audio.isNative && !f.path) {
    // The list marks a chosen file at once; one the engine cannot open was not played.
    if (SL.joues.delete(cleJoue(f))) updateRowStates();
    status(TR('tp.needFolder', { name: f.name }));
    return;
  }
  const tok = ++S.playTok;
  const depuisHist = ST.histNav;
  ST.histNav = false;
  if (autoplay) {
    CROCHETS_TRANSPORT.graphe();
    CROCHETS_TRANSPORT.arreterFondu();
  }
  if (f !== S.current) {
    if (!depuisHist) noteHist(id);
    const garde = positionGardee({
      keepPos: cfg.keepPos === true,
      enLecture: S.current !== null && !audio.paused,
      duree: dur(),
      position: audio.currentTime,
      fini: audio.ended,
    });
    S.current = f;
    S.region = null;
    ST.erreurId = null;
    if (ST.avPrimed) CROCHETS_TRANSPORT.changementPiste();
    ST.avPrimed = true;
    const url = urlOf(f);
    if (tok !== S.playTok) return;
    if (!url) {
      echec(f, TR('st.noUrl'));
      return;
    }
    if (S.url?.startsWith('blob:') && S.url !== url) URL.revokeObjectURL(S.url);
    S.url = url;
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
      if (tok !== S.playTok || (e instanceof Error && e.name === 'AbortError')) return;
      echec(f, texteErreur(e));
    });
  }
  natSuite();
}

/** The refreshes after the current file changed (a play or a followed switch). */
function apresChangement(f: Fichier): void {
  for (const h of CROCHETS_TRANSPORT.nouveauFichier) h(f);
  infosPiste();
  afficherTemps();
  syncLoop();
  sessionMedia(f);
}

/** An error of the current file: the play-error handler, else the status line. */
function echec(f: Fichier, message: string): void {
  if (f !== S.current) return;
  ST.wantPlay = false;
  ST.erreurId = f.id;
  if (CROCHETS_TRANSPORT.erreur) CROCHETS_TRANSPORT.erreur(f, message);
  else status(TR('tp.playErr', { name: f.name, e: message }));
  boutonLecture();
  barreProg();
}

export function playHist(k: number): void {
  const id = ST.hist[k];
  if (id === undefined || !S.files.has(id)) return;
  ST.hpos = k;
  ST.histNav = true;
  select(id);
  play(id);
}

export function toggle(): void {
  const f = S.current;
  if (!f) {
    const id = S.selId && S.files.has(S.selId) ? S.selId : S.view[0]?.id;
    if (!id) return;
    select(id);
    play(id);
    return;
  }
  if (ST.erreurId === f.id) {
    ST.erreurId = null;
    S.current = null;
    ST.histNav = true;
    select(f.id, false);
    play(f.id);
    return;
  }
  if (audio.paused) {
    CROCHETS_TRANSPORT.arreterFondu();
    ST.wantPlay = true;
    audio.play().catch((e: unknown) => {
      if (!(e instanceof Error && e.name === 'AbortError')) echec(f, texteErreur(e));
    });
    return;
  }
  ST.wantPlay = false;
  CROCHETS_TRANSPORT.fondu(() => audio.pause());
}

export function stop(): void {
  ST.wantPlay = false;
  BP.arret = true;
  CROCHETS_TRANSPORT.fondu(() => {
    audio.pause();
    if (S.current) audio.currentTime = debutRegion();
    afficherTemps();
    boutonLecture();
    barreProg();
  });
}

/** Closes the loaded file: nothing is current any more and the engine lets it go. */
export function fermer(): void {
  if (!S.current) return;
  S.playTok++;
  ST.wantPlay = false;
  ST.reprise = null;
  ST.erreurId = null;
  ST.chainRec = null;
  CROCHETS_TRANSPORT.arreterFondu();
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
  if (S.url?.startsWith('blob:')) URL.revokeObjectURL(S.url);
  S.url = null;
  S.current = null;
  S.region = null;
  S.playing = false;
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
  const r = choixPrecedent(contexte(), (id) => S.files.has(id));
  if (!r) return;
  if (r.quoi === 'hist') playHist(r.k);
  else if (r.quoi === 'courant') play(S.current!.id);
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
  if (!S.current || d <= 0) return;
  audio.currentTime = Math.min(d - 0.001, Math.max(0, t));
}

// ---- modes ---------------------------------------------------------------

export function syncLoop(): void {
  audio.loop = S.loop && !S.region;
  syncModes();
}

export function toggleLoop(): void {
  S.loop = !S.loop;
  syncLoop();
  natSuite();
  status(TR(!S.loop ? 'tp.loopOff' : S.region ? 'tp.loopAB' : 'tp.loopFile'), true);
}

export function toggleShuffle(): void {
  cfg.shuffle = !cfg.shuffle;
  if (cfg.shuffle) debutAleatoire(ST, S.current?.id ?? null);
  ST.tire = null;
  ST.tireHist = null;
  saveCfg();
  syncModes();
  natSuite();
  status(TR(cfg.shuffle ? 'tp.shufOn' : 'tp.shufOff'), true);
}

export function toggleAuto(): void {
  cfg.autoNext = !cfg.autoNext;
  saveCfg();
  syncModes();
  natSuite();
  status(TR(cfg.autoNext ? 'tp.autoOn' : 'tp.autoOff'), true);
}

export function toggleKeepPos(): void {
  cfg.keepPos = !cfg.keepPos;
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
  $('#loopBtn')?.setAttribute('aria-pressed', String(S.loop));
}

// ---- following files -----------------------------------------------------

/** The ids that follow the current one; remembers the shuffle draw. */
export function suiteIds(): string[] {
  const r = suiteDe(
    {
      ...contexte(),
      boucle: audio.loop,
      autoNext: cfg.autoNext === true,
      region: S.region !== null,
      finMinuterie: CROCHETS_TRANSPORT.minuterieFin(),
    },
    hasard,
  );
  ST.tire = r.tire;
  ST.tireHist = r.tireHist;
  return r.ids;
}

/** Announces the following files to the native engine. */
export function natSuite(): void {
  if (!audio.isNative || !audio.annoncer || !S.current) return;
  const urls: string[] = [];
  for (const id of suiteIds()) {
    const f = S.files.get(id);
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
  if (audio.isNative || !S.current) return;
  const f = S.files.get(suiteIds()[0] ?? '');
  if (!f || !f.path || rec(f).bad || f.path === AV.chemin || f === S.current) return;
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
  for (const f of S.files.values()) if (f.path && normPath(f.path) === c) return f;
  return null;
}

/** The engine switched to the next file without a gap. */
function enchaine(e: Event): void {
  const detail = (e as CustomEvent<unknown>).detail;
  const chemin =
    typeof detail === 'string' ? detail : typeof (detail as { chemin?: unknown })?.chemin === 'string' ? (detail as { chemin: string }).chemin : (audio.chemin ?? '');
  const avant = S.current;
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
  CROCHETS_TRANSPORT.retirerDeFile(f.id);
  ST.tire = null;
  ST.tireHist = null;
  S.current = f;
  ST.chainRec = f;
  S.region = null;
  S.url = audio.src;
  ST.erreurId = null;
  BP.lu = true;
  CROCHETS_TRANSPORT.changementPiste();
  choisir(f.id, SL.multi.size > 1);
  apresChangement(f);
  natSuite();
}

function fini(): void {
  const f = S.current;
  ST.wantPlay = false;
  if (f) marquer(f);
  if (CROCHETS_TRANSPORT.minuterieFin()) {
    CROCHETS_TRANSPORT.finirMinuterie();
    finDeSuite();
    return;
  }
  if (cfg.autoNext === true && !CROCHETS_TRANSPORT.pauseEntre()) {
    goNext(true);
    if (S.current !== f) ST.chainRec = S.current;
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
    fichier: S.current !== null,
    erreur: S.current !== null && ST.erreurId === S.current.id,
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
  if (SL.joues.has(k)) return;
  SL.joues.add(k);
  updateRowStates();
}

/** One check of the listened time of the current file. */
export function dejaJoue(fin = false): void {
  const f = S.current;
  if (!f) return;
  if (fin || compterEcoute(ST.ecoute, f.id, audio.currentTime, !audio.paused, dur())) marquer(f);
}

// ---- display -------------------------------------------------------------

const ICONE_LIRE = 'M8 5l11 7-11 7z';
const ICONE_PAUSE = 'M7 5h3.5v14H7zM13.5 5H17v14h-3.5z';

function boutonLecture(): void {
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

export function afficherTemps(): void {
  const d = dur();
  const court = d > 0 && d < 10;
  const p = $('#tPos');
  const t = $('#tDur');
  const pos = fmtTime(S.current ? audio.currentTime : 0, court);
  const total = fmtTime(S.current ? d : 0, court);
  poserSiChange(p, pos);
  poserSiChange(t, total);
  poserSiChange($('#npTime'), S.current ? `${pos} / ${total}` : '');
}

/** Last time the running position was shown, performance.now() ms; the shortest gap between two, ms. */
let tempsMontre = 0;
const PAS_TEMPS_MS = 200;

/**
 * The position while the file plays: at most five times a second (a short
 * file shows hundredths, which would change at every engine poll). A pause,
 * a seek or a new file shows it at once through `afficherTemps`.
 */
function tempsEnCours(): void {
  const t = performance.now();
  if (!audio.paused && t - tempsMontre < PAS_TEMPS_MS) return;
  tempsMontre = t;
  afficherTemps();
}

/** The player's events come at every engine poll: the text is written only when what it shows changes. */
function poserSiChange(e: HTMLElement | null, texte: string): void {
  if (e && e.textContent !== texte) e.textContent = texte;
}

/** The track name in the bar and over the visualisation. */
function infosPiste(): void {
  const f = S.current;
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
  if (info) info.textContent = f?.node?.name ?? '';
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
  S.playing = !audio.paused;
  boutonLecture();
  updateRowStates();
  barreProg();
}

function metadonnees(): void {
  const f = S.current;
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
  const f = S.current;
  const e = audio.error;
  if (!f || !e || !audio.src) return;
  echec(f, e.message || `${e.code}`);
}

const ECOUTES: [string, (e: Event) => void][] = [
  ['play', etatLecture],
  [
    'playing',
    () => {
      BP.lu = true;
      if (S.current && ST.erreurId === S.current.id) ST.erreurId = null;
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
  ['timeupdate', () => (tempsEnCours(), dejaJoue())],
  ['ended', () => (etatLecture(), fini())],
  ['enchaine', enchaine],
];

/** The player whose events are followed. */
let branche: Lecteur | null = null;

/** Follows the events of the player now in place (the adapter may have replaced it). */
function brancher(): void {
  if (branche === audio) return;
  for (const [t, f] of ECOUTES) {
    branche?.removeEventListener(t, f);
    audio.addEventListener(t, f);
  }
  branche = audio;
}

export function installerTransport(): void {
  brancher();
  surNouveauLecteur(brancher);
  CROCHETS.jouer = (f) => play(f.id);
  CROCHETS.charger = (f) => play(f.id, { autoplay: false });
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
  surRelang(() => {
    boutonLecture();
    infosPiste();
  });
  setInterval(() => {
    if (!audio.paused) dejaJoue();
  }, 400);
  setInterval(() => {
    if (!audio.paused) {
      natSuite();
      afficherTemps();
    }
    barreProg();
  }, 1000);
}
