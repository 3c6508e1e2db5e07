// One video export: the encoders chosen, the sound read, every frame rendered
// offline by the creation renderer from the export's own analysis (swapped
// into the player's records for the frame, swapped back afterwards), encoded
// by the web view's encoders, muxed into an MP4 and streamed to the back end
// chunk by chunk, in order. Runs in slices of about 24 ms.

import { EncodedAudioPacketSource, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output, StreamTarget, type StreamTargetChunk } from 'mediabunny';
import { SG, sgEnPlace, vtCouvre, vtLance } from '../../analyse/index.ts';
import type { Fichier } from '../../bibliotheque/index.ts';
import { appel } from '../../cadre/index.ts';
import { audio, lecture, toggle } from '../../lecture/index.ts';
import { creerMusique, creerTrame, musFeed, type Musique, type Trame } from '../../visualisations/commun/index.ts';
import { avecInstantScenes, FFT_FAB, musiqueLecteur, trameLecteur, type Spectre } from '../../visualisations/index.ts';
import {
  cvFeatures,
  cvFix,
  cvNewF,
  exBlocsSon,
  exChoixSon,
  exChoixVideo,
  exEchauffement,
  exFenetres,
  exGain,
  exMorceau,
  exLancerAnalyse,
  exScenesTemps,
  exTemps,
  EX_ATTENTE_MAX,
  EX_FILE_MAX,
  EX_MORCEAU,
  EX_SR,
  EX_TAILLES,
  type CandidatSon,
  type CandidatVideo,
  type Creation,
  type CvF,
  type FormatEx,
  type Temps,
} from '../commun/index.ts';
import { cvRender, cvState, type EtatRendu } from '../rendu/index.ts';
import { exSon, type SonEx } from './son.ts';

export type Etape = 'prep' | 'son' | 'analyse' | 'calcul' | 'fin';

/** A failure told by its text key (with the error's own words when it has some). */
export class ErreurEx extends Error {
  constructor(
    readonly cle: 'ex.err.webcodecs' | 'ex.err.video' | 'ex.err.audio' | 'ex.err.son',
    readonly detail = '',
  ) {
    super(cle);
  }
}
/** The export was cancelled. */
export class Annule extends Error {}

export interface Demande {
  crea: Creation;
  rec: Fichier;
  titre: string;
  fmt: FormatEx;
  fps: 30 | 60;
  t0: number;
  t1: number;
  extrait: boolean;
  duree: number;
  nom: string;
  vers: string | null;
}

export interface Job extends Demande {
  w: number;
  h: number;
  annule: boolean;
  etape: Etape;
  fait: number;
  total: number;
  debut: number;
  fil: Promise<void>;
  attente: number;
  ecrits: number;
  err: unknown;
  ouvert: boolean;
  chemin: string;
  horsChoix: boolean;
  son: SonEx | null;
  T: Temps | null;
  sPos: number;
  cv: HTMLCanvasElement;
  S: EtatRendu;
  F: CvF;
  A: Trame;
  M: Musique;
  fft: Spectre;
  dpr: number;
  avance: number;
  /** Time of the previous rendered frame, s (NaN before the first). */
  tPrec: number;
  video: (CandidatVideo & { config: VideoEncoderConfig }) | null;
  audioC: (CandidatSon & { config: AudioEncoderConfig }) | null;
  venc: VideoEncoder | null;
  aenc: AudioEncoder | null;
  out: Output | null;
  /** The muxer's packets, added in order. */
  mux: Promise<void>;
  /** Playback was paused for the export. */
  pause: boolean;
  /** The codecs used, for the panel. */
  codecs: string;
}

export function nouveauJob(d: Demande): Job {
  const [w, h] = EX_TAILLES[d.fmt];
  const cv = document.createElement('canvas');
  cv.width = w;
  cv.height = h;
  const A = creerTrame();
  A.sr = EX_SR;
  A.live = true;
  return {
    ...d,
    crea: cvFix(structuredClone(d.crea), d.crea.name),
    w,
    h,
    annule: false,
    etape: 'prep',
    fait: 0,
    total: 1,
    debut: performance.now(),
    fil: Promise.resolve(),
    attente: 0,
    ecrits: 0,
    err: null,
    ouvert: false,
    chemin: '',
    horsChoix: false,
    son: null,
    T: null,
    sPos: 0,
    cv,
    S: cvState(),
    F: cvNewF(),
    A,
    M: creerMusique(EX_SR),
    fft: FFT_FAB(),
    dpr: Math.max(1, Math.min(w, h) / 1080),
    avance: 0.5 / d.fps,
    tPrec: NaN,
    video: null,
    audioC: null,
    venc: null,
    aenc: null,
    out: null,
    mux: Promise.resolve(),
    pause: false,
    codecs: '',
  };
}

