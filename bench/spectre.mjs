// The page's spectrum of one frame (FFT_FAB, 8,192 points in double precision) against
// the anchor: the Web Audio AnalyserNode of the same size computing its own spectrum
// (getFloatFrequencyData) in the same page of the real window. Printed as the time of one
// spectrum and as a ratio to the analyser's. The analyser's figure is a lower bound: called
// again before its context rendered new samples, it may hand back the spectrum it has.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/spectre.mjs`.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Session } from '../e2e/webdriver.mjs';

const DUREE_MS = Number(process.env.ULMA_BENCH_DUREE_MS || 2000);
const require = createRequire(new URL('../site/package.json', import.meta.url));
const swc = require('@swc/core');

// The module as plain script: its exports become local declarations of the bench's script.
const source = readFileSync(new URL('../site/src/visualisations/flux/commun/fft.ts', import.meta.url), 'utf8');
const js = swc.transformSync(source, { jsc: { parser: { syntax: 'typescript' }, target: 'es2022' }, module: { type: 'es6' } }).code.replace(/\bexport /g, '');

const s = await Session.ouvrir();
try {
  const r = await s.attendre(
    `${js}
     const [duree] = arguments;
     const mesurer = (f) => {
       for (let i = 0; i < 20; i++) f();
       let n = 0;
       const t0 = performance.now();
       let t = t0;
       while (t - t0 < duree) { f(); n++; t = performance.now(); }
       return (t - t0) / n;
     };
     const L = new Float32Array(8192), R = new Float32Array(8192);
     for (let i = 0; i < 8192; i++) { L[i] = Math.sin(i * 0.1) * 0.5; R[i] = Math.sin(i * 0.13) * 0.5; }
     const fft = FFT_FAB();
     const out = new Float32Array(4096);
     const page = mesurer(() => fft(L, R, out, 0.55));
     const ctx = new AudioContext();
     const o = ctx.createOscillator();
     const a = ctx.createAnalyser();
     a.fftSize = 8192;
     a.smoothingTimeConstant = 0.55;
     o.connect(a);
     o.start();
     const f = new Float32Array(4096);
     const analyseur = mesurer(() => a.getFloatFrequencyData(f));
     o.stop();
     await ctx.close();
     return { page, analyseur };`,
    [DUREE_MS],
    2 * DUREE_MS + 30000,
  );
  if (r.erreur !== undefined) throw new Error(JSON.stringify(r.erreur));
  const { page, analyseur } = r.ok;
  console.log(`one spectrum of 8,192 points, ${DUREE_MS} ms per case; anchor: the Web Audio analyser`);
  console.log(`AnalyserNode.getFloatFrequencyData  ${analyseur.toFixed(3)} ms`);
  console.log(`FFT_FAB                             ${page.toFixed(3)} ms = ${(page / analyseur).toFixed(2)} × the analyser`);
} finally {
  await s.fermer();
}
