// The music analysis against its peers, on a generated set with a known truth
// (bench/analyse_pieces.mjs) rendered by FluidSynth through a SoundFont the training of the
// networks never used (csound's General MIDI bank). Scored: the key (exact tonic and mode),
// the chord of each bar (root and major or minor), and the tempo (within 4 %, octave errors
// counted as errors). Peers on the same files: essentia.js (RhythmExtractor2013,
// KeyExtractor, ChordsDetection on HPCP), Debian's aubiotrack and bpm-tools' bpm. Ours: the
// per-frame harmony run as the page runs it (the page's spectrum at 60 steps a second),
// and the whole-track tempo through bench/analyse_piste.mjs when that script exists.
//
// Run through bench/analyse_comparer.sh (it installs what is missing). Not part of `make
// test` or `make bench`: it renders and reads about 20 minutes of sound.

import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ecrirePiece, piece } from './analyse_pieces.mjs';

const RACINE = join(dirname(fileURLToPath(import.meta.url)), '..');
const TRAVAIL = join(RACINE, 'build-bench', 'analyse');
const N = Number(process.env.ULMA_BENCH_PIECES || 40);
const SF = process.env.ULMA_BENCH_SF || '/usr/share/sounds/sf2/sf_GMbank.sf2';
const SR = 44100;
const NOMS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

mkdirSync(TRAVAIL, { recursive: true });

/** Our page code as node modules: the TypeScript of the harmony and of the page's spectrum, stripped by the page's own compiler. */
async function chargerNotre() {
  const require = createRequire(join(RACINE, 'site', 'package.json'));
  const swc = require('@swc/core');
  const sortie = join(TRAVAIL, 'js');
  mkdirSync(sortie, { recursive: true });
  const sources = [
    ...['accords', 'couleurs', 'harmonie', 'etendue', 'index'].map((n) => join(RACINE, 'site/src/analyse/harmonie/commun', `${n}.ts`)),
    join(RACINE, 'site/src/visualisations/flux/commun/fft.ts'),
  ];
  for (const s of sources) {
    const js = swc
      .transformSync(readFileSync(s, 'utf8'), { jsc: { parser: { syntax: 'typescript' }, target: 'es2022' }, module: { type: 'es6' } })
      .code.replace(/from '\.\/([a-z_]+)\.ts'/g, "from './$1.mjs'");
    writeFileSync(join(sortie, s.split('/').at(-1).replace(/\.ts$/, '.mjs')), js);
  }
  const h = await import(pathToFileURL(join(sortie, 'index.mjs')).href);
  const f = await import(pathToFileURL(join(sortie, 'fft.mjs')).href);
  return { ...h, FFT_FAB: f.FFT_FAB };
}

/** A 16-bit WAV as mono float samples (the mean of its channels). */
function lireWav(chemin) {
  const b = readFileSync(chemin);
  let o = 12;
  let canaux = 2;
  let bits = 16;
  let freq = SR;
  while (o + 8 <= b.length) {
    const id = b.toString('latin1', o, o + 4);
    const t = b.readUInt32LE(o + 4);
    if (id === 'fmt ') {
      canaux = b.readUInt16LE(o + 10);
      freq = b.readUInt32LE(o + 12);
      bits = b.readUInt16LE(o + 22);
    } else if (id === 'data') {
      const n = Math.floor(Math.min(t, b.length - o - 8) / (canaux * (bits / 8)));
      const x = new Float32Array(n);
      for (let i = 0; i < n; i++) {
        let s = 0;
        for (let c = 0; c < canaux; c++) {
          const p = o + 8 + (i * canaux + c) * (bits / 8);
          s += bits === 16 ? b.readInt16LE(p) / 32768 : b.readFloatLE(p);
        }
        x[i] = s / canaux;
      }
      return { x, freq };
    }
    o += 8 + t + (t & 1);
  }
  throw new Error(`no data in ${chemin}`);
}

/** Our per-frame harmony over the whole piece at 60 steps a second: the chord (index) per step and the key at the end. */
function notre(H, x) {
  const VA = H.creerHarmonie();
  const fft = H.FFT_FAB();
  const db = new Float32Array(4096);
  const fen = new Float32Array(8192);
  const pas = SR / 60;
  const accords = [];
  for (let n = 1; n * pas < x.length; n++) {
    const fin = Math.round(n * pas);
    fen.fill(0);
    const a = Math.max(0, fin - 8192);
    fen.set(x.subarray(a, fin), 8192 - (fin - a));
    fft(fen, fen, db, 0.55);
    H.vaFeed(VA, db, SR, 1 / 60);
    accords.push({ t: fin / SR, k: VA.chord });
  }
  return { accords, ton: H.vaKeyDe(VA) };
}

/** Major (0) or minor (1) family of our chord kinds; −1 for the others. */
function familleNotre(k) {
  if (k < 0 || k >= 156) return null;
  const q = Math.floor(k / 12);
  const maj = [0, 2, 3, 11].includes(q);
  const min = [1, 4, 12].includes(q);
  return maj || min ? { racine: k % 12, mineur: min } : null;
}

