// The native engine behind the surface of an audio element (`moteurNatif`),
// and the page's player that plays each file with the engine when it can and
// with the web view's own element otherwise (`moteurMixte`).

import { busLecture } from './evenements.ts';
import { appel, texteErreur } from '../cadre/index.ts';
import {
  annonceAFaire,
  cheminDeAdresse,
  etatNatif,
  NAT_ABSENT,
  NAT_ILLISIBLE,
  pourNatif,
  suiteNative,
  delaiRegard,
  POULS_MS,
  suivreEtat,
  tempsCourant,
  type EtatMoteur,
} from './commun/moteur.ts';
import type { Lecteur } from './lecteur.ts';
import { sortieVue } from './sortie.ts';

/** Kind of the journal entry written when a file goes to the web view's element. */
export const COUPURE_VUE_WEB = 'Lu par la vue web';

/** Entries of the journal of cuts: kind, message, time (ms since the epoch). */
export const COUPURES: { kind: string; message: string; t: number }[] = [];

const maintenant = (): number => performance.now();

/** A time range over [0, d] when d is known, else none. */
function plage(d: number): TimeRanges {
  const n = Number.isFinite(d) && d > 0 ? 1 : 0;
  return {
    length: n,
    start: () => 0,
    end: () => d,
  } as TimeRanges;
}

export type LecteurNatif = Lecteur & {
  readonly isNative: true;
  readonly chemin: string;
  readonly sansVitesse: boolean;
  readonly seekable: TimeRanges;
  readonly buffered: TimeRanges;
  defaultPlaybackRate: number;
  preservesPitch: boolean;
  annoncer(urls: readonly string[]): void;
  _fail(e: unknown): void;
  _recharger(): Promise<void>;
};

/** At most this many quick looks after a pause wait for the engine's position to hold. */
const REGARDS_ARRET = 10;

