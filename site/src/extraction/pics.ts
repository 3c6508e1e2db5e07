// The waveform's peaks: the whole file from the back end once the track
// sounds (else after 700 ms), the page's own decoding when the back end
// cannot read the file, and the finer peaks of a zoomed view.

import { appel, binOf, NATIVE, TR } from '../cadre/index.ts';
import { audio, lecture, lhSansSf, LH_MIDI } from '../lecture/index.ts';
import { extension } from '../cadre/commun/index.ts';
import type { Fichier } from '../bibliotheque/index.ts';
import { rebuildWave } from '../visualisations/index.ts';
import {
  accuTranches,
  computePeaks,
  demandeDetail,
  detailUtile,
  lirePicsFichier,
  lirePicsPlage,
  LONG_S,
  modeDecodage,
  PICS_N,
  pkTranche,
  pkTranchesFin,
  silences,
  TRANCHE_OCTETS,
  tropGrossier,
  type Pics,
} from './commun/index.ts';
import { garderPics, LB, picsDe } from './etat.ts';

/** A file the page decodes must stay under this. */
const PAGE_MAX = 250 * 1024 * 1024;
const DETAIL_MS = 90;

export const clePics = (f: Fichier): string => f.path || `${f.id}`;

const redessiner = (): void => rebuildWave();

function poser(p: Pics | null, msg: string): void {
  LB.pics = p;
  LB.msg = msg;
  LB.silences = p ? silences(p) : [];
  redessiner();
}

const attendre = (ms: number) => new Promise<void>((f) => setTimeout(f, ms));

/** The whole-file peaks from the back end, or null when it cannot read the file. */
export async function nativePeaks(f: Fichier): Promise<Pics | null> {
  if (!NATIVE || !f.path) return null;
  try {
    const b = binOf(await appel('moteur_cretes', { chemin: f.path, n: PICS_N }));
    return b ? lirePicsFichier(b) : null;
  } catch {
    return null;
  }
}

/** The track's duration: the list's, else the audio element's (polled every 40 ms, 3 s at most); 0 when unknown. */
async function dureePage(f: Fichier, vivant: () => boolean): Promise<number> {
  if (f.duration && f.duration > 0) return f.duration;
  const fin = performance.now() + 3000;
  while (!(Number.isFinite(audio.duration) && audio.duration > 0) && performance.now() < fin && vivant()) await attendre(40);
  return Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : 0;
}

/** A long MP3 decoded slice by slice: memory holds the file and one slice; the page breathes between slices. */
async function picsTranches(ctx: BaseAudioContext, fichier: Blob, duree: number, vivant: () => boolean): Promise<Pics | null> {
  const acc = accuTranches();
  const taille = fichier.size;
  for (let o = 0; o < taille && vivant(); o += TRANCHE_OCTETS) {
    const n = Math.min(TRANCHE_OCTETS, taille - o);
    try {
      const buf = await ctx.decodeAudioData(await fichier.slice(o, o + n).arrayBuffer());
      const ch: Float32Array[] = [];
      for (let i = 0; i < Math.min(2, buf.numberOfChannels); i++) ch.push(buf.getChannelData(i));
      pkTranche(acc, ch, buf.sampleRate, o, n, taille);
      acc.canaux = Math.max(acc.canaux, buf.numberOfChannels);
    } catch {
      // A slice without a frame (a tag, a picture) holds no sound.
    }
    await attendre(0);
  }
  return pkTranchesFin(acc, duree);
}

