// The oscilloscope's frame in the real window at 1280×720, playing a 1 kHz sine (or ULMA_BENCH_SIGNAL), split
// into its parts: the canvas calls of the panel's drawing timed one by one in the page
// (the trace's images put into their tile canvas, the tiles drawn off screen, the base
// image and the clear under it, the copy onto the panel on screen), the frame's
// animation-frame script, the whole frame (animation-frame time to the first task after
// the rendering update), the share of the panel repainted per drawing, and the same frame
// with playback paused (the rendering update of a frame that changes nothing). The frames
// that copied a drawing onto the panel are timed apart from the others.
//
// ULMA_BENCH_BINAIRES="old=/path/ulma new=/path/ulma" runs each program in turn for
// ULMA_BENCH_TOURS rounds (3 by default); figures are medians over the rounds.
// Run under scripts/environnement-test: `scripts/environnement-test node bench/osc_parties.mjs`.

import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { Session, variable } from '../e2e/webdriver.mjs';
import { mediane, preparerFenetre, programmes } from './programmes.mjs';

const IMAGES = Number(process.env.ULMA_BENCH_IMAGES || 240);
const TOURS = Number(process.env.ULMA_BENCH_TOURS || 3);
const PROGRAMMES = programmes();

const DOSSIER = join(variable('HOME'), 'Music', 'BenchOsc');
rmSync(DOSSIER, { recursive: true, force: true });
mkdirSync(DOSSIER, { recursive: true });
// ULMA_BENCH_SIGNAL: the sox synth effect played ("pinknoise vol 0.3": a trace that changes everywhere).
const SIGNAL = (process.env.ULMA_BENCH_SIGNAL || 'sine 1000 vol 0.1').split(/\s+/).filter(Boolean);
execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', join(DOSSIER, 'signal.wav'), 'synth', '600', ...SIGNAL]);

/** Per frame over `n` frames: the medians of the frame, its script and each timed canvas call's share. */
const MESURE = `
  const [n] = arguments;
  const vis = document.getElementById('waveCanvas');
  const P = CanvasRenderingContext2D.prototype;
  const T = { put: 0, tuile: 0, fond: 0, copie: 0, autre: 0, script: 0, copies: 0 };
  const orig = { put: P.putImageData, draw: P.drawImage, clear: P.clearRect };
  const temps = (cle, f) => function (...a) { const t = performance.now(); try { return f.apply(this, a); } finally { T[typeof cle === 'function' ? cle(this, a) : cle] += performance.now() - t; } };
  P.putImageData = temps('put', orig.put);
  P.drawImage = temps((c, a) => (c.canvas === vis ? (T.copies++, 'copie') : a[0].width === c.canvas.width && a[0].height === c.canvas.height ? 'fond' : a[0].height < c.canvas.height ? 'tuile' : 'autre'), orig.draw);
  P.clearRect = temps((c) => (c.canvas === vis ? 'copie' : 'fond'), orig.clear);
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = (f) => raf.call(window, (t) => { const a = performance.now(); try { f(t); } finally { T.script += performance.now() - a; } });
  const lignes = [];
  const r0 = { ...window.__ulmaViz.etat().repeints };
  try {
    const canal = new MessageChannel();
    await new Promise((fini) => {
      let debut = 0;
      // From one frame's end to the next: the loop's callbacks of a frame may run before this one's.
      let avant = null;
      canal.port1.onmessage = () => {
        if (avant) lignes.push({ image: performance.now() - debut, ...Object.fromEntries(Object.keys(T).map((k) => [k, T[k] - avant[k]])) });
        avant = { ...T };
        if (lignes.length >= n) fini(); else raf.call(window, image);
      };
      const image = (t) => { debut = t; canal.port2.postMessage(0); };
      raf.call(window, image);
    });
  } finally {
    Object.assign(P, { putImageData: orig.put, drawImage: orig.draw, clearRect: orig.clear });
    window.requestAnimationFrame = raf;
  }
  const r1 = window.__ulmaViz.etat().repeints;
  const med = (k) => { const v = lignes.map((l) => l[k]).sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
  const moy = (k) => lignes.reduce((a, l) => a + l[k], 0) / lignes.length;
  const moyF = (f) => { const v = lignes.filter(f); return v.length ? v.reduce((a, l) => a + l.image, 0) / v.length : NaN; };
  const dessins = r1.partiel - r0.partiel + r1.plein - r0.plein;
  return {
    image: moy('image'),
    med: med('image'),
    p95: lignes.map((l) => l.image).sort((a, b) => a - b)[Math.floor(n * 0.95)],
    script: moy('script'),
    ...Object.fromEntries(['put', 'tuile', 'fond', 'copie', 'autre'].map((k) => [k, moy(k)])),
    dessins: dessins / n,
    part: (r1.pixels - r0.pixels) / Math.max(1, r1.partiel - r0.partiel) / r1.panneau,
    rien: (r1.rien - r0.rien) / n,
    // The frames that copied a drawing onto the panel, and the others.
    avec: moyF((l) => l.copies > 0),
    sans: moyF((l) => l.copies === 0),
  };`;