/** The native engine with the surface of an audio element. */
export function moteurNatif(): LecteurNatif {
  const st = etatNatif(maintenant());
  /** Looks left at the engine just after a pause, until its position holds. */
  let arret = 0;
  const cible = new EventTarget();
  /** While it plays, the player tells its time four times a second, as an audio element does, without asking the engine. */
  let pouls: ReturnType<typeof setInterval> | null = null;
  const battre = (): void => {
    if (st.paused && pouls !== null) {
      clearInterval(pouls);
      pouls = null;
    } else if (!st.paused && pouls === null) {
      pouls = setInterval(() => (st.paused ? battre() : cible.dispatchEvent(new Event('timeupdate'))), POULS_MS);
    }
  };
  const tirer = (...types: string[]): void => {
    battre();
    for (const t of types) cible.dispatchEvent(new Event(t));
  };
  /** Counts a pause or seek order until its answer, which it passes on. */
  const ordre = <T>(p: Promise<T>): Promise<T> => {
    st.ordres++;
    return p.finally(() => {
      st.ordres--;
      st.ordreAt = maintenant();
    });
  };
  const volume = (): void => {
    appel('moteur_volume', { v: st.vol }).catch(() => {});
  };

  const o: LecteurNatif = {
    isNative: true,
    get paused() {
      return st.paused;
    },
    get ended() {
      return st.ended;
    },
    get duration() {
      return st.dur;
    },
    get readyState() {
      return st.ready;
    },
    get networkState() {
      return st.path ? 1 : 0;
    },
    get error() {
      return st.err;
    },
    get seekable() {
      return plage(st.dur);
    },
    get buffered() {
      return plage(st.dur);
    },
    get currentTime() {
      return tempsCourant(st, maintenant());
    },
    set currentTime(v: number) {
      const t = Math.max(0, Number(v) || 0);
      st.pos = t;
      st.at = st.seekAt = maintenant();
      st.ended = false;
      if (st.path) ordre(appel('moteur_aller', { secondes: t })).catch((e) => o._fail(e));
      tirer('seeked', 'timeupdate');
    },
    get playbackRate() {
      return st.rate;
    },
    set playbackRate(x: number) {
      const n = Number(x);
      const v = Number.isFinite(n) ? Math.min(2, Math.max(0.5, n)) : 1;
      if (Math.abs(v - st.rate) < 1e-6 || st.sansVitesse) return;
      const t = maintenant();
      st.pos = tempsCourant(st, t);
      st.at = t;
      st.rate = v;
      appel('moteur_vitesse', { v }).catch(() => {
        st.pos = tempsCourant(st, maintenant());
        st.at = maintenant();
        st.rate = 1;
        st.sansVitesse = true;
        busLecture.emettre('vitesseRefusee');
      });
    },
    defaultPlaybackRate: 1,
    preservesPitch: true,
    get volume() {
      return st.vol;
    },
    set volume(x: number) {
      const n = Number(x);
      st.vol = Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : st.vol;
      volume();
    },
    get loop() {
      return st.loop;
    },
    set loop(v: boolean) {
      st.loop = !!v;
    },
    muted: false,
    get chemin() {
      return st.path;
    },
    get sansVitesse() {
      return st.sansVitesse;
    },
    get src() {
      return st.src;
    },
    set src(u: string) {
      const adresse = String(u ?? '');
      st.src = adresse;
      st.path = cheminDeAdresse(adresse) ?? '';
      st.dur = Number.NaN;
      st.pos = 0;
      st.at = maintenant();
      st.ended = false;
      st.err = null;
      st.lastErr = null;
      st.ready = 0;
      st.ann = '';
      st.urls.clear();
      // A command of the former file may still be in flight: its answer no longer counts.
      st.pending = false;
      const tok = ++st.tok;
      if (!st.paused) {
        st.paused = true;
        tirer('pause');
      }
      if (!st.path) {
        st.loading = null;
        return;
      }
      relancer();
      st.loading = appel('moteur_charger', { chemin: st.path }).then(
        (r) => {
          if (tok !== st.tok) return;
          const d = Number(r?.duree);
          st.dur = d > 0 ? d : Number.NaN;
          st.ready = 4;
          volume();
          tirer('loadedmetadata', 'canplay');
        },
        (e) => {
          if (tok === st.tok) o._fail(e);
        },
      );
    },
    getAttribute(nom: 'src') {
      return nom === 'src' && st.src ? st.src : null;
    },
    removeAttribute(nom: 'src') {
      if (nom !== 'src') return;
      st.src = '';
      st.path = '';
      st.tok++;
      st.pending = false;
      st.loading = null;
      st.paused = true;
      st.ended = false;
      st.pos = 0;
      st.dur = Number.NaN;
      st.ready = 0;
      st.urls.clear();
      st.ann = '';
      appel('moteur_arreter').catch(() => {});
    },
    load() {},
    async play() {
      if (!st.path) throw new DOMException('Aucun fichier', 'NotSupportedError');
      const tok = st.tok;
      // A pause asked while this play is on its way wins, as on an audio element.
      const pauses = st.pauses;
      const interrompu = (): DOMException => new DOMException('Lecture interrompue par une pause', 'AbortError');
      await st.loading;
      // Another file was set, or the engine was released, while this one loaded.
      if (tok !== st.tok) throw new DOMException('Chargement interrompu', 'AbortError');
      if (st.err) await o._recharger();
      if (st.ended) {
        await appel('moteur_aller', { secondes: 0 });
        st.pos = 0;
        st.ended = false;
      }
      if (pauses !== st.pauses) throw interrompu();
      const tokLire = st.tok;
      st.pending = true;
      try {
        await appel('moteur_lire');
      } finally {
        if (tokLire === st.tok) st.pending = false;
      }
      if (tokLire !== st.tok) throw new DOMException('Chargement interrompu', 'AbortError');
      if (pauses !== st.pauses) {
        // The engine started meanwhile: it is paused again at once.
        st.pos = tempsCourant(st, maintenant());
        ordre(appel('moteur_pause')).then(
          () => relancer(),
          () => {},
        );
        throw interrompu();
      }
      st.lireAt = maintenant();
      st.at = maintenant();
      if (st.paused) {
        st.paused = false;
        tirer('play', 'playing');
      }
      relancer();
    },
    pause() {
      st.pauses++;
      if (st.paused) return;
      st.pos = tempsCourant(st, maintenant());
      st.paused = true;
      ordre(appel('moteur_pause')).then(
        () => {
          arret = REGARDS_ARRET;
          relancer();
        },
        () => {},
      );
      tirer('pause');
    },
    _fail(e: unknown) {
      st.err = { code: 4, message: texteErreur(e) };
      tirer('error');
    },
    async _recharger() {
      const tok = ++st.tok;
      st.pending = true;
      try {
        const r = await appel('moteur_charger', { chemin: st.path });
        if (tok !== st.tok) return;
        const d = Number(r?.duree);
        st.dur = d > 0 ? d : Number.NaN;
        st.ready = 4;
        st.err = null;
        st.lastErr = null;
        volume();
        if (st.pos > 0) await appel('moteur_aller', { secondes: st.pos });
        tirer('loadedmetadata', 'canplay');
      } catch (e) {
        const message = texteErreur(e);
        if (tok === st.tok) {
          st.err = { code: 4, message };
          st.lastErr = message;
          tirer('error');
        }
        throw message;
      } finally {
        if (tok === st.tok) st.pending = false;
      }
    },
    annoncer(urls: readonly string[]) {
      const a = annonceAFaire(st, urls, maintenant());
      if (!a) return;
      st.ann = a.cle;
      st.annAt = maintenant();
      for (const [p, u] of a.paires) st.urls.set(p, u);
      appel('moteur_prochain', { chemins: a.paires.map(([p]) => p) }).catch(() => {
        st.sansSuite = true;
      });
    },
    addEventListener(type: string, f: (e: Event) => void) {
      cible.addEventListener(type, f);
    },
    removeEventListener(type: string, f: (e: Event) => void) {
      cible.removeEventListener(type, f);
    },
  };

  const appliquer = (e: EtatMoteur, t0: number): void => {
    const r = suivreEtat(st, e, t0, maintenant());
    if (!r) return;
    sortieVue(e);
    // The long poll answers as soon as the gain in force changes: the page shows it then.
    busLecture.emettre('gainMoteur', {
      db: typeof e.normalisation === 'number' && Number.isFinite(e.normalisation) ? e.normalisation : null,
      attente: e.norm_attente === true,
    });
    if (r.boucle) {
      const tok = st.tok;
      st.pending = true;
      appel('moteur_aller', { secondes: 0 })
        .then(() => appel('moteur_lire'))
        .then(
          () => {
            st.lireAt = maintenant();
            st.at = maintenant();
          },
          (x) => o._fail(x),
        )
        .finally(() => {
          if (tok === st.tok) st.pending = false;
        });
    }
    tirer(...r.evenements);
  };

  // The looks at the engine: they see play, pause and seeks, which are no engine events.
  // The long poll hears everything else, so while it lives a playing file is looked at
  // once a second; without it, the quick rhythm alone sees the end of a file.
  let attenteVivante = true;
  let regard: ReturnType<typeof setTimeout> | null = null;
  let sondage = false;
  let vuArret = Number.NaN;
  /** Plans the next look at the rhythm the state asks for, in place of a later one. */
  const relancer = (): void => {
    if (sondage) return;
    if (regard !== null) clearTimeout(regard);
    const ms = delaiRegard(st, attenteVivante, arret);
    regard = ms === null ? null : setTimeout(regarder, ms);
  };
  const regarder = (): void => {
    regard = null;
    if (!st.path) return;
    if (st.pending) {
      relancer();
      return;
    }
    const t0 = maintenant();
    sondage = true;
    appel('moteur_etat')
      .then((e) => {
        if (arret > 0) {
          arret = e.position === vuArret ? 0 : arret - 1;
          vuArret = e.position;
        }
        appliquer(e, t0);
      })
      .catch(() => {})
      .finally(() => {
        sondage = false;
        relancer();
      });
  };

  // The long poll: answers at once on every engine event; ends for good with a back end that lacks it.
  void (async () => {
    let vu = 0;
    let rapides = 0;
    for (;;) {
      const t0 = maintenant();
      let e: EtatMoteur & { evenement?: number };
      try {
        e = await appel('moteur_attendre', { vu, ms: 25000 });
      } catch {
        attenteVivante = false;
        relancer();
        return;
      }
      const n = Number(e?.evenement ?? vu);
      if (n !== vu && maintenant() - t0 < 5) rapides++;
      else rapides = 0;
      if (rapides > 50) {
        await new Promise((f) => setTimeout(f, 200));
        rapides = 0;
      }
      vu = n;
      appliquer(e, t0);
    }
  })();

  return o;
}

