// The video export's speed in the real window: a 15 s extract of a generated piece
// exported in 16:9 (1920 × 1080) at 30 fps with a one-layer creation, through the
// export panel as a user does. Printed as frames encoded per second and as the ratio to
// real time (the anchor: 30 frames per second of the video), over ULMA_BENCH_N runs (3),
// median. The videos go to a folder of their own, removed at the end.
//
// Run under scripts/environnement-test after `make build`: `scripts/environnement-test node bench/export.mjs`.

import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { ecrireMorceau } from '../e2e/musique.mjs';
import { cliquerLigne, ouvrirDossier } from '../e2e/outils.mjs';
import { Session, variable } from '../e2e/webdriver.mjs';
import { mediane } from './programmes.mjs';

const N = Number(process.env.ULMA_BENCH_N || 3);
const FPS = 30;
const DOSSIER = join(variable('HOME'), 'Music', 'ExportBanc');
const VIDEOS = join(variable('HOME'), 'Videos', 'Ulma-banc');
const CREATION = {
  id: 'banc',
  name: 'Banc',
  bg: { mode: 'grad', c1: '#06080d', c2: '#0e1524' },
  fx: {},
  layers: [{ id: 'l1', type: 'bars', cmode: 'rainbow' }],
};

rmSync(DOSSIER, { recursive: true, force: true });
mkdirSync(DOSSIER, { recursive: true });
mkdirSync(VIDEOS, { recursive: true });
ecrireMorceau(join(DOSSIER, 'banc.wav'), { mesures: 10 });

const s = await Session.ouvrir({});
let avant = null;
try {
  await s.attendreDemarrage();
  avant = await s.executer(`return { reglages: localStorage.getItem('ulma:settings'), creations: localStorage.getItem('ulma:creations') };`);
  await s.recharger(
    `localStorage.setItem('ulma:creations', JSON.stringify([${JSON.stringify(CREATION)}]));
     const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
     Object.assign(r, { lang: 'fr', exFmt: '169', exFps: ${FPS}, exPas: 'x15', dosVid: ${JSON.stringify(VIDEOS)} });
     localStorage.setItem('ulma:settings', JSON.stringify(r));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 1);
  await cliquerLigne(s, 'banc.wav');
  const vitesses = [];
  for (let i = 0; i < N; i++) {
    const r = await s.attendre(
      `const a = window.__ulmaLecteur.audio;
       for (let k = 0; k < 400 && !(a.duration > 0); k++) await new Promise((f) => setTimeout(f, 50));
       a.pause();
       a.currentTime = 0;
       document.getElementById('tabMake').click();
       await new Promise((f) => setTimeout(f, 300));
       if (!document.getElementById('exPan')) document.getElementById('exBtn').click();
       for (let k = 0; k < 100 && !document.getElementById('exGo'); k++) await new Promise((f) => setTimeout(f, 50));
       document.getElementById('exGo').click();
       const p = () => document.getElementById('exPan')?.dataset.etat;
       for (let k = 0; k < 6000 && p() !== 'fini' && p() !== 'err'; k++) await new Promise((f) => setTimeout(f, 100));
       const m = window.__ulmaExport.mesure();
       const fini = p();
       document.querySelector('#exPan .btn')?.click();
       return { fini, m, err: document.querySelector('#exPan .ex-err')?.textContent ?? null };`,
      [],
      700000,
    );
    if (r.erreur || r.ok?.fini !== 'fini') throw new Error(`export failed: ${JSON.stringify(r)}`);
    // New export: the panel back to its choices.
    await s.executer(`[...document.querySelectorAll('#exPan button')].find((b) => b.textContent === 'Nouvel export')?.click();`);
    vitesses.push(r.ok.m.images / (r.ok.m.ms / 1000));
    rmSync(VIDEOS, { recursive: true, force: true });
    mkdirSync(VIDEOS, { recursive: true });
  }
  const v = mediane(vitesses);
  console.log(`Video export, 1920×1080 at ${FPS} fps, 15 s extract, one bars layer, median of ${N} runs`);
  console.log(`${v.toFixed(1)} frames encoded per second, ratio to real time ${(v / FPS).toFixed(2)}`);
} finally {
  if (avant) {
    const remettre = (cle, v) => (v === null ? `localStorage.removeItem('${cle}');` : `localStorage.setItem('${cle}', ${JSON.stringify(v)});`);
    await s.recharger(`${remettre('ulma:settings', avant.reglages)} ${remettre('ulma:creations', avant.creations)}`).catch(() => {});
  }
  await s.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
  rmSync(VIDEOS, { recursive: true, force: true });
}