const texte = (e: unknown): string => (e instanceof Error ? e.message : String(e));

function verifier(job: Job): void {
  if (job.annule) throw new Annule();
  if (job.err) throw job.err;
}

// ---- encoders ----

/** The sound encoder: AAC, else Opus. Asked first: the web view's first encoder call must be this awaited question. */
export async function exEncodeurSon(): Promise<CandidatSon & { config: AudioEncoderConfig }> {
  if (typeof AudioEncoder !== 'function' || typeof VideoEncoder !== 'function') throw new ErreurEx('ex.err.webcodecs');
  for (const c of exChoixSon()) {
    const config: AudioEncoderConfig = { codec: c.codec, sampleRate: EX_SR, numberOfChannels: 2, bitrate: c.debit };
    try {
      const r = await AudioEncoder.isConfigSupported(config);
      if (r.supported) return { ...c, config };
    } catch {
      // Next candidate.
    }
  }
  throw new ErreurEx('ex.err.audio');
}

/** One black key frame through the configuration: it must come out without error. */
async function essaiVideo(config: VideoEncoderConfig): Promise<boolean> {
  let sorti = false;
  let faute = false;
  const enc = new VideoEncoder({ output: () => (sorti = true), error: () => (faute = true) });
  try {
    enc.configure(config);
    const cv = new OffscreenCanvas(config.width, config.height);
    const c = cv.getContext('2d');
    if (c) {
      c.fillStyle = '#000';
      c.fillRect(0, 0, config.width, config.height);
    }
    const f = new VideoFrame(cv, { timestamp: 0 });
    enc.encode(f, { keyFrame: true });
    f.close();
    await enc.flush();
    return sorti && !faute;
  } catch {
    return false;
  } finally {
    if (enc.state !== 'closed') enc.close();
  }
}

/** The first video candidate the web view encodes (see `exChoixVideo`). */
export async function exEncodeurVideo(w: number, h: number, fps: number): Promise<CandidatVideo & { config: VideoEncoderConfig }> {
  const { debit, candidats } = exChoixVideo(w, h, fps);
  for (const c of candidats) {
    const config: VideoEncoderConfig = {
      codec: c.codec,
      width: w,
      height: h,
      bitrate: debit,
      framerate: fps,
      hardwareAcceleration: c.acceleration,
      ...(c.muxer === 'avc' ? { avc: { format: 'avc' as const } } : {}),
    };
    try {
      const r = await VideoEncoder.isConfigSupported(config);
      if (r.supported && (await essaiVideo(config))) return { ...c, config };
    } catch {
      // Next candidate.
    }
  }
  throw new ErreurEx('ex.err.video');
}

// ---- writing ----

/** Queues one chunk of the muxer on the write chain: one `video_ecrire` at a time, in order. */
function ecrire(job: Job, data: Uint8Array, position: number): void {
  const corps = exMorceau(position, data);
  const n = data.byteLength;
  job.attente += n;
  job.fil = job.fil.then(async () => {
    try {
      if (!job.err) {
        await appel('video_ecrire', corps);
        job.ecrits = Math.max(job.ecrits, position + n);
      }
    } catch (e) {
      job.err ??= e;
    } finally {
      job.attente -= n;
    }
  });
}