type Joueur = LecteurNatif | HTMLAudioElement;

export type LecteurMixte = Lecteur & {
  readonly secours: boolean;
  readonly html: HTMLAudioElement;
  readonly buffered: TimeRanges;
  readonly seekable: TimeRanges;
  defaultPlaybackRate: number;
  preservesPitch: boolean;
  preload: string;
  crossOrigin: string | null;
  annoncer(urls: readonly string[]): void;
};

/** The page's player over `nat` and a web view element. */
export function moteurMixte(nat: LecteurNatif): LecteurMixte {
  const html = document.createElement('audio');
  html.preload = 'auto';
  html.crossOrigin = 'anonymous';
  let cur: Joueur = html;
  let natOK: boolean | null = null;
  const tentes = new Set<string>();
  let veutJouer = false;
  let bascule = false;
  let avalee: Event | null = null;

  appel('moteur_etat').then(
    () => {
      natOK = true;
    },
    () => {
      natOK = false;
    },
  );

  const vers = (n: Joueur): void => {
    if (n === cur) return;
    const vieux = cur;
    vieux.pause();
    if (vieux === nat) nat.removeAttribute('src');
    else {
      html.removeAttribute('src');
      html.load();
    }
    n.volume = vieux.volume;
    n.playbackRate = vieux.playbackRate;
    cur = n;
    setTimeout(() => {
      if (cur !== html) return;
      busLecture.emettre('elementPris', html);
      html.playbackRate = nat.playbackRate;
    }, 0);
  };

  // Registered before any listener of the page: a file the engine cannot read goes to the element, once.
  nat.addEventListener('error', (ev) => {
    if (cur !== nat || bascule) return;
    const message = nat.error?.message ?? '';
    const u = nat.src;
    if (!u || !NAT_ILLISIBLE.test(message) || tentes.has(u)) return;
    bascule = true;
    avalee = ev;
    try {
      tentes.add(u);
      COUPURES.push({ kind: COUPURE_VUE_WEB, message, t: Date.now() });
      if (NAT_ABSENT.test(message)) natOK = false;
      vers(html);
      html.src = u;
      if (veutJouer) html.play().catch(() => {});
    } finally {
      bascule = false;
    }
  });

  const relais = new Map<(e: Event) => void, Map<string, [(e: Event) => void, (e: Event) => void]>>();

  const m: LecteurMixte = {
    get isNative() {
      return cur === nat;
    },
    get secours() {
      return cur === html;
    },
    html,
    get chemin() {
      return cur === nat ? nat.chemin : '';
    },
    get sansVitesse() {
      return cur === nat && nat.sansVitesse;
    },
    get duration() {
      return cur.duration;
    },
    get paused() {
      return cur.paused;
    },
    get ended() {
      return cur.ended;
    },
    get error() {
      return cur.error;
    },
    get readyState() {
      return cur.readyState;
    },
    get networkState() {
      return cur.networkState;
    },
    get buffered() {
      return cur.buffered;
    },
    get seekable() {
      return cur.seekable;
    },
    get currentTime() {
      return cur.currentTime;
    },
    set currentTime(v: number) {
      cur.currentTime = v;
    },
    get volume() {
      return cur.volume;
    },
    set volume(v: number) {
      cur.volume = v;
    },
    get playbackRate() {
      return cur.playbackRate;
    },
    set playbackRate(v: number) {
      cur.playbackRate = v;
    },
    get defaultPlaybackRate() {
      return cur.defaultPlaybackRate;
    },
    set defaultPlaybackRate(v: number) {
      cur.defaultPlaybackRate = v;
    },
    get preservesPitch() {
      return cur.preservesPitch;
    },
    set preservesPitch(v: boolean) {
      cur.preservesPitch = v;
    },
    get loop() {
      return cur.loop;
    },
    set loop(v: boolean) {
      nat.loop = v;
      html.loop = v;
    },
    get muted() {
      return cur.muted;
    },
    set muted(v: boolean) {
      nat.muted = v;
      html.muted = v;
    },
    get preload() {
      return html.preload;
    },
    set preload(v: string) {
      html.preload = v as HTMLMediaElement['preload'];
    },
    get crossOrigin() {
      return html.crossOrigin;
    },
    set crossOrigin(v: string | null) {
      html.crossOrigin = v;
    },
    get src() {
      return cur.src;
    },
    set src(u: string) {
      veutJouer = false;
      const adresse = String(u ?? '');
      const n = adresse && pourNatif(adresse, natOK, tentes) ? nat : adresse ? html : cur;
      vers(n);
      n.src = adresse;
    },
    async play() {
      veutJouer = true;
      busLecture.emettre('arreterFondu');
      const c = cur;
      try {
        await c.play();
      } catch (e) {
        // The engine could not read it and the element took over meanwhile.
        if (c === nat && cur === html) return html.play();
        throw e;
      }
    },
    pause() {
      veutJouer = false;
      cur.pause();
    },
    load() {
      cur.load();
    },
    getAttribute(nom: 'src') {
      return cur.getAttribute(nom);
    },
    removeAttribute(nom: 'src') {
      veutJouer = false;
      if (cur === nat) nat.removeAttribute(nom);
      else {
        html.removeAttribute(nom);
        html.load();
      }
    },
    annoncer(urls: readonly string[]) {
      if (cur === nat) nat.annoncer(suiteNative(urls, tentes));
    },
    addEventListener(type: string, f: (e: Event) => void) {
      let parType = relais.get(f);
      if (!parType) relais.set(f, (parType = new Map()));
      if (parType.has(type)) return;
      const gn = (e: Event): void => {
        if (cur === nat && e !== avalee) f(e);
      };
      const gh = (e: Event): void => {
        if (cur === html) f(e);
      };
      parType.set(type, [gn, gh]);
      nat.addEventListener(type, gn);
      html.addEventListener(type, gh);
    },
    removeEventListener(type: string, f: (e: Event) => void) {
      const parType = relais.get(f);
      const g = parType?.get(type);
      if (!parType || !g) return;
      nat.removeEventListener(type, g[0]);
      html.removeEventListener(type, g[1]);
      parType.delete(type);
      if (parType.size === 0) relais.delete(f);
    },
  };
  return m;
}
