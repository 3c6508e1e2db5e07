// Recovery when the system or the engine stops the sound without being
// asked: the journal of cuts, the resume after an unexpected pause, the
// once-a-second watchdog while sound is wanted, the reload at a position,
// and the journal entries of the element's stalls.

import { busCadre, cfg, status, store, TR } from '../cadre/index.ts';
import { controlesBlocage, REPRISES_MAX, reprisesRecentes } from './commun/erreurs.ts';
import { lireEcoute } from './commun/ecoute.ts';
import { ST } from './etat.ts';
import { boutonLecture, dur } from './transport.ts';
import { etatContexte, reprendreContexte } from './graphe.ts';
import { audio, suivreLecteur } from './lecteur.ts';

/** Entries of the journal kept in the store. */
export const JOURNAL_MAX = 40;

/** One entry of the journal of cuts. */
export interface EntreeJournal {
  t: number;
  k: string;
  w: string;
  f: string;
  p: number;
  m: 'natif' | 'edge';
  rs: number;
  ns: number;
  e: string;
  o: string;
  v: string;
}

/** The watchdog's memory; only this module writes it. */
const RC = {
  /** Times of the automatic resumes, ms. */
  autoRes: [] as number[],
  lastT: Number.NaN,
  stuck: 0,
  /** A nudge was given and the time has not moved since. */
  nudged: false,
  pz: 0,
  goodT: 0,
  goodId: null as string | null,
  netRetryAt: -Infinity,
  pauseMinuteur: 0,
};

const t1 = (s: number): string => (Math.round(s * 10) / 10).toFixed(1);

/** Appends a journal entry, keeping the last 40. */
export function jlog(k: string, w = ''): void {
  const e = audio.error;
  const entree: EntreeJournal = {
    t: Date.now(),
    k,
    w,
    f: ST.current?.name ?? '',
    p: Math.round((Number.isFinite(audio.currentTime) ? audio.currentTime : 0) * 10) / 10,
    m: audio.isNative ? 'natif' : 'edge',
    rs: audio.readyState,
    ns: audio.networkState,
    e: e ? `${e.code} ${e.message ?? ''}`.trim() : '',
    o: etatContexte(),
    v: document.visibilityState,
  };
  const j = store.get<unknown>('journal', []);
  const liste = Array.isArray(j) ? (j as EntreeJournal[]) : [];
  liste.push(entree);
  store.set('journal', liste.slice(-JOURNAL_MAX));
  busCadre.emettre('journalCoupure');
}

const sortieEtat = (): string => etatContexte();

function noterReprise(): boolean {
  RC.autoRes = reprisesRecentes(RC.autoRes, performance.now());
  if (RC.autoRes.length >= REPRISES_MAX) return false;
  RC.autoRes.push(performance.now());
  return true;
}

/** Resumes after the system paused the sound (at most 4 times a minute). */
export function recoverPlay(why: string): void {
  if (!ST.wantPlay || !audio.paused || audio.ended || !ST.current) return;
  jlog('coupure', why);
  if (!noterReprise()) {
    ST.wantPlay = false;
    status(TR('rc.plusieurs', { w: why, s: sortieEtat() }));
    return;
  }
  reprendreContexte();
  audio.play().then(
    () => status(TR('rc.reprise', { w: why, s: sortieEtat() }), true),
    (e: unknown) => status(TR('rc.echec', { w: why, e: e instanceof Error ? e.message : String(e) })),
  );
}

/** Sets the same address again and, once its duration is known, goes to `t` and plays. */
export function reloadAt(t: number): void {
  jlog('rechargement', `reprise à ${t1(t)}`);
  const u = audio.src;
  if (!u) return;
  const pret = (): void => {
    audio.removeEventListener('loadedmetadata', pret);
    audio.currentTime = t;
    audio.play().catch(() => {});
  };
  audio.addEventListener('loadedmetadata', pret);
  audio.src = u;
  audio.load();
}

/** The sound stopped without an event: back to the last good position, or a reload. */
export function silentStop(): void {
  const t = RC.goodId === ST.current?.id ? RC.goodT : 0;
  if (!noterReprise()) {
    ST.wantPlay = false;
    jlog('abandon', '4 coupures en 1 min');
    status(TR('rc.abandon'));
    return;
  }
  jlog('arrêt sans signal', `reprise à ${t1(t)}`);
  reprendreContexte();
  if (audio.src && audio.readyState > 0) {
    if (Math.abs(audio.currentTime - t) > 1.5) audio.currentTime = t;
    audio.play().then(
      () => status(TR('rc.sansSignal', { t: t1(t) }), true),
      () => reloadAt(t),
    );
  } else reloadAt(t);
}

/** Once a second while sound is wanted with a current file. */
function veille(): void {
  if (!ST.wantPlay || !ST.current) {
    RC.stuck = 0;
    RC.nudged = false;
    RC.pz = 0;
    return;
  }
  if (audio.paused) {
    if (audio.ended) return;
    if (performance.now() - ST.srcAt < 8000 && audio.readyState < 3) return;
    boutonLecture();
    if (++RC.pz >= 2) {
      RC.pz = 0;
      silentStop();
    }
    return;
  }
  RC.pz = 0;
  const t = audio.currentTime;
  // (Below 5 ms: the nudge's own step is not a move.)
  if (Number.isFinite(RC.lastT) && Math.abs(t - RC.lastT) < 0.005) {
    // The engine's pause between files is silence at the track's end, not a stall.
    const pause = audio.isNative ? lireEcoute(cfg).pause : 0;
    if (++RC.stuck >= controlesBlocage(t, dur(), pause)) {
      RC.stuck = 0;
      reprendreContexte();
      status(TR('rc.bloque'), true);
      // An element whose data stopped coming is not freed by a seek: the second time, it
      // is loaded again at the position (counted with the other automatic resumes).
      if (RC.nudged && !audio.isNative && noterReprise()) {
        RC.nudged = false;
        reloadAt(t);
      } else {
        RC.nudged = true;
        audio.currentTime = t + 0.001;
      }
    }
  } else {
    RC.stuck = 0;
    RC.nudged = false;
    RC.goodT = t;
    RC.goodId = ST.current.id;
  }
  RC.lastT = t;
}

function pauseImprevue(): void {
  if (!ST.wantPlay || audio.ended || !ST.current || audio.readyState <= 0) return;
  clearTimeout(RC.pauseMinuteur);
  RC.pauseMinuteur = window.setTimeout(() => recoverPlay(TR('rc.pause')), 250);
}

function signal(kind: string): () => void {
  return () => {
    if (ST.wantPlay && performance.now() - ST.srcAt > 1500) jlog(kind);
  };
}

function erreur(): void {
  const e = audio.error;
  const reseau = e?.code === 2;
  jlog('erreur', reseau ? 'flux interrompu' : (e?.message ?? ''));
  if (reseau && ST.wantPlay && RC.goodT > 0 && performance.now() - RC.netRetryAt > 30_000) {
    RC.netRetryAt = performance.now();
    status(TR('rc.flux', { t: t1(RC.goodT) }), true);
    reloadAt(RC.goodT);
  }
}

const ECOUTES: [string, () => void][] = [
  ['pause', pauseImprevue],
  ['emptied', signal('fichier vidé')],
  ['stalled', signal('flux bloqué')],
  ['abort', signal('chargement interrompu')],
  ['error', erreur],
];

export function installerRecuperation(): void {
  suivreLecteur(ECOUTES);
  setInterval(veille, 1000);
}
