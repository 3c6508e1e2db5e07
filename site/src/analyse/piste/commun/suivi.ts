// Keeping one whole-track analysis of the loaded track available as early as possible and for
// every part the user listens to: a start decode first (its first 16 s), then longer and longer
// beginnings ("steps") while the whole file is analysed, windows around a jump, and for files
// the page cannot decode whole, windows read from the back end one after the other. DOM-free:
// the page gives the host (its sound sources, its workers, the clock and the play position).
// Everything runs on the page's thread; sound copies move to the workers.

import type { ResultatPiste } from './analyse.ts';
import type { DemandePiste } from './protocole.ts';
import { vtCouvreR, vtDecale } from './temps.ts';

export const TAUX = 22050;
/** Whole decodes and whole analyses stop at 25 minutes: longer tracks are analysed by windows only. */
export const DUREE_MAX = 1500;

/** Sound at 22,050 Hz, up to two channels. */
export interface Son {
  ch: Float32Array[];
}

export interface Ouvrier {
  analyser(d: DemandePiste, transferer: ArrayBuffer[]): Promise<ResultatPiste>;
  arreter(): void;
}

/** What the page gives: its sound sources, its workers, the play position and the clock. */
export interface HotePiste<Rec> {
  maintenant(): number; // ms
  position(): number; // played position, s
  duree(rec: Rec): number | null;
  /** The start of the file decoded (about 9 s), null or a failure when there is none. */
  debut(rec: Rec): Promise<Son | null>;
  /** The whole file at 22,050 Hz; rejects when it cannot (too large, too long, undecodable). */
  decode(rec: Rec, vivant: () => boolean): Promise<Son>;
  /** Frames [i, i + m) at 22,050 Hz read from the back end (long files), null on a failure. */
  passage(rec: Rec, i: number, m: number, vivant: () => boolean): Promise<Son | null>;
  ouvrier(): Ouvrier | null;
  /**
   * The note reader, which reads the sound this analysis decodes: `demarrer` starts its
   * reading of a track ('lu': its notes are cached, 'long': it reads the file by the back
   * end's passages, 'lire': it waits for the sound); `debut` gives it the start decode;
   * `entier` gives it a copy of the whole file and resolves with that copy handed back, the
   * same copy at once when it does not take it, or null when nothing came back in time;
   * `long` sends it to the long path (the whole decode failed or is refused).
   */
  notes?: {
    demarrer(rec: Rec): 'lu' | 'long' | 'lire';
    debut(rec: Rec, son: Son): void;
    entier(rec: Rec, son: Son): Promise<Son | null>;
    long(rec: Rec): void;
  };
  /** Another analysis of the page still wants this track's whole sound although this analysis has its result. */
  encore?(rec: Rec): boolean;
}

export interface Fenetre {
  a: number;
  b: number;
  t0: number;
  tok: number;
}

export interface EtatVT<Rec> {
  st: 0 | 1 | 2 | 3;
  r: ResultatPiste | null;
  rec: Rec | null;
  tok: number;
  w: Ouvrier | null;
  decOk: Rec | null;
  cache: Map<Rec, ResultatPiste>;
}

export interface EtatVTF {
  tok: number;
  L: ResultatPiste[];
  w: Ouvrier | null;
  buf: Son | null;
  long: boolean;
  vol: Fenetre | null;
  durTot: number;
  marge: number;
  echecs: number;
  t1: number;
  vit: number;
  palL: number;
  palT0: number;
  palFini: boolean;
  palSuite: 0 | 2;
  volTok: number;
}

const copie = (s: Son, a = 0, b = Infinity): Float32Array[] =>
  s.ch.slice(0, 2).map((c) => c.slice(Math.max(0, Math.floor(a * TAUX)), Math.min(c.length, Math.floor(b * TAUX))));
const dureeSon = (s: Son) => (s.ch[0]?.length ?? 0) / TAUX;
const tampons = (ch: Float32Array[]) => ch.map((c) => c.buffer as ArrayBuffer);

