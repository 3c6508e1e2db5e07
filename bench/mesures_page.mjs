// The page's per-frame music measures (loudness with true peak, chroma, key,
// chord, stereo) against their budget of 0.3 ms a frame, on a 48 kHz frame
// step (800 new samples) of a chord with a beating stereo image. The modules
// are bundled from the page's sources with the page's own bundler and run in
// node; printed as the ratio of the median frame to the 0.3 ms anchor (below
// 1 is within budget), with the 95th percentile beside it.
//
// Run: `node bench/mesures_page.mjs` (after `make deps`).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const RACINE = new URL('..', import.meta.url).pathname;
const SITE = join(RACINE, 'site');
const ANCRE_MS = 0.3;
const SR = 48000;
const PAS = SR / 60;
const TRAMES = Number(process.env.ULMA_BENCH_TRAMES || 3000);

const dossier = mkdtempSync(join(tmpdir(), 'ulma-bench-mesures-'));
try {
  const sortie = join(dossier, 'mesures.mjs');
  execFileSync(
    join(SITE, 'node_modules/.bin/rolldown'),
    [join(SITE, 'src/visualisations/commun/index.ts'), '--format', 'esm', '--platform', 'node', '--file', sortie],
    { cwd: SITE, stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const m = await import(pathToFileURL(sortie).href);

  const A = m.creerTrame();
  A.sr = SR;
  A.live = true;
  const M = m.creerMusique(SR);
  // A spectrum with the chord's peaks over a falling floor, as a real frame shows.
  const larg = SR / 8192;
  for (let k = 0; k < 4096; k++) A.freq[k] = -50 - 25 * Math.log10(1 + (k * larg) / 300);
  for (const f of [261.63, 329.63, 392, 523.25, 1046.5]) {
    const k = Math.round(f / larg);
    for (let d = -2; d <= 2; d++) A.freq[k + d] = Math.max(A.freq[k + d], -20 - 8 * Math.abs(d));
  }
  let t = 0;
  const durees = [];
  let compteur = 0;
  for (let i = 0; i < TRAMES; i++) {
    // Shift in 800 new samples at the end of the 8,192-sample frame.
    A.tdL.copyWithin(0, PAS);
    A.tdR.copyWithin(0, PAS);
    for (let j = 8192 - PAS; j < 8192; j++, t++) {
      const s = 0.2 * Math.sin((2 * Math.PI * 261.63 * t) / SR) + 0.15 * Math.sin((2 * Math.PI * 392 * t) / SR);
      A.tdL[j] = s + 0.05 * Math.sin((2 * Math.PI * 3000 * t) / SR);
      A.tdR[j] = s - 0.05 * Math.sin((2 * Math.PI * 3001 * t) / SR);
    }
    compteur += PAS;
    const now = 1000 + (i * 1000) / 60;
    const t0 = performance.now();
    m.musFeed(M, A, now, m.musNew(M, compteur, now), 'piste', 0);
    const t1 = performance.now();
    if (i >= 300) durees.push(t1 - t0);
  }
  durees.sort((a, b) => a - b);
  const med = durees[Math.floor(durees.length / 2)];
  const p95 = durees[Math.floor(durees.length * 0.95)];
  const p90 = durees[Math.floor(durees.length * 0.9)];
  console.log(`music measures per frame (48 kHz, ${PAS} new samples): median ${med.toFixed(4)} ms, p90 ${p90.toFixed(4)} ms, p95 ${p95.toFixed(4)} ms`);
  console.log(`ratio to the 0.3 ms budget: median ${(med / ANCRE_MS).toFixed(2)}, p95 ${(p95 / ANCRE_MS).toFixed(2)}`);
  if (!(M.lu.M > -40)) throw new Error('the measures did not run');
} finally {
  rmSync(dossier, { recursive: true, force: true });
}