function familleEssentia(s) {
  // It names chords with sharps or flats (Bb, Ebm).
  const m = /^([A-G])([#b]?)(m?)$/.exec(s);
  if (!m) return null;
  return { racine: (NOMS.indexOf(m[1]) + (m[2] === '#' ? 1 : m[2] === 'b' ? 11 : 0)) % 12, mineur: m[3] === 'm' };
}

/** ChordsDetection's estimate lags the sound: it is credited at the offset (s) that scores it best over the whole set. */
const DECALAGES = [0, 0.25, 0.5, 0.75, 1];

/** The most frequent chord over the second half of each bar (the first half lets a chord settle). */
function parMesure(suite, verite, famille) {
  return verite.accords.map((_, b) => {
    const t0 = b * verite.mesure;
    const compte = new Map();
    for (const { t, k } of suite) if (t >= t0 + 0.5 * verite.mesure && t < t0 + verite.mesure) compte.set(k, (compte.get(k) ?? 0) + 1);
    const [k] = [...compte.entries()].sort((a, b2) => b2[1] - a[1])[0] ?? [null];
    return k === null ? null : famille(k);
  });
}

const justes = (lus, verite) => lus.filter((a, b) => a && a.racine === verite.accords[b].racine && a.mineur === verite.accords[b].mineur).length;

function essentia() {
  const dossier = join(RACINE, 'build-bench', 'essentia');
  if (!existsSync(join(dossier, 'node_modules', 'essentia.js'))) return null;
  const { Essentia, EssentiaWASM } = createRequire(join(dossier, 'package.json'))('essentia.js');
  const e = new Essentia(EssentiaWASM);
  return {
    lire(x) {
      const v = e.arrayToVector(x);
      const bpm = e.RhythmExtractor2013(v, 208, 'multifeature', 40).bpm;
      const k = e.KeyExtractor(v);
      const ton =
        NOMS.indexOf(k.key.replace('Bb', 'A#').replace('Eb', 'D#').replace('Ab', 'G#').replace('Db', 'C#').replace('Gb', 'F#')) +
        (k.scale === 'minor' ? 12 : 0);
      const frames = e.FrameGenerator(x, 4096, 2048);
      const pcp = new EssentiaWASM.VectorVectorFloat();
      for (let i = 0; i < frames.size(); i++) {
        const w = e.Windowing(frames.get(i), true, 4096, 'blackmanharris62').frame;
        const sp = e.Spectrum(w, 4096).spectrum;
        const pk = e.SpectralPeaks(sp, 0.00001, 5000, 100, 40, 'magnitude', SR);
        pcp.push_back(e.HPCP(pk.frequencies, pk.magnitudes, true, 500, 8, 5000, false, 40, true, 'unitMax', 440, SR, 12, 'squaredCosine', 1).hpcp);
      }
      const c = e.ChordsDetection(pcp, 2048, SR, 2);
      const accords = [];
      // Frame i is centred on sample i × hop.
      for (let i = 0; i < c.chords.size(); i++) accords.push({ t: (i * 2048) / SR, k: c.chords.get(i) });
      return { bpm, ton, accords };
    },
  };
}

function aubioBpm(wav) {
  const r = spawnSync('aubiotrack', ['-i', wav], { encoding: 'utf8' });
  const t = r.stdout
    .split('\n')
    .map(Number)
    .filter((v) => Number.isFinite(v) && v > 0);
  if (t.length < 3) return 0;
  const d = t
    .slice(1)
    .map((v, i) => v - t[i])
    .sort((a, b) => a - b);
  return 60 / d[Math.floor(d.length / 2)];
}

function bpmTools(wav) {
  // The set's tempi lie in 60..180: the peer is given that range (its default is 84..146).
  const sox = spawnSync('sox', [wav, '-t', 'raw', '-r', '44100', '-e', 'float', '-b', '32', '-c', '1', '-'], { maxBuffer: 1 << 30 });
  const r = spawnSync('bpm', ['-m', '55', '-x', '190'], { input: sox.stdout, encoding: 'utf8' });
  return Number.parseFloat(r.stdout) || 0;
}

/**
 * Our whole-track tempo: the BPM the track information shows (`bpmA`), from the whole-track
 * analysis's own script (`node bench/analyse_piste.mjs FILE.wav`, one JSON line), or the
 * script named by ULMA_BENCH_PISTE; none when neither exists.
 */
function notreBpm(wav) {
  const script = process.env.ULMA_BENCH_PISTE || join(RACINE, 'bench', 'analyse_piste.mjs');
  if (!existsSync(script)) return null;
  const r = spawnSync('node', [script, wav], { encoding: 'utf8', maxBuffer: 1 << 26 });
  try {
    const j = JSON.parse(r.stdout.trim().split('\n').at(-1));
    const v = Number(j.bpmA ?? j.bpm);
    return Number.isFinite(v) ? v : 0;
  } catch {
    return 0;
  }
}

const tempoJuste = (est, vrai) => est > 0 && Math.abs(est - vrai) / vrai <= 0.04;

// 1. The set, rendered.
const pieces = [];
for (let i = 0; i < N; i++) {
  const p = piece(i);
  const mid = join(TRAVAIL, `${p.nom}.mid`);
  const wav = join(TRAVAIL, `${p.nom}.wav`);
  if (!existsSync(wav)) {
    ecrirePiece(i, mid);
    execFileSync('fluidsynth', ['-ni', '-q', '-g', '0.6', '-r', String(SR), '-O', 's16', '-F', wav, SF, mid], { stdio: 'ignore' });
  }
  pieces.push({ p, wav });
}

// 2. Each reader on each piece.
const H = await chargerNotre();
const E = essentia();
const T = { accEd: DECALAGES.map(() => 0), pieces: 0, cleN: 0, cleE: 0, mesures: 0, accN: 0, accE: 0, bpmN: 0, bpmNconnu: 0, bpmE: 0, bpmA: 0, bpmB: 0 };
console.log('piece                          key truth/ours/essentia   chords ours essentia   tempo truth ours essentia aubiotrack bpm');
for (const { p, wav } of pieces) {
  const { x } = lireWav(wav);
  const v = p.verite;
  const vraiTon = v.ton.tonique + (v.ton.mineur ? 12 : 0);
  const n = notre(H, x);
  const accN = justes(parMesure(n.accords, v, familleNotre), v);
  const e = E?.lire(x) ?? null;
  const accEs = DECALAGES.map((d) =>
    e
      ? justes(
          parMesure(
            e.accords.map(({ t, k }) => ({ t: t + d, k })),
            v,
            familleEssentia,
          ),
          v,
        )
      : 0,
  );
  accEs.forEach((a, i) => (T.accEd[i] += a));
  const accE = accEs[DECALAGES.indexOf(0.5)];
  const bA = aubioBpm(wav);
  const bB = bpmTools(wav);
  const bN = notreBpm(wav);
  T.pieces++;
  T.mesures += v.accords.length;
  T.cleN += n.ton === vraiTon ? 1 : 0;
  T.cleE += e && e.ton === vraiTon ? 1 : 0;
  T.accN += accN;
  T.bpmE += e && tempoJuste(e.bpm, v.bpm) ? 1 : 0;
  T.bpmA += tempoJuste(bA, v.bpm) ? 1 : 0;
  T.bpmB += tempoJuste(bB, v.bpm) ? 1 : 0;
  if (bN !== null) {
    T.bpmNconnu++;
    T.bpmN += tempoJuste(bN, v.bpm) ? 1 : 0;
  }
  const nomTon = (k) => (k < 0 ? '—' : NOMS[k % 12] + (k >= 12 ? 'm' : ''));
  console.log(
    `${p.nom.padEnd(30)} ${nomTon(vraiTon).padStart(4)} ${nomTon(n.ton).padStart(4)} ${nomTon(e?.ton ?? -1).padStart(4)}          ${String(accN).padStart(3)}/${v.accords.length} ${String(accE).padStart(3)}/${v.accords.length}        ${String(v.bpm).padStart(4)} ${bN === null ? '   —' : bN.toFixed(1).padStart(6)} ${(e?.bpm ?? 0).toFixed(1).padStart(6)} ${bA.toFixed(1).padStart(6)} ${bB.toFixed(1).padStart(6)}`,
  );
}

const meilleur = T.accEd.indexOf(Math.max(...T.accEd));
T.accE = T.accEd[meilleur];
const pc = (a, b) => (b ? `${((100 * a) / b).toFixed(1)} %` : '—');
const ratio = (a, b) => (b ? `${(a / b).toFixed(2)}×` : '—');
console.log(`\n${T.pieces} pieces, ${T.mesures} bars, SoundFont ${SF}`);
console.log(`key right:       ours ${pc(T.cleN, T.pieces)}, essentia.js ${pc(T.cleE, T.pieces)}  → ${ratio(T.cleN, T.cleE)} essentia.js`);
console.log(
  `chords per bar:  ours ${pc(T.accN, T.mesures)}, essentia.js ${pc(T.accE, T.mesures)} (credited ${DECALAGES[meilleur]} s later; per piece above at 0.5 s)  → ${ratio(T.accN, T.accE)} essentia.js`,
);
console.log(
  `tempo within 4 %: ours ${T.bpmNconnu ? pc(T.bpmN, T.bpmNconnu) : '— (no bench/analyse_piste.mjs)'}, essentia.js ${pc(T.bpmE, T.pieces)}, aubiotrack ${pc(T.bpmA, T.pieces)}, bpm ${pc(T.bpmB, T.pieces)}` +
    (T.bpmNconnu ? `  → ${ratio(T.bpmN, T.bpmE)} essentia.js, ${ratio(T.bpmN, T.bpmA)} aubiotrack, ${ratio(T.bpmN, T.bpmB)} bpm` : ''),
);
