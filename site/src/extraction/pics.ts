// The waveform's peaks: the whole file from the back end once the track
// sounds (else after 700 ms), the page's own decoding when the back end
// cannot read the file, and the finer peaks of a zoomed view.

import { appel, binOf, NATIVE, TR } from '../cadre/index.ts';
import { audio, lecture } from '../lecture/index.ts';
import type { Fichier } from '../bibliotheque/index.ts';
import { rebuildWave } from '../visualisations/index.ts';
import { computePeaks, demandeDetail, detailUtile, lirePicsFichier, lirePicsPlage, PICS_N, silences, tropGrossier, type Pics } from './commun/index.ts';
import { garderPics, LB, picsDe } from './etat.ts';

/** A file the page decodes must stay under this. */
const PAGE_MAX = 250 * 1024 * 1024;
/** Longer than this (s), a track is not decoded by the page. */
const LONG_S = 20 * 60;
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

/** The page's own decoding (22,050 Hz) of a file it holds, or a message. */
async function picsPage(f: Fichier): Promise<Pics | string> {
  const Ctx = globalThis.OfflineAudioContext;
  if (!Ctx) return TR('viz.msg.noDecode');
  if ((f.size ?? 0) > PAGE_MAX) return TR('viz.msg.tooBig');
  const duree = f.duration ?? (Number.isFinite(audio.duration) ? audio.duration : 0);
  if (duree > LONG_S) return TR('viz.msg.tooLong', { n: 20 });
  try {
    const octets = f.file ? await f.file.arrayBuffer() : await (await fetch(lecture.url ?? '')).arrayBuffer();
    const ctx = new Ctx(1, 1, 22050);
    const buf = await ctx.decodeAudioData(octets);
    const ch: Float32Array[] = [];
    for (let i = 0; i < Math.min(2, buf.numberOfChannels); i++) ch.push(buf.getChannelData(i));
    const p = computePeaks(ch, buf.duration);
    p.channels = buf.numberOfChannels;
    return p;
  } catch {
    return TR('viz.msg.noFmt', { ext: (f.ext || '').toUpperCase() });
  }
}

/** Peaks of the current track, guarded by a token so that a later track wins. */
export async function loadPeaks(f: Fichier | null): Promise<void> {
  const tok = ++LB.picsTok;
  if (!f) return poser(null, '');
  const cle = clePics(f);
  const dejà = picsDe(cle);
  if (dejà) return poser(dejà, '');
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
  const r = await picsPage(f);
  if (tok !== LB.picsTok) return;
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