async function tour(binaire) {
  process.env.ULMA_BINAIRE = binaire;
  const s = await Session.ouvrir({});
  try {
    await preparerFenetre(s, DOSSIER);
    await s.executer(
      `const tr = [...document.querySelectorAll('#rows tr[data-id]')][0];
       tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
    );
    const choix = await s.attendre(
      `document.getElementById('vizBox').click();
       for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="osc"]'); k++) await new Promise((f) => setTimeout(f, 20));
       document.querySelector('#vizMenu .viz-tuile[data-id="osc"]')?.click();
       for (let k = 0; k < 400 && !(window.__ulmaViz.etat().viz === 'osc' && window.__ulmaViz.etat().live && window.__ulmaLecteur.audio.isNative); k++) await new Promise((f) => setTimeout(f, 20));
       if (window.__ulmaViz.etat().viz !== 'osc' || !window.__ulmaLecteur.audio.isNative) return 'view not chosen, or not through the engine';
       await new Promise((f) => setTimeout(f, 1500));
       return true;`,
    );
    if (choix.ok !== true) throw new Error(JSON.stringify(choix));
    const joue = await s.attendre(MESURE, [IMAGES]);
    if (!joue.ok) throw new Error(JSON.stringify(joue));
    const pause = await s.attendre(
      `const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
       if (lecture()) document.getElementById('playBtn').click();
       for (let k = 0; k < 100 && lecture(); k++) await new Promise((f) => setTimeout(f, 50));
       await new Promise((f) => setTimeout(f, 1500));
       return !lecture();`,
    );
    const repos = await s.attendre(MESURE, [Math.min(IMAGES, 120)]);
    return { joue: joue.ok, repos: { ...repos.ok, ok: pause.ok } };
  } finally {
    await s.fermer();
  }
}

console.log(
  `oscilloscope at 1280×720 playing ${SIGNAL.join(' ')}, ${IMAGES} frames, ${TOURS} round(s) of ${PROGRAMMES.map((p) => p.nom).join(', ')} in turn; load ${loadavg()
    .map((x) => x.toFixed(1))
    .join(' ')}`,
);
const res = Object.fromEntries(PROGRAMMES.map((p) => [p.nom, []]));
try {
  for (let k = 0; k < TOURS; k++)
    for (const p of PROGRAMMES) {
      res[p.nom].push(await tour(p.binaire));
      console.log(`round ${k + 1}, ${p.nom} done (load ${loadavg()[0].toFixed(1)})`);
    }
} finally {
  rmSync(DOSSIER, { recursive: true, force: true });
}
const f = (x) => (Number.isFinite(x) ? x.toFixed(3) : '  -  ').padStart(7);
console.log('\nprogram    frame    med    p95   script |   put  tiles   base   copy  other | drawn/frame  share | drawn  other | paused frame');
for (const p of PROGRAMMES) {
  const m = (k) => mediane(res[p.nom].map((r) => r.joue[k]));
  console.log(
    `${p.nom.padEnd(9)} ${f(m('image'))} ${f(m('med'))} ${f(m('p95'))} ${f(m('script'))} | ${f(m('put'))} ${f(m('tuile'))} ${f(m('fond'))} ${f(m('copie'))} ${f(m('autre'))} | ${f(m('dessins'))} ${f(m('part'))} | ${f(m('avec'))} ${f(m('sans'))} | ${f(mediane(res[p.nom].map((r) => r.repos.image)))}`,
  );
}
console.log(
  '(ms per frame; the page clock ticks by 1 ms: means per frame over the frames, then medians over the rounds; med, p95 over the frames; share = repainted pixels ÷ panel per partial drawing)',
);
console.log(
  `load at end ${loadavg()
    .map((x) => x.toFixed(1))
    .join(' ')}`,
);
