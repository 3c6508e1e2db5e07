// Frame times while scrolling a folder of 20,000 files in the real window: the
// list scrolls by a fixed step every animation frame for DUREE_MS, and the
// gaps between frames are collected. Printed: median and 95th percentile, and
// the share of frames under one 60 Hz frame (16.7 ms) as a ratio (goal 0.95).
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/liste.mjs`.

import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Session, variable } from '../e2e/webdriver.mjs';

const N = 20000;
const DUREE_MS = Number(process.env.ULMA_BENCH_DUREE_MS || 5000);
const PAS_PX = Number(process.env.ULMA_BENCH_PAS_PX || 120);
const IMAGE_MS = 1000 / 60;

const HOME = variable('HOME');
const DOSSIER = join(HOME, 'Music', 'Banc');
mkdirSync(DOSSIER, { recursive: true });
if (!existsSync(join(DOSSIER, `piste ${N - 1}.wav`))) {
  const modele = join(HOME, 'banc-modele.wav');
  execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', modele, 'trim', '0', '0.2']);
  for (let i = 0; i < N; i++) copyFileSync(modele, join(DOSSIER, `piste ${i}.wav`));
  rmSync(modele);
}

const s = await Session.ouvrir();
try {
  await s.attendre(`for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50)); return true;`);
  const r = await s.attendre(
    `const [chemin, duree, pas] = arguments;
     const attendre = (ms) => new Promise((f) => setTimeout(f, ms));
     for (let k = 0; k < 200 && !document.querySelector('#tree .noeud[title="' + chemin + '"]'); k++) {
       [...document.querySelectorAll('#tree .noeud')].find((b) => chemin.startsWith(b.title + '/') && b.getAttribute('aria-expanded') !== 'true')?.querySelector('.pli')?.click();
       await attendre(50);
     }
     const t0 = performance.now();
     document.querySelector('#tree .noeud[title="' + chemin + '"]').click();
     for (let k = 0; k < 400 && !document.querySelector('#rows tr[data-id]'); k++) await attendre(25);
     const ouverture = performance.now() - t0;
     await attendre(500);
     const w = document.getElementById('listWrap');
     const gaps = [];
     await new Promise((fin) => {
       let avant = performance.now();
       const debut = avant;
       let sens = 1;
       const image = (t) => {
         gaps.push(t - avant);
         avant = t;
         if (w.scrollTop + w.clientHeight >= w.scrollHeight - 1) sens = -1;
         else if (w.scrollTop <= 0) sens = 1;
         w.scrollTop += sens * pas;
         if (t - debut < duree) requestAnimationFrame(image);
         else fin();
       };
       requestAnimationFrame((t) => { avant = t; requestAnimationFrame(image); });
     });
     return { gaps, ouverture, lignes: document.querySelectorAll('#rows tr[data-id]').length };`,
    [DOSSIER, DUREE_MS, PAS_PX],
    DUREE_MS + 60000,
  );
  if (r.erreur !== undefined) throw new Error(JSON.stringify(r.erreur));
  const g = [...r.ok.gaps].sort((a, b) => a - b);
  const q = (p) => g[Math.min(g.length - 1, Math.floor(p * g.length))];
  const sous = g.filter((x) => x < IMAGE_MS).length / g.length;
  console.log(`list of ${N} files: opened in ${r.ok.ouverture.toFixed(0)} ms, ${r.ok.lignes} rows built`);
  console.log(`scrolling ${PAS_PX} px per frame for ${DUREE_MS} ms: ${g.length} frames, median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms`);
  console.log(`frames under ${IMAGE_MS.toFixed(1)} ms: ratio ${sous.toFixed(3)} (goal 0.950)`);
} finally {
  await s.fermer();
}