/** The page's own decoding (22,050 Hz) of a file it holds, or a message. */
async function picsPage(f: Fichier, vivant: () => boolean): Promise<Pics | string | null> {
  const Ctx = globalThis.OfflineAudioContext;
  if (!Ctx) return TR('viz.msg.noDecode');
  if ((f.size ?? 0) > PAGE_MAX) return TR('viz.msg.tooBig');
  const ext = (f.ext || '').toLowerCase();
  const duree = await dureePage(f, vivant);
  if (!vivant()) return null;
  if (modeDecodage(ext, f.size ?? 0, duree) === 'tropLong') return TR('viz.msg.tooLong', { n: LONG_S / 60 });
  const nonLu = TR('viz.msg.noFmt', { ext: ext.toUpperCase() });
  try {
    const fichier: Blob = f.file ?? (await (await fetch(lecture.url ?? '')).blob());
    if (!vivant()) return null;
    if (fichier.size > PAGE_MAX) return TR('viz.msg.tooBig');
    const mode = modeDecodage(ext, fichier.size, duree);
    if (mode === 'tropLong') return TR('viz.msg.tooLong', { n: LONG_S / 60 });
    const ctx = new Ctx(1, 1, 22050);
    if (mode === 'tranches') return (await picsTranches(ctx, fichier, duree, vivant)) ?? (vivant() ? nonLu : null);
    const buf = await ctx.decodeAudioData(await fichier.arrayBuffer());
    const ch: Float32Array[] = [];
    for (let i = 0; i < Math.min(2, buf.numberOfChannels); i++) ch.push(buf.getChannelData(i));
    const p = computePeaks(ch, buf.duration);
    p.channels = buf.numberOfChannels;
    return p;
  } catch {
    return nonLu;
  }
}

/** Peaks of the current track, guarded by a token so that a later track wins. */
export async function loadPeaks(f: Fichier | null): Promise<void> {
  const tok = ++LB.picsTok;
  if (!f) return poser(null, '');
  const cle = clePics(f);
  const dejà = picsDe(cle);
  if (dejà) return poser(dejà, '');
  // A MIDI file is only sound through a SoundFont: without one there is nothing to draw.
  if (LH_MIDI.has(extension(f.name).toLowerCase()) && lhSansSf()) return poser(null, TR('lh.wave.sf'));
  poser(null, TR('viz.msg.analyzing'));
  if (NATIVE && f.path) {
    // Reading the file twice at once delays the start of the sound: wait until it sounds.
    const fin = performance.now() + 700;
    while (performance.now() < fin && !(lecture.wantPlay && audio.currentTime > 0.05 && !audio.paused)) {
      await attendre(25);
      if (tok !== LB.picsTok) return;
    }
    const p = await nativePeaks(f);
    if (tok !== LB.picsTok) return;
    if (p) {
      garderPics(cle, p);
      return poser(p, '');
    }
  }
  const r = await picsPage(f, () => tok === LB.picsTok);
  if (tok !== LB.picsTok || r === null) return;
  if (typeof r === 'string') return poser(null, r);
  garderPics(cle, r);
  poser(r, '');
}

/** The peaks a view of `larg` px over the zoom window draws from: the detailed ones when they cover it, else the file's. */
export function picsVue(larg: number): Pics | null {
  const p = LB.pics;
  const z = LB.z;
  if (!p || !z) return p;
  const d = LB.det;
  if (d && d.rec === LB.rec && detailUtile(d, z.a, z.b) && d.B / (d.b - d.a) > p.B / (p.b - p.a) && larg > 0) return d;
  return p;
}

/** Asks the detailed peaks of the view 90 ms after its last change, when the file's are too coarse for it. */
export function lbDetail(larg: number): void {
  clearTimeout(LB.detT);
  const p = LB.pics;
  const z = LB.z;
  const f = LB.rec;
  if (!p || !z || !f?.path || LB.detNon || !NATIVE) return;
  if (!tropGrossier(p, z.a, z.b, larg)) return;
  if (LB.det && LB.det.rec === f && detailUtile(LB.det, z.a, z.b) && !tropGrossier(LB.det, z.a, z.b, larg)) return;
  const tok = ++LB.detTok;
  LB.detT = window.setTimeout(() => {
    const q = demandeDetail(z, p.duration, larg);
    appel('extraction_cretes', { chemin: f.path, debut: q.debut, fin: q.fin, n: q.n }).then(
      (r) => {
        if (tok !== LB.detTok || f !== LB.rec) return;
        const b = binOf(r);
        const d = b ? lirePicsPlage(b) : null;
        if (!d) return;
        LB.det = { ...d, rec: f };
        redessiner();
      },
      () => {
        if (tok === LB.detTok && f === LB.rec) LB.detNon = true;
      },
    );
  }, DETAIL_MS);
}
