// The page's whole-track analysis run by Node on a WAV file, the worker's own code bundled from
// site/src (rolldown, the page's bundler).
//
//   node bench/analyse_piste.mjs FILE.wav        beats, BPM, displayed BPM, metre and first
//                                                downbeat of the file, as one JSON line
//   node bench/analyse_piste.mjs --vitesse [S]   speed: a generated 5-minute track (or S
//                                                seconds) on 2 workers, printed as ratios
//                                                against its anchors (10 s for the whole
//                                                track, 0.5 s for the first structure: its
//                                                first 14 s), each in a new worker warmed
//                                                first as the page warms its own
//
// The WAV is read as 16-bit, 24-bit or float PCM, any rate (resampled linearly to 22,050 Hz
// when it differs: enough for beats and tempo, not for the notes' fine pitch).

import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';

const require = createRequire(new URL('../site/package.json', import.meta.url));

/** Bundles the worker's DOM-free code into one module and imports it. */
async function charger() {
  const { rolldown } = await import(pathToFileURL(require.resolve('rolldown')).href);
  const dossier = mkdtempSync(join(tmpdir(), 'ulma-analyse-'));
  const sortie = join(dossier, 'analyse.mjs');
  const b = await rolldown({ input: new URL('../site/src/analyse/piste/commun/protocole.ts', import.meta.url).pathname, logLevel: 'silent' });
  await b.write({ file: sortie, format: 'es' });
  await b.close();
  const m = await import(pathToFileURL(sortie).href);
  return { m, sortie, fin: () => rmSync(dossier, { recursive: true, force: true }) };
}

/** Channels of a WAV file as Float32Array at its own rate. */
function lireWav(chemin) {
  const b = readFileSync(chemin);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WAVE') throw new Error(`pas un WAV : ${chemin}`);
  let o = 12,
    fmt = null,
    data = null;
  while (o + 8 <= b.length) {
    const id = b.toString('ascii', o, o + 4),
      n = b.readUInt32LE(o + 4);
    if (id === 'fmt ') fmt = { code: b.readUInt16LE(o + 8), canaux: b.readUInt16LE(o + 10), taux: b.readUInt32LE(o + 12), bits: b.readUInt16LE(o + 22) };
    if (id === 'data') data = b.subarray(o + 8, Math.min(b.length, o + 8 + n));
    o += 8 + n + (n & 1);
  }
  if (!fmt || !data) throw new Error('WAV sans fmt ou data');
  const oct = fmt.bits / 8,
    nf = Math.floor(data.length / (oct * fmt.canaux));
  const ch = Array.from({ length: Math.min(2, fmt.canaux) }, () => new Float32Array(nf));
  const flottant = fmt.code === 3;
  for (let i = 0; i < nf; i++) {
    for (let c = 0; c < ch.length; c++) {
      const p = (i * fmt.canaux + c) * oct;
      let v;
      if (flottant) v = data.readFloatLE(p);
      else if (fmt.bits === 16) v = data.readInt16LE(p) / 32768;
      else if (fmt.bits === 24) v = data.readIntLE(p, 3) / 8388608;
      else if (fmt.bits === 32) v = data.readInt32LE(p) / 2147483648;
      else v = (data[p] - 128) / 128;
      ch[c][i] = v;
    }
  }
  return { ch, taux: fmt.taux };
}

function reechantillonner(x, de, vers) {
  if (de === vers) return x;
  const n = Math.floor((x.length * vers) / de),
    y = new Float32Array(n),
    r = de / vers;
  for (let i = 0; i < n; i++) {
    const p = i * r,
      k = Math.floor(p),
      a = p - k;
    y[i] = (x[k] ?? 0) * (1 - a) + (x[k + 1] ?? 0) * a;
  }
  return y;
}

/** A generated track: kick and hat on a 120 BPM grid, a bass and three-note chords. */
function morceau(secondes) {
  const SR = 22050,
    n = Math.round(secondes * SR),
    x = new Float32Array(n);
  let a = 1;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), 1 | t);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const d = 0.5,
    accords = [
      [57, 60, 64],
      [53, 57, 60],
      [48, 52, 55],
      [55, 59, 62],
    ];
  for (let b = 0; b * d < secondes; b++) {
    const i0 = Math.round(b * d * SR);
    for (let i = 0; i < 0.15 * SR && i0 + i < n; i++)
      x[i0 + i] += 0.6 * Math.sin(2 * Math.PI * (50 + 80 * Math.exp((-i / SR) * 30)) * (i / SR)) * Math.exp((-i / SR) * 18);
    for (let i = 0; i < 0.03 * SR && i0 + i < n; i++) x[i0 + i] += 0.1 * (r() * 2 - 1) * Math.exp((-i / SR) * 100);
    const ac = accords[Math.floor(b / 4) % 4];
    for (const m of ac) {
      const f = 440 * 2 ** ((m - 69) / 12);
      for (let i = 0; i < d * SR && i0 + i < n; i++) x[i0 + i] += 0.05 * Math.sin((2 * Math.PI * f * i) / SR) * Math.exp((-i / SR) * 2);
    }
  }
  return x;
}

const args = process.argv.slice(2);
const { m, sortie, fin } = await charger();
try {
  if (args[0] === '--vitesse') {
    const secondes = Number(args[1] || 300);
    const x = morceau(secondes);
    // Each in a new worker warmed as the page warms its own (while the start decode runs).
    const lancer = (ch, tete) =>
      new Promise((ok, ko) => {
        const w = new Worker(
          `const { parentPort, workerData } = require('node:worker_threads');
           import(workerData.sortie).then((m) => {
             m.chauffer();
             const t = performance.now();
             m.traiterPiste({ ch: workerData.ch, sr: 22050, part: workerData.tete ? 0 : 2, tete: workerData.tete });
             parentPort.postMessage((performance.now() - t) / 1000);
           });`,
          { eval: true, workerData: { sortie: pathToFileURL(sortie).href, ch, tete } },
        );
        w.once('message', (s) => (ok(s), w.terminate()));
        w.once('error', ko);
      });
    // The first structure: the first 14 s, as the page asks for them.
    const premier = await lancer([x.slice(0, 14 * 22050)], 14);
    // The whole track on its own worker while a second worker analyses a window (2 cores).
    const [tout] = await Promise.all([lancer([x]), lancer([x.slice(0, 64 * 22050)])]);
    console.log(
      JSON.stringify({
        piste_s: secondes,
        premiere_structure_s: +premier.toFixed(3),
        premiere_structure_ratio_05s: +(premier / 0.5).toFixed(3),
        piste_entiere_s: +tout.toFixed(3),
        piste_entiere_ratio_10s: +(tout / 10).toFixed(3),
      }),
    );
  } else if (args[0]) {
    const { ch, taux } = lireWav(args[0]);
    const r = m.traiterPiste({ ch: ch.map((c) => reechantillonner(c, taux, 22050)), sr: 22050, part: 2 });
    const beats = Array.from(r.beats, (b) => +b.toFixed(4));
    console.log(
      JSON.stringify({
        fichier: args[0],
        bpm: r.bpm,
        bpmA: r.bpmA,
        bpmC: r.bpmC,
        conf: r.conf,
        mes: r.mes,
        bar0: r.bar0,
        premier_temps_fort: beats[r.bar0] ?? null,
        beats,
      }),
    );
  } else {
    console.error('usage : node bench/analyse_piste.mjs FICHIER.wav | --vitesse [SECONDES]');
    process.exitCode = 2;
  }
} finally {
  fin();
}