export interface SuiviPiste<Rec> {
  VT: EtatVT<Rec>;
  VTF: EtatVTF;
  vtLance(rec: Rec): void;
  vtChoisit(t: number): void;
  vtCouvre(t: number, rec: Rec | null): boolean;
  vtFenetre(t: number, suite: boolean): void;
  /** Settles when every request under way has answered (tests). */
  calme(): Promise<void>;
}

export function creerSuivi<Rec>(H: HotePiste<Rec>): SuiviPiste<Rec> {
  const VT: EtatVT<Rec> = { st: 0, r: null, rec: null, tok: 0, w: null, decOk: null, cache: new Map() };
  const VTF: EtatVTF = nouveauVTF(0);
  const enCours = new Set<Promise<unknown>>();
  const suivre = <T>(p: Promise<T>): Promise<T> => {
    enCours.add(p);
    void p.finally(() => enCours.delete(p)).catch(() => undefined);
    return p;
  };

  function nouveauVTF(tok: number): EtatVTF {
    return {
      tok,
      L: [],
      w: null,
      buf: null,
      long: false,
      vol: null,
      durTot: 0,
      marge: 90,
      echecs: 0,
      t1: 0,
      vit: 8,
      palL: 0,
      palT0: 0,
      palFini: false,
      palSuite: 0,
      volTok: 0,
    };
  }

  const fini = () => VT.r !== null && VT.r.fin === 1;

  function garderCache(rec: Rec, r: ResultatPiste) {
    VT.cache.delete(rec);
    VT.cache.set(rec, r);
    while (VT.cache.size > 8) VT.cache.delete(VT.cache.keys().next().value as Rec);
  }

  /** A result that is not final gets its coverage; a "final" one that falls short of the track is a step. */
  function vtRecu(r: ResultatPiste): ResultatPiste {
    if (r.fin === 1 && r.dur < VTF.durTot - 0.5) {
      r.fin = 0;
      r.palier = 1;
      const s = (H.maintenant() - VTF.palT0) / 1000;
      if (s > 0) VTF.vit = r.dur / s;
    }
    if (r.fin !== 1) {
      if (r.couv === undefined) r.couv = r.dur;
      if (VTF.durTot > r.dur) r.dur = VTF.durTot;
      if (VTF.L.length === 0 && r.couv > 4 && !r.palier) {
        const s = (H.maintenant() - VTF.t1) / 1000;
        if (s > 0) VTF.vit = r.couv / s;
      }
    }
    return r;
  }

  const fin = (r: ResultatPiste) => r.couv ?? r.dur;

  function vtGarde(r: ResultatPiste) {
    if (r.fin === 1) VTF.L = VTF.L.filter((x) => x === VT.r);
    else if (!r.fen) VTF.L = VTF.L.filter((x) => x === VT.r || x.fen || fin(x) > fin(r));
    VTF.L.push(r);
    const fen = VTF.L.filter((x) => x.fen && x !== VT.r);
    for (let i = 0; i < fen.length - 3; i++) VTF.L.splice(VTF.L.indexOf(fen[i]!), 1);
  }

  function poser(r: ResultatPiste) {
    VT.r = r;
    VT.st = 2;
  }

  /** An answer of the main worker for this token. */
  function recevoir(tok: number, rec: Rec, brut: ResultatPiste) {
    if (tok !== VT.tok || fini()) return;
    const r = vtRecu(brut);
    vtGarde(r);
    const t = H.position();
    if (r.fin === 1 || !VT.r || !vtCouvreR(VT.r, t) || vtCouvreR(r, t)) poser(r);
    if (r.fin === 1) {
      VTF.L = [r];
      VTF.vol = null;
      VTF.w?.arreter();
      VTF.w = null;
      VT.w?.arreter();
      VT.w = null;
      VTF.buf = null;
      garderCache(rec, r);
      return;
    }
    if (r.palier) vtPaliers(tok, rec);
  }

  function echec(tok: number) {
    if (tok !== VT.tok) return;
    if (!VT.r) VT.st = 3;
  }

  function demander(tok: number, rec: Rec, d: DemandePiste) {
    const w = VT.w;
    if (!w) return;
    suivre(
      w.analyser(d, tampons(d.ch)).then(
        (r) => recevoir(tok, rec, r),
        () => echec(tok),
      ),
    );
  }

  /** Steps: the first L seconds analysed while the whole file waits, each decided when the previous one arrives. */
  function vtPaliers(tok: number, rec: Rec) {
    if (tok !== VT.tok || !VTF.buf || VTF.palFini) return;
    const dur = VTF.durTot;
    const t = H.position();
    const couvert = Math.max(0, ...VTF.L.filter((x) => !x.fen).map(fin));
    let L = VTF.palL === 0 ? 32 : VTF.palL * 4;
    while (L < 0.6 * dur) {
      if (t + (1.3 * dur) / VTF.vit < couvert - 2) break;
      if (L <= couvert + 4 || L < t + L / VTF.vit + 12) {
        L *= 4;
        continue;
      }
      VTF.palL = L;
      VTF.palT0 = H.maintenant();
      demander(tok, rec, { ch: copie(VTF.buf, 0, L), sr: TAUX, part: 2 });
      return;
    }
    VTF.palFini = true;
    const s = VTF.buf;
    const part = VTF.palSuite;
    if (part === 0 && dureeSon(s) > 14 + 5) demander(tok, rec, { ch: copie(s, 0, 14), sr: TAUX, part: 0, tete: 14 });
    VTF.palT0 = H.maintenant();
    // The copy the note reader handed back, else a fresh one.
    const ch = rendu?.ch ?? copie(s);
    rendu = null;
    demander(tok, rec, { ch, sr: TAUX, part });
  }

  /** The whole file's copy handed back by the note reader, posted once the steps are done. */
  let rendu: Son | null = null;

  function vtLance(rec: Rec) {
    const tok = ++VT.tok;
    VT.rec = rec;
    VT.r = null;
    VT.st = 1;
    VT.w?.arreter();
    VT.w = null;
    VTF.w?.arreter();
    Object.assign(VTF, nouveauVTF(tok));
    rendu = null;
    VTF.durTot = H.duree(rec) ?? 0;
    const vivant = () => tok === VT.tok;
    const cache = VT.cache.get(rec);
    if (cache) {
      poser(cache);
      VTF.L = [cache];
    }
    // The note reader starts with the track and reads the sound decoded below.
    const lecteur = H.notes ? H.notes.demarrer(rec) : 'lu';
    // With a cached result, the sound is decoded again only for a reader that lost this track.
    if (cache && lecteur !== 'lire' && !H.encore?.(rec)) return;
    const long = VTF.durTot > DUREE_MAX || lecteur === 'long';
    // A reader that has its notes keeps them whatever becomes of the decode.
    const versLong = lecteur !== 'lu';
    if (long && versLong) H.notes?.long(rec);
    if (!cache) VT.w = H.ouvrier();
    VTF.t1 = H.maintenant();
    const depart =
      cache && lecteur !== 'lire'
        ? Promise.resolve(false)
        : H.debut(rec)
            .then((s) => {
              if (!vivant() || !s || dureeSon(s) <= 3) return false;
              if (!long && lecteur === 'lire') H.notes?.debut(rec, s);
              if (cache) return false;
              VTF.t1 = H.maintenant();
              demander(tok, rec, { ch: copie(s, 0, 16), sr: TAUX, part: 1 });
              return true;
            })
            .catch(() => false);
    suivre(
      depart.then(async (aDebut) => {
        if (!vivant()) return;
        VTF.palSuite = aDebut ? 2 : 0;
        let s: Son;
        try {
          if (long) throw new Error('long');
          s = await H.decode(rec, vivant);
        } catch {
          if (!vivant()) return;
          echecEntier(tok, rec, !long && versLong);
          return;
        }
        if (!vivant()) return;
        VT.decOk = rec;
        const d = dureeSon(s);
        if (d > 0) VTF.durTot = d;
        if (d > DUREE_MAX) {
          echecEntier(tok, rec, versLong);
          return;
        }
        if (!cache) VTF.buf = s;
        // The note reader reads the whole file first and hands the copy back for the analysis
        // (the host answers null after 5 s at most: a fresh copy is then made).
        let r: Son | null = null;
        if (H.notes && lecteur === 'lire') {
          r = await suivre(H.notes.entier(rec, { ch: copie(s) }).catch(() => null));
          if (!vivant()) return;
        }
        if (cache) return;
        rendu = r && r.ch.length > 0 && dureeSon(r) === d ? r : null;
        vtPaliers(tok, rec);
      }),
    );
  }

  function echecEntier(tok: number, rec: Rec, lecteur = true) {
    if (tok !== VT.tok) return;
    if (!VT.r) VT.st = 3;
    if (lecteur) H.notes?.long(rec);
    VTF.long = true;
  }

  function vtChoisit(t: number) {
    if (VT.rec === null || fini()) return;
    if (!vtCouvreR(VT.r, t)) {
      let best: ResultatPiste | null = null;
      for (const r of VTF.L) if (vtCouvreR(r, t) && (!best || fin(r) > fin(best))) best = r;
      if (best) poser(best);
      else {
        vtFenetre(t, false);
        return;
      }
    }
    const r = VT.r!;
    if (!(r.fen || VTF.long) || VTF.vol) return;
    const e = fin(r);
    if (t <= e - VTF.marge || Math.abs(VTF.durTot - e) <= 1) return;
    const au_dela = VTF.L.some((x) => x !== r && (x.fin === 1 || ((x.deb ?? 0) <= e - 2 && fin(x) > e + 5)));
    if (!au_dela) vtFenetre(Math.max(0, e - 30), true);
  }

  function vtFenetre(t: number, suite: boolean) {
    if (VTF.echecs > 3 || VT.rec === null) return;
    const v = VTF.vol;
    if (v) {
      if ((suite && t >= v.a) || (t >= v.a && t <= v.b - 20)) return;
      VTF.vol = null;
      VTF.w?.arreter();
      VTF.w = null;
    }
    const durTot = VTF.durTot;
    let a = suite ? t : Math.max(0, t - 10);
    a = (Math.floor((a * TAUX) / 1024) * 1024) / TAUX;
    const b = Math.min(durTot > 0 ? durTot : Infinity, a + (suite ? 240 : 64));
    if (!(b - a > 9)) return;
    if (!VTF.buf && !VTF.long) return;
    const tok = VT.tok,
      rec = VT.rec;
    const fen: Fenetre = { a, b, t0: H.maintenant(), tok: ++VTF.volTok };
    VTF.vol = fen;
    const vivant = () => tok === VT.tok && VTF.vol === fen;
    const manque = () => {
      if (tok !== VT.tok) return;
      VTF.echecs++;
      if (VTF.vol === fen) VTF.vol = null;
    };
    const son: Promise<Son | null> = VTF.buf
      ? Promise.resolve({ ch: copie(VTF.buf, a, b) })
      : H.passage(rec, Math.round(a * TAUX), Math.round((b - a) * TAUX), vivant);
    suivre(
      son.then(
        async (s) => {
          if (!vivant()) return;
          if (!s || dureeSon(s) === 0) return manque();
          if (!VTF.w) VTF.w = H.ouvrier();
          const w = VTF.w;
          if (!w) return manque();
          try {
            const r = await w.analyser({ ch: s.ch, sr: TAUX, part: 2 }, tampons(s.ch));
            if (!vivant()) return;
            r.fin = 0;
            r.fen = 1;
            vtDecale(r, a, durTot);
            VTF.marge = Math.max(40, (2.5 * (H.maintenant() - fen.t0)) / 1000 + 15);
            VTF.vol = null;
            if (fini()) return;
            vtGarde(r);
            vtChoisit(H.position());
          } catch {
            if (vivant()) manque();
          }
        },
        () => manque(),
      ),
    );
  }

  return {
    VT,
    VTF,
    vtLance,
    vtChoisit,
    vtFenetre,
    vtCouvre(t, rec) {
      vtChoisit(H.position());
      return VT.rec !== null && VT.rec === rec && vtCouvreR(VT.r, t);
    },
    async calme() {
      while (enCours.size > 0) await Promise.allSettled([...enCours]);
    },
  };
}