/** Opens the file, the muxer and both encoders. */
export async function exOuvrir(job: Job): Promise<void> {
  const v = job.video!;
  const s = job.audioC!;
  const r = await appel('video_ouvrir', { vers: job.vers, nom: job.nom });
  job.ouvert = true;
  job.chemin = r.chemin;
  job.horsChoix = r.hors_choix;
  const target = new StreamTarget(new WritableStream<StreamTargetChunk>({ write: (c) => ecrire(job, c.data, c.position) }), {
    chunked: true,
    chunkSize: EX_MORCEAU,
  });
  const out = new Output({ format: new Mp4OutputFormat({ fastStart: false }), target });
  const vsrc = new EncodedVideoPacketSource(v.muxer);
  const asrc = new EncodedAudioPacketSource(s.muxer);
  out.addVideoTrack(vsrc, { frameRate: job.fps });
  out.addAudioTrack(asrc);
  await out.start();
  job.out = out;
  const faute = (e: unknown): void => {
    job.err ??= e;
  };
  const ajouter = (f: () => Promise<void>): void => {
    job.mux = job.mux.then(f).catch(faute);
  };
  // The first packet of each track carries the decoder's configuration; what the web view leaves out of it is filled in.
  let premiereV = true;
  let premiereA = true;
  const metaV = (m: EncodedVideoChunkMetadata | undefined): EncodedVideoChunkMetadata => {
    const d = m?.decoderConfig;
    return { ...m, decoderConfig: { ...d, codec: d?.codec ?? v.codec, codedWidth: d?.codedWidth ?? job.w, codedHeight: d?.codedHeight ?? job.h } };
  };
  const metaA = (m: EncodedAudioChunkMetadata | undefined): EncodedAudioChunkMetadata => {
    const d = m?.decoderConfig;
    return { ...m, decoderConfig: { ...d, codec: d?.codec ?? s.codec, sampleRate: d?.sampleRate ?? EX_SR, numberOfChannels: d?.numberOfChannels ?? 2 } };
  };
  job.venc = new VideoEncoder({
    output: (c, m) => {
      const meta = premiereV ? metaV(m) : m;
      premiereV = false;
      ajouter(() => vsrc.add(EncodedPacket.fromEncodedChunk(c), meta));
    },
    error: faute,
  });
  job.venc.configure(v.config);
  job.aenc = new AudioEncoder({
    output: (c, m) => {
      const meta = premiereA ? metaA(m) : m;
      premiereA = false;
      ajouter(() => asrc.add(EncodedPacket.fromEncodedChunk(c), meta));
    },
    error: faute,
  });
  job.aenc.configure(s.config);
  job.codecs = `${v.muxer === 'avc' ? 'H.264' : 'VP9'} + ${s.muxer === 'aac' ? 'AAC' : 'Opus'}`;
}

/** Closes the encoders and, when the file is open, keeps it (its path) or deletes it (null). */
export async function exFermer(job: Job, garder: boolean): Promise<string | null> {
  for (const e of [job.venc, job.aenc]) if (e && e.state !== 'closed') e.close();
  if (!garder && job.out && job.out.state !== 'finalized' && job.out.state !== 'canceled') await job.out.cancel().catch(() => {});
  if (!job.ouvert) return null;
  await job.fil;
  job.ouvert = false;
  const r = await appel('video_fermer', { garder });
  return garder ? r : null;
}

// ---- one frame ----

/**
 * Runs `f` with the export's analysis records in place of the player's: the player's scenes
 * drawn by a creation read them there. Everything is swapped back, even on error.
 */
export function exAvec<T>(job: Job, f: () => T): T {
  const echanger = <O extends object>(a: O, b: O): void => {
    for (const k of Object.keys(a) as (keyof O)[]) {
      const x = a[k];
      a[k] = b[k];
      b[k] = x;
    }
  };
  echanger(trameLecteur as Trame, job.A);
  echanger(musiqueLecteur as Musique, job.M);
  try {
    return f();
  } finally {
    echanger(trameLecteur as Trame, job.A);
    echanger(musiqueLecteur as Musique, job.M);
  }
}

