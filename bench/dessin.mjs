// The drawing cost of the visualisation panel in the real window at 1280×720, in one run:
//  - for each measurement view, playing a 1 kHz sine, the page's work per display frame:
//    from the frame's animation-frame time to the first task after its rendering update
//    (the loop's script, then style, layout and paint), as median and 95th percentile,
//    against the 4 ms budget;
//  - the whole program's CPU (the program and the web view's processes) with the window
//    idle (paused), against 2 % of one core.
// A loaded machine delays the task after the frame: the figures are upper bounds.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/dessin.mjs`.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { ouvrirDossier } from '../e2e/outils.mjs';
import { Session, pidsProgramme, variable } from '../e2e/webdriver.mjs';

const BUDGET_IMAGE_MS = 4;
const BUDGET_REPOS = 2; // % of one core
const IMAGES = 240;
const REPOS_S = Number(process.env.ULMA_BENCH_REPOS_S || 10);
const VUES = ['log', 'lin', 'notes', 'osc', 'gonio', 'sgram', 'lufs'];

const DOSSIER = join(variable('HOME'), 'Music', 'BenchDessin');
rmSync(DOSSIER, { recursive: true, force: true });
mkdirSync(DOSSIER, { recursive: true });
execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', join(DOSSIER, 'sinus.wav'), 'synth', '120', 'sine', '1000', 'vol', '0.1']);

const TIC = Number(execFileSync('getconf', ['CLK_TCK']).toString());
/** The pid and its descendants. */
function arbre(pid) {
  const r = [pid];
  let enfants = '';
  try {
    enfants = execFileSync('sh', ['-c', `cat /proc/${pid}/task/*/children 2>/dev/null || true`]).toString();
  } catch {
    return r;
  }
  for (const e of enfants.split(/\s+/).filter(Boolean)) r.push(...arbre(Number(e)));
  return r;
}
function tics(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const champs = readFileSync(`/proc/${p}/stat`, 'latin1').split(') ')[1].split(' ');
      t += Number(champs[11]) + Number(champs[12]);
    } catch {
      // gone
    }
  }
  return t;
}

const s = await Session.ouvrir({});
try {
  await s.commande('POST', '/timeouts', { script: 300000 });
  await s.attendreDemarrage();
  await s.commande('POST', '/window/rect', { width: 1280, height: 720 });
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 1);
  console.log(`page work per frame at 1280×720, ${IMAGES} frames per view; budget ${BUDGET_IMAGE_MS} ms (ratio = median ÷ budget)`);
  console.log(`load average at start ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
  await s.executer(
    `const tr = [...document.querySelectorAll('#rows tr[data-id]')][0];
     tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
  );
  for (const id of VUES) {
    const r = await s.attendre(
      `const [id, n] = arguments;
       document.getElementById('vizBox').click();
       for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]'); k++) await new Promise((f) => setTimeout(f, 20));
       document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]')?.click();
       for (let k = 0; k < 200 && !(window.__ulmaViz.etat().viz === id && window.__ulmaViz.etat().live); k++) await new Promise((f) => setTimeout(f, 20));
       if (window.__ulmaViz.etat().viz !== id) return { erreur: 'view not chosen' };
       await new Promise((f) => setTimeout(f, 500));
       const canal = new MessageChannel();
       const durees = [];
       await new Promise((fini) => {
         let debut = 0;
         canal.port1.onmessage = () => {
           durees.push(performance.now() - debut);
           if (durees.length >= n) fini(); else requestAnimationFrame(image);
         };
         const image = (t) => { debut = t; canal.port2.postMessage(0); };
         requestAnimationFrame(image);
       });
       durees.sort((a, b) => a - b);
       return { med: durees[Math.floor(n / 2)], p95: durees[Math.floor(n * 0.95)] };`,
      [id, IMAGES],
    );
    if (r.ok?.erreur !== undefined || r.ok === undefined) throw new Error(`${id}: ${JSON.stringify(r)}`);
    console.log(
      `${id.padEnd(6)} median ${r.ok.med.toFixed(2).padStart(6)} ms  p95 ${r.ok.p95.toFixed(2).padStart(6)} ms  ratio ${(r.ok.med / BUDGET_IMAGE_MS).toFixed(2)}`,
    );
  }
  // Idle: paused, the menus closed, a few seconds to settle.
  const pauses = await s.attendre(
    `const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
     if (lecture()) document.getElementById('playBtn').click();
     for (let k = 0; k < 100 && lecture(); k++) await new Promise((f) => setTimeout(f, 50));
     await new Promise((f) => setTimeout(f, 3000));
     return !lecture();`,
  );
  const [pid] = await pidsProgramme();
  const pids = arbre(pid);
  const t0 = tics(pids);
  const d0 = performance.now();
  await new Promise((f) => setTimeout(f, REPOS_S * 1000));
  const pourcent = ((tics(pids) - t0) / TIC / ((performance.now() - d0) / 1000)) * 100;
  console.log(
    `idle window (paused: ${pauses.ok}), ${pids.length} processes, ${REPOS_S} s: ${pourcent.toFixed(2)} % of one core, ratio to ${BUDGET_REPOS} %: ${(pourcent / BUDGET_REPOS).toFixed(2)}`,
  );
  console.log(`load average at end ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
} finally {
  await s.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
}
