// The page's drum-hit analysis over WAV files (22,050 Hz mono or stereo, 16-bit), in Node:
// the analysis's modules compiled from the page's sources as they are (swc, types stripped)
// into build-bench/batterie-js/, then the worker's analysis run on each file. Prints one
// JSON line per file: its low attacks [time, weight, pk, ps, kk, impact], the bass onsets
// and the seconds the analysis took.
//
//   node bench/batterie_mesurer.mjs FILE.wav…

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ICI = dirname(fileURLToPath(import.meta.url));
const SITE = resolve(ICI, '../site');
const SORTIE = resolve(ICI, '../build-bench/batterie-js');
const require = createRequire(join(SITE, 'package.json'));
const swc = require('@swc/core');

/** Compiles a source and the sources it imports, each to SORTIE with the same layout. */
function compiler(chemin, faits = new Set()) {
  if (faits.has(chemin)) return;
  faits.add(chemin);
  const source = readFileSync(chemin, 'utf8');
  let code = swc.transformSync(source, { filename: chemin, jsc: { parser: { syntax: 'typescript' }, target: 'es2022' }, module: { type: 'es6' } }).code;
  code = code.replace(/from '(\.[^']+)\.ts'/g, (_, p) => {
    compiler(resolve(dirname(chemin), p + '.ts'), faits);
    return `from '${p}.mjs'`;
  });
  const cible = join(SORTIE, relative(join(SITE, 'src'), chemin)).replace(/\.ts$/, '.mjs');
  mkdirSync(dirname(cible), { recursive: true });
  writeFileSync(cible, code);
}

function lireWav(chemin) {
  const b = readFileSync(chemin);
  let o = 12,
    canaux = 1,
    donnees = null;
  while (o + 8 <= b.length) {
    const id = b.toString('ascii', o, o + 4),
      n = b.readUInt32LE(o + 4);
    if (id === 'fmt ') canaux = b.readUInt16LE(o + 10);
    if (id === 'data') donnees = b.subarray(o + 8, o + 8 + n);
    o += 8 + n + (n & 1);
  }
  const n = Math.floor(donnees.length / 2 / canaux);
  const ch = Array.from({ length: Math.min(2, canaux) }, () => new Float32Array(n));
  for (let i = 0; i < n; i++) for (let c = 0; c < ch.length; c++) ch[c][i] = donnees.readInt16LE(2 * (i * canaux + c)) / 32768;
  return ch;
}

const entree = join(SITE, 'src/analyse/batterie/commun/protocole.ts');
compiler(entree);
const { sgAnalyse } = await import(pathToFileURL(join(SORTIE, 'analyse/batterie/commun/analyse.mjs')).href);
const { reseauSg } = await import(pathToFileURL(join(SORTIE, 'analyse/batterie/commun/protocole.mjs')).href);
const reseau = reseauSg();
for (const f of process.argv.slice(2)) {
  const ch = lireWav(f);
  const t0 = performance.now();
  let r = null;
  for (const v of sgAnalyse({ ch, sr: 22050, part: 0, id: 1 }, reseau)) r = v.r;
  const s = (performance.now() - t0) / 1000;
  const ev = [];
  for (let i = 0; i < r.nev; i++) ev.push(Array.from(r.ev.subarray(i * 6, i * 6 + 6)));
  console.log(JSON.stringify({ fichier: f, secondes: s, reseau: r.reseau, ev, basse: Array.from(r.bas.ot) }));
}