/** The features of the frame at t, and the frame rendered into the export's canvas when `rendre`. */
export function exImage(job: Job, t: number, rendre: boolean): void {
  const son = job.son!;
  const fin = Math.round((t + job.avance) * EX_SR) - son.o;
  const dt = Number.isFinite(job.tPrec) ? Math.min(0.1, Math.max(0, t - job.tPrec)) : 1 / job.fps;
  job.tPrec = t;
  exFenetres(son.L, son.R, fin, job.A.tdL, job.A.tdR);
  job.fft(job.A.tdL, job.A.tdR, job.A.freq, 0.55);
  const neufs = Math.min(job.A.tdL.length, Math.round(dt * EX_SR));
  const ks = typeof job.crea.fx.kickSens === 'number' ? job.crea.fx.kickSens : 1;
  job.F.exp = { t, rate: EX_SR };
  exAvec(job, () => {
    const A = trameLecteur as Trame;
    const M = musiqueLecteur as Musique;
    // The music measures advance by dt: the loudness takes the new samples.
    musFeed(M, A, t * 1000 + 1, neufs, `export:${job.rec.id}`, t);
    cvFeatures(
      true,
      t * 1000,
      job.F,
      { freq: A.freq, sr: EX_SR, tdL: A.tdL, tdR: A.tdR, mus: M, pos: t, dur: job.T?.duree ?? job.duree, rec: { nom: job.rec.name, chemin: job.rec.path } },
      { ks },
    );
    job.F.prog = job.duree > 0 ? Math.min(1, Math.max(0, t / job.duree)) : 0;
    // The scene layers draw the exported instant, not the player's.
    if (rendre) avecInstantScenes(t, job.T?.duree ?? job.duree, () => cvRender(job.cv.getContext('2d')!, job.w, job.h, job.crea, job.F, job.S, job.dpr));
  });
}

/** The creation's images (background, image layers), decoded before the first frame: 3 s at most each. */
async function images(c: Creation): Promise<void> {
  const urls = [c.bg.img, ...c.layers.map((L) => (L as Record<string, unknown>)['img'])].filter(
    (u): u is string => typeof u === 'string' && u.startsWith('data:image/'),
  );
  await Promise.all(
    urls.map(
      (u) =>
        new Promise<void>((fin) => {
          const i = new Image();
          const t = setTimeout(fin, 3000);
          i.onload = i.onerror = () => {
            clearTimeout(t);
            fin();
          };
          i.src = u;
        }),
    ),
  );
}

// ---- yielding ----

const canal = typeof MessageChannel === 'function' ? new MessageChannel() : null;
const enAttente: (() => void)[] = [];
if (canal) canal.port1.onmessage = () => enAttente.shift()?.();
/** Yields to the page through a message (timers are slowed in a minimised window). */
export function ceder(): Promise<void> {
  if (!canal) return new Promise((ok) => setTimeout(ok, 0));
  return new Promise((ok) => {
    enAttente.push(ok);
    canal.port2.postMessage(0);
  });
}
const attendre = (ms: number): Promise<void> => new Promise((ok) => setTimeout(ok, ms));

// ---- the job ----

/** Sound encoded up to sample index `jusque` in packet-sized blocks (the encoder stamps each packet with its block's time). */
function sonJusque(job: Job, jusque: number, fin: boolean): void {
  const T = job.T!;
  const son = job.son!;
  const s = job.audioC!;
  const borne = Math.min(jusque, T.sFin);
  for (const b of exBlocsSon(job.sPos, borne, s.paquet, T.sDeb, fin)) {
    const data = new Float32Array(2 * b.n);
    for (let i = 0; i < b.n; i++) {
      const k = b.debut + i;
      const j = k - son.o;
      const g = exGain(k, T);
      data[i] = (son.L[j] ?? 0) * g;
      data[b.n + i] = (son.R[j] ?? 0) * g;
    }
    const a = new AudioData({ format: 'f32-planar', sampleRate: EX_SR, numberOfFrames: b.n, numberOfChannels: 2, timestamp: b.us, data });
    job.aenc!.encode(a);
    a.close();
    job.sPos = b.debut + b.n;
  }
}

/** Waits while the encoder holds too many frames or too many bytes wait to be written. */
async function contrePression(job: Job): Promise<void> {
  while ((job.venc!.encodeQueueSize > EX_FILE_MAX || job.attente > EX_ATTENTE_MAX) && !job.annule && !job.err) {
    if (job.attente > EX_ATTENTE_MAX) await Promise.race([job.fil, attendre(40)]);
    else
      await new Promise<void>((ok) => {
        const t = setTimeout(ok, 40);
        job.venc!.addEventListener(
          'dequeue',
          () => {
            clearTimeout(t);
            ok();
          },
          { once: true },
        );
      });
  }
}

/** Playback paused while the export needs the player's whole-track analyses. */
function pauser(job: Job): void {
  if (!audio.paused && lecture.current) {
    toggle();
    job.pause = true;
  }
}

/** Waits for the whole-track analyses the creation's player scenes need: 2 minutes at most, polled every 250 ms. */
async function exAnalyses(job: Job, scenes: string[]): Promise<void> {
  if (!scenes.length || lecture.current !== job.rec) return;
  job.etape = 'analyse';
  pauser(job);
  const batterie = scenes.includes('bh');
  const piste = scenes.includes('syn') || scenes.includes('sable');
  if (exLancerAnalyse(scenes, { finale: sgEnPlace()?.fin === 1, enCours: SG.rec === job.rec && SG.st !== 0 && SG.st !== 3 })) vtLance(job.rec);
  const t0 = performance.now();
  while (performance.now() - t0 < 120_000) {
    verifier(job);
    const sg = !batterie || sgEnPlace()?.fin === 1;
    const vt = !piste || vtCouvre(job.duree);
    if (sg && vt) return;
    await attendre(250);
  }
}

/** Called every 24 ms or so with the job, for the panel and the button. */
export type Progres = (job: Job) => void;

/** The whole export; answers the kept file's path. */
export async function exTravail(job: Job, progres: Progres): Promise<string> {
  try {
    // 1. Encoders: the sound encoder's support is asked before any video encoder call.
    job.etape = 'prep';
    progres(job);
    job.audioC = await exEncodeurSon();
    verifier(job);
    job.video = await exEncodeurVideo(job.w, job.h, job.fps);
    verifier(job);
    // 2. Sound.
    job.etape = 'son';
    progres(job);
    try {
      job.son = await exSon(job.rec, job.t0, job.t1, job.duree, () => !job.annule);
    } catch (e) {
      verifier(job);
      throw new ErreurEx('ex.err.son', texte(e));
    }
    verifier(job);
    const son = job.son;
    job.T = exTemps(job.t0, job.t1, job.fps, son.o, son.n, son.plage ? job.duree : NaN);
    job.duree = job.T.duree;
    job.total = job.T.total;
    job.sPos = job.T.sDeb;
    // 3. Whole-track analyses.
    const scenes = exScenesTemps(job.crea);
    await exAnalyses(job, scenes);
    // 4. The file.
    job.etape = 'prep';
    progres(job);
    await exOuvrir(job);
    verifier(job);
    // 5. Warm-up.
    job.etape = 'calcul';
    await images(job.crea);
    const T = job.T;
    const nEch = job.extrait ? exEchauffement(T.t0, job.fps) : 0;
    let tranche = performance.now();
    for (let i = 0; i < nEch; i++) {
      exImage(job, T.t0 - (nEch - i) / job.fps, true);
      if (performance.now() - tranche > 24) {
        progres(job);
        await ceder();
        verifier(job);
        tranche = performance.now();
      }
    }
    job.debut = performance.now();
    // 6. Frames.
    const us = 1_000_000 / job.fps;
    for (let i = 0; i < job.total; i++) {
      const t = T.t0 + i / job.fps;
      exImage(job, t, true);
      sonJusque(job, Math.round((t + 1 / job.fps) * EX_SR), false);
      const f = new VideoFrame(job.cv, { timestamp: Math.round(i * us), duration: Math.round(us) });
      job.venc!.encode(f, { keyFrame: i % (2 * job.fps) === 0 });
      f.close();
      job.fait = i + 1;
      await contrePression(job);
      verifier(job);
      if (performance.now() - tranche > 24) {
        progres(job);
        if (scenes.length) pauser(job);
        await ceder();
        verifier(job);
        tranche = performance.now();
      }
    }
    // 7. The end.
    job.etape = 'fin';
    progres(job);
    sonJusque(job, T.sFin, true);
    await job.venc!.flush();
    await job.aenc!.flush();
    await job.mux;
    verifier(job);
    await job.out!.finalize();
    await job.fil;
    verifier(job);
    const chemin = await exFermer(job, true);
    return chemin ?? job.chemin;
  } catch (e) {
    await exFermer(job, false).catch(() => {});
    throw job.annule ? new Annule() : e;
  } finally {
    if (job.pause) {
      job.pause = false;
      if (audio.paused) toggle();
    }
  }
}
