// The drawing cost of the visualisation panel in the real window at 1280×720, in one run:
//  - for each measurement view, playing a 1 kHz sine through the engine, the page's work
//    per display frame: from the frame's animation-frame time to the first task after its
//    rendering update (the loop's script, then style, layout and paint), as median and
//    95th percentile against the 4 ms budget; beside it the script alone (the time spent
//    in the frame's animation-frame callbacks), and the CPU the web process and the
//    program's own process used per frame (from /proc: unlike wall times, a loaded machine
//    does not inflate them);
//  - the whole program's CPU (the program and the web view's processes) with the window
//    idle (paused), against 2 % of one core;
//  - the same while playing with the visualisation panel out of the layout (the Atelier
//    tab shows its own panels and the playback bar, never the visualisation), against 5 %.
// A loaded machine delays the task after the frame: the wall figures are upper bounds.
//
// ULMA_BENCH_BINAIRES="before=/path/ulma after=/path/ulma" compares programs in one run:
// each round runs every program in turn (ULMA_BENCH_TOURS rounds, 2 by default), and the
// figures are the medians over the rounds. Without it, the program of the environment.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/dessin.mjs`.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { Session, variable } from '../e2e/webdriver.mjs';
import { mediane, preparerFenetre, programmes } from './programmes.mjs';

const BUDGET_IMAGE_MS = 4;
const BUDGET_REPOS = 2; // % of one core
const BUDGET_CACHE = 5; // % of one core
const IMAGES = Number(process.env.ULMA_BENCH_IMAGES || 240);
const REPOS_S = Number(process.env.ULMA_BENCH_REPOS_S || 10);
const TOURS = Number(process.env.ULMA_BENCH_TOURS || 2);
// Seconds of play before the first view is measured: the page's code is still being
// compiled for a while after playback starts, which would weigh on the first view only.
const CHAUFFE_S = Number(process.env.ULMA_BENCH_CHAUFFE_S ?? 8);
const VUES = (process.env.ULMA_BENCH_VUES || 'log lin notes osc gonio sgram lufs').split(/\s+/).filter(Boolean);
const PROGRAMMES = programmes();

const DOSSIER = join(variable('HOME'), 'Music', 'BenchDessin');
rmSync(DOSSIER, { recursive: true, force: true });
mkdirSync(DOSSIER, { recursive: true });
execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', join(DOSSIER, 'sinus.wav'), 'synth', '600', 'sine', '1000', 'vol', '0.1']);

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
/** CPU ticks (user + system) of each pid, by process name ("ulma", "WebKitWebProcess", …). */
function tics(pids) {
  const parNom = {};
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'latin1');
      const nom = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parNom[nom] = (parNom[nom] ?? 0) + Number(champs[11]) + Number(champs[12]);
    } catch {
      // gone
    }
  }
  return parNom;
}
const somme = (t) => Object.values(t).reduce((a, b) => a + b, 0);
const ecart = (a, b) => Object.fromEntries(Object.keys(b).map((k) => [k, (b[k] ?? 0) - (a[k] ?? 0)]));

/** % of one core the processes used over `s` seconds. */
async function pourcent(pids, s) {
  const t0 = tics(pids);
  const d0 = performance.now();
  await new Promise((f) => setTimeout(f, s * 1000));
  const d = ecart(t0, tics(pids));
  const duree = (performance.now() - d0) / 1000;
  return { total: (somme(d) / TIC / duree) * 100, parNom: Object.fromEntries(Object.entries(d).map(([k, v]) => [k, (v / TIC / duree) * 100])) };
}

/**
 * The page's work per display frame, for `n` frames (the page script's argument): from the
 * frame's animation-frame time to the first task after its rendering update, as median, mean of
 * the middle 80 %, 95th percentile; the script alone (the frame's animation-frame callbacks).
 */
const MESURE_IMAGES = `const [n] = arguments;
         const canal = new MessageChannel();
         const durees = [];
         const scripts = [];
         const d0 = performance.now();
         await new Promise((fini) => {
           let debut = 0;
           let s0 = 0;
           canal.port1.onmessage = () => {
             durees.push(performance.now() - debut);
             scripts.push(window.__benchRaf.t - s0);
             if (durees.length >= n) fini(); else requestAnimationFrame(image);
           };
           const image = (t) => { debut = t; s0 = window.__benchRaf.t; canal.port2.postMessage(0); };
           requestAnimationFrame(image);
         });
         const d = performance.now() - d0;
         const tri = (v) => [...v].sort((a, b) => a - b);
         const t = tri(durees), sc = tri(scripts);
         // The page's clock counts whole milliseconds here: the mean of the middle 80 % tells
         // apart what the median rounds together.
         const milieu = t.slice(Math.floor(n * 0.1), Math.ceil(n * 0.9));
         const moy = milieu.reduce((a, b) => a + b, 0) / milieu.length;
         return { med: t[Math.floor(n / 2)], moy, p95: t[Math.floor(n * 0.95)], script: sc[Math.floor(n / 2)], ms: d };`;

/** One round of one program: every view, then idle, then the panel out of the layout. */
async function tour(binaire) {
  process.env.ULMA_BINAIRE = binaire;
  const s = await Session.ouvrir({});
  const res = { vues: {} };
  try {
    await preparerFenetre(s, DOSSIER);
    const pid = s.pid;
    if (!pid) throw new Error('the program has no single process');
    // Every animation-frame callback of the page is timed from now on.
    await s.executer(
      `if (!window.__benchRaf) {
         const raf = window.requestAnimationFrame.bind(window);
         window.__benchRaf = { t: 0 };
         window.requestAnimationFrame = (f) => raf((t) => { const a = performance.now(); try { f(t); } finally { window.__benchRaf.t += performance.now() - a; } });
       }
       const tr = [...document.querySelectorAll('#rows tr[data-id]')][0];
       tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
    );
    await new Promise((f) => setTimeout(f, CHAUFFE_S * 1000));
    for (const id of VUES) {
      const choix = await s.attendre(
        `const [id] = arguments;
         document.getElementById('vizBox').click();
         for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]'); k++) await new Promise((f) => setTimeout(f, 20));
         document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]')?.click();
         for (let k = 0; k < 400 && !(window.__ulmaViz.etat().viz === id && window.__ulmaViz.etat().live && window.__ulmaLecteur.audio.isNative); k++) await new Promise((f) => setTimeout(f, 20));
         if (window.__ulmaViz.etat().viz !== id || !window.__ulmaLecteur.audio.isNative) return 'view not chosen, or not through the engine';
         await new Promise((f) => setTimeout(f, 1500));
         return true;`,
        [id],
      );
      if (choix.ok !== true) throw new Error(`${id}: ${JSON.stringify(choix)}`);
      const pids = arbre(pid);
      const t0 = tics(pids);
      const r = await s.attendre(MESURE_IMAGES, [IMAGES]);
      const dt = ecart(t0, tics(pids));
      if (r.ok === undefined) throw new Error(`${id}: ${JSON.stringify(r)}`);
      // Names as /proc gives them, cut at 15 characters ("WebKitWebProces").
      const parImage = (prefixe) => ((Object.entries(dt).reduce((a, [k, v]) => (k.startsWith(prefixe) ? a + v : a), 0) / TIC) * 1000) / IMAGES;
      res.vues[id] = { ...r.ok, web: parImage('WebKitWeb'), ui: parImage('main'), fps: (IMAGES * 1000) / r.ok.ms };
    }
    // Panel out of the layout: the Atelier tab, still playing.
    const atelier = await s.attendre(
      `document.getElementById('tabMake').click();
       await new Promise((f) => setTimeout(f, 3000));
       return document.getElementById('lay').hidden && !window.__ulmaLecteur.audio.paused;`,
    );
    res.cache = { ...(await pourcent(arbre(pid), REPOS_S)), ok: atelier.ok };
    // Idle: back to the player, paused, the menus closed, a few seconds to settle.
    const pauses = await s.attendre(
      `document.getElementById('tabPlay').click();
       const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
       if (lecture()) document.getElementById('playBtn').click();
       for (let k = 0; k < 100 && lecture(); k++) await new Promise((f) => setTimeout(f, 50));
       await new Promise((f) => setTimeout(f, 3000));
       return !lecture();`,
    );
    res.repos = { ...(await pourcent(arbre(pid), REPOS_S)), ok: pauses.ok };
  } finally {
    await s.fermer();
  }
  return res;
}

// Scenes and modules (ULMA_BENCH_SCENES=1 for the list below, or a list of ids): playing the
// generated piece through the engine, each view's page work per frame at the panel's real
// size (a 1574×929 window: about 1542×254) and at 1280×720 (the stage, the panel over the
// whole 1280×720 window), against the page's test view (one square on an empty panel) at the
// same size in the same run; goals 8 ms and 16 ms. One run of each size.
const SCENES = ['ferro', 'smoke', 'pulsar', 'horizon', 'syn', 'sable', 'vitrail', 'aurora', 'bh'];
const DOSSIER_SCENES = join(variable('HOME'), 'Music', 'BenchScenes');
const TAILLES_SCENES = [
  { nom: 'panel', fenetre: [1574, 929], scene: false, but: 8 },
  { nom: '1280×720', fenetre: [1280, 720], scene: true, but: 16 },
];

async function tourScenes(ids) {
  const { morceauWav } = await import('../e2e/musique.mjs');
  const { writeFileSync } = await import('node:fs');
  rmSync(DOSSIER_SCENES, { recursive: true, force: true });
  mkdirSync(DOSSIER_SCENES, { recursive: true });
  writeFileSync(join(DOSSIER_SCENES, 'morceau.wav'), morceauWav({ mesures: 64 }));
  process.env.ULMA_BINAIRE = PROGRAMMES[0].binaire;
  const s = await Session.ouvrir({});
  const res = {};
  try {
    await preparerFenetre(s, DOSSIER_SCENES);
    await s.recharger(`localStorage.setItem('ulma:vueEssai', 'true');`);
    await s.attendreDemarrage();
    await s.executer(
      `if (!window.__benchRaf) {
         const raf = window.requestAnimationFrame.bind(window);
         window.__benchRaf = { t: 0 };
         window.requestAnimationFrame = (f) => raf((t) => { const a = performance.now(); try { f(t); } finally { window.__benchRaf.t += performance.now() - a; } });
       }
       const tr = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent === 'morceau.wav');
       tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
    );
    await new Promise((f) => setTimeout(f, CHAUFFE_S * 1000));
    for (const t of TAILLES_SCENES) {
      await s.commande('POST', '/window/rect', { width: t.fenetre[0], height: t.fenetre[1] });
      await s.executer(`document.documentElement.classList.toggle('stage', arguments[0]);`, [t.scene]);
      for (const id of ['essai', ...ids]) {
        const choix = await s.attendre(
          `const [id] = arguments;
           const a = window.__ulmaLecteur.audio;
           if (a.paused || a.currentTime > a.duration - 20) { a.currentTime = 1; if (a.paused) document.getElementById('playBtn').click(); }
           document.getElementById('vizBox').click();
           for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]'); k++) await new Promise((f) => setTimeout(f, 20));
           document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]')?.click();
           for (let k = 0; k < 400 && !(window.__ulmaViz.etat().viz === id && a.isNative && !a.paused); k++) await new Promise((f) => setTimeout(f, 20));
           if (window.__ulmaViz.etat().viz !== id) return 'view not chosen';
           await new Promise((f) => setTimeout(f, 2500));
           const cv = document.getElementById('waveCanvas');
           return cv.width + '×' + cv.height;`,
          [id],
        );
        if (typeof choix.ok !== 'string' || !choix.ok.includes('×')) throw new Error(`${id}: ${JSON.stringify(choix)}`);
        const r = await s.attendre(MESURE_IMAGES, [IMAGES]);
        if (r.ok === undefined) throw new Error(`${id}: ${JSON.stringify(r)}`);
        (res[t.nom] ??= {})[id] = { ...r.ok, taille: choix.ok };
      }
    }
  } finally {
    await s
      .executer(
        `localStorage.removeItem('ulma:vueEssai'); document.documentElement.classList.remove('stage');
         const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.viz = 'wave'; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      )
      .catch(() => {});
    await s.fermer();
  }
  return res;
}

// Modules (ULMA_BENCH_MODULES=1 for the list below, or a list of ids): playing the generated
// piece through the engine, each module's frames per second, page work per frame and the web
// process's CPU per frame at the panel's size and at 1280×720 (the sizes above), with the
// quality level the GL service chose for it when measured (a 2D module: the level it chose
// on the same scale, from the cost of its own drawing); against the anchor, an empty
// WebGL picture of the same size borrowed from the same service and copied into a canvas
// every frame, paused (nothing else draws), in the same run. Goal: 30 frames per second at
// the panel's size.
const MODULES = ['murmur', 'fentes', 'vie', 'harmono', 'lucioles', 'givre', 'orbites'];
// Seconds a module plays before it is measured: its quality level settles meanwhile.
const REGLAGE_S = Number(process.env.ULMA_BENCH_REGLAGE_S ?? 6);

async function tourModules(ids) {
  const { morceauWav } = await import('../e2e/musique.mjs');
  const { writeFileSync } = await import('node:fs');
  rmSync(DOSSIER_SCENES, { recursive: true, force: true });
  mkdirSync(DOSSIER_SCENES, { recursive: true });
  writeFileSync(join(DOSSIER_SCENES, 'morceau.wav'), morceauWav({ mesures: 96 }));
  process.env.ULMA_BINAIRE = PROGRAMMES[0].binaire;
  const s = await Session.ouvrir({});
  const res = {};
  try {
    await preparerFenetre(s, DOSSIER_SCENES);
    const pid = s.pid;
    if (!pid) throw new Error('the program has no single process');
    await s.executer(
      `if (!window.__benchRaf) {
         const raf = window.requestAnimationFrame.bind(window);
         window.__benchRaf = { t: 0 };
         window.requestAnimationFrame = (f) => raf((t) => { const a = performance.now(); try { f(t); } finally { window.__benchRaf.t += performance.now() - a; } });
       }
       const tr = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent === 'morceau.wav');
       tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
    );
    await new Promise((f) => setTimeout(f, CHAUFFE_S * 1000));
    /** Page work per frame, frames per second and the web process's CPU per frame. */
    const mesurer = async (id) => {
      const pids = arbre(pid);
      const t0 = tics(pids);
      const r = await s.attendre(MESURE_IMAGES, [IMAGES]);
      const dt = ecart(t0, tics(pids));
      if (r.ok === undefined) throw new Error(`${id}: ${JSON.stringify(r)}`);
      const web = ((Object.entries(dt).reduce((a, [k, v]) => (k.startsWith('WebKitWeb') ? a + v : a), 0) / TIC) * 1000) / IMAGES;
      return { ...r.ok, web, fps: (IMAGES * 1000) / r.ok.ms };
    };
    for (const t of TAILLES_SCENES) {
      await s.commande('POST', '/window/rect', { width: t.fenetre[0], height: t.fenetre[1] });
      await s.executer(`document.documentElement.classList.toggle('stage', arguments[0]);`, [t.scene]);
      const r = (res[t.nom] = {});
      for (const id of ids) {
        const choix = await s.attendre(
          `const [id, ms] = arguments;
           const a = window.__ulmaLecteur.audio;
           if (a.paused || a.currentTime > a.duration - 30) { a.currentTime = 1; if (a.paused) document.getElementById('playBtn').click(); }
           document.getElementById('vizBox').click();
           for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]'); k++) await new Promise((f) => setTimeout(f, 20));
           document.querySelector('#vizMenu .viz-tuile[data-id="' + id + '"]')?.click();
           for (let k = 0; k < 400 && !(window.__ulmaViz.etat().viz === id && a.isNative && !a.paused); k++) await new Promise((f) => setTimeout(f, 20));
           if (window.__ulmaViz.etat().viz !== id) return 'view not chosen';
           await new Promise((f) => setTimeout(f, ms));
           return true;`,
          [id, REGLAGE_S * 1000],
        );
        if (choix.ok !== true) throw new Error(`${id}: ${JSON.stringify(choix)}`);
        const m = await mesurer(id);
        const e = await s.executer(
          `const M = window.__ulmaModules?.[arguments[0]];
           const cv = document.getElementById('waveCanvas');
           return { niveau: M?.niveau ?? M?.g?.e.qualite.niveau ?? -1, gl: M?.dernierGl ?? false, taille: cv.width + '×' + cv.height };`,
          [id],
        );
        r[id] = { ...m, ...e };
      }
      // The anchor: paused, an empty WebGL picture of the panel's size copied every frame.
      const vide = await s.attendre(
        `const a = window.__ulmaLecteur.audio;
         for (let k = 0; k < 100 && !a.paused; k++) { a.pause(); await new Promise((f) => setTimeout(f, 50)); }
         await new Promise((f) => setTimeout(f, 1000));
         const cv = document.getElementById('waveCanvas');
         const toile = Object.assign(document.createElement('canvas'), { width: cv.width, height: cv.height });
         const c = toile.getContext('2d');
         const e = window.__ulmaGl.service.inscrire('banc vide');
         window.__benchVide = { arret: false, e };
         const image = () => {
           if (window.__benchVide.arret) return;
           e.peindre(c, 0, 0, toile.width, toile.height, () => {}, { echelle: 1 });
           requestAnimationFrame(image);
         };
         requestAnimationFrame(image);
         await new Promise((f) => setTimeout(f, 500));
         return cv.width + '×' + cv.height;`,
      );
      r.vide = { ...(await mesurer('vide')), taille: vide.ok, niveau: 4, gl: true };
      await s.attendre(
        `window.__benchVide.arret = true;
         window.__benchVide.e.rendre();
         document.getElementById('playBtn').click();
         await new Promise((f) => setTimeout(f, 500));
         return true;`,
      );
    }
  } finally {
    await s
      .executer(
        `document.documentElement.classList.remove('stage');
         const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.viz = 'wave'; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      )
      .catch(() => {});
    await s.fermer();
  }
  return res;
}

if (process.env.ULMA_BENCH_MODULES) {
  const ids = process.env.ULMA_BENCH_MODULES === '1' ? MODULES : process.env.ULMA_BENCH_MODULES.split(/\s+/).filter(Boolean);
  console.log(`modules: ${IMAGES} frames per module, one run, against an empty WebGL picture of the same size (paused); goal 30 frames/s at the panel's size`);
  console.log(
    `load average at start ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
  let res;
  try {
    res = await tourModules(ids);
  } finally {
    rmSync(DOSSIER, { recursive: true, force: true });
    rmSync(DOSSIER_SCENES, { recursive: true, force: true });
  }
  const f = (x, n = 2) => x.toFixed(n).padStart(6);
  for (const t of TAILLES_SCENES) {
    const r = res[t.nom];
    const vide = r.vide;
    console.log(`\n${t.nom} (${vide.taille}): module  level GL | frames/s  ÷ 30 | frame mean   p95 | web CPU/frame | mean ÷ empty`);
    for (const id of [...ids, 'vide']) {
      const v = r[id];
      console.log(
        `${(id === 'vide' ? 'empty GL' : id).padEnd(9)} ${String(v.niveau).padStart(5)} ${v.gl ? ' y' : ' n'} | ${f(v.fps, 1)} ${f(v.fps / 30)} | ${f(v.moy)} ${f(v.p95)} | ${f(v.web)} | ${f(v.moy / vide.moy)}`,
      );
    }
  }
  console.log("(level: the GL service's quality level for the module when measured, 0 lowest to 4 full; GL: drawn through WebGL; ms)");
  console.log(
    `load average at end ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
  process.exit(0);
}

if (process.env.ULMA_BENCH_SCENES) {
  const ids = process.env.ULMA_BENCH_SCENES === '1' ? SCENES : process.env.ULMA_BENCH_SCENES.split(/\s+/).filter(Boolean);
  console.log(`scenes: page work per frame, ${IMAGES} frames per view, one run, against the test view (an empty panel but one square) at the same size`);
  console.log(
    `load average at start ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
  let res;
  try {
    res = await tourScenes(ids);
  } finally {
    rmSync(DOSSIER, { recursive: true, force: true });
    rmSync(DOSSIER_SCENES, { recursive: true, force: true });
  }
  const f = (x, n = 2) => x.toFixed(n).padStart(6);
  for (const t of TAILLES_SCENES) {
    const r = res[t.nom];
    const vide = r['essai'];
    console.log(`\n${t.nom} (${vide.taille}), goal ${t.but} ms: view  frame med  mean   p95 | script | med − empty | ratio to empty | ratio to goal`);
    for (const id of ['essai', ...ids]) {
      const v = r[id];
      console.log(
        `${id.padEnd(8)} ${f(v.med)} ${f(v.moy)} ${f(v.p95)} | ${f(v.script)} | ${f(v.med - vide.med)} | ${f(v.moy / vide.moy)} | ${f(v.med / t.but)}`,
      );
    }
  }
  console.log(
    `load average at end ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
  process.exit(0);
}

console.log(
  `page work per frame at 1280×720, ${IMAGES} frames per view, ${TOURS} round(s) of ${PROGRAMMES.map((p) => p.nom).join(', ')} in turn; budget ${BUDGET_IMAGE_MS} ms`,
);
console.log(
  `load average at start ${loadavg()
    .map((x) => x.toFixed(1))
    .join(' ')}`,
);
const resultats = Object.fromEntries(PROGRAMMES.map((p) => [p.nom, []]));
try {
  for (let k = 0; k < TOURS; k++) {
    for (const p of PROGRAMMES) {
      resultats[p.nom].push(await tour(p.binaire));
      console.log(`round ${k + 1}, ${p.nom} done (load ${loadavg()[0].toFixed(1)})`);
    }
  }
} finally {
  rmSync(DOSSIER, { recursive: true, force: true });
}
const f = (x, n = 2) => x.toFixed(n).padStart(6);
console.log('\nview   program    frame med  mean   p95  ratio | script | CPU/frame: web   ulma | frames/s');
for (const id of VUES) {
  for (const p of PROGRAMMES) {
    const v = resultats[p.nom].map((r) => r.vues[id]);
    const m = (k) => mediane(v.map((x) => x[k]));
    console.log(
      `${id.padEnd(6)} ${p.nom.padEnd(9)} ${f(m('med'))} ${f(m('moy'))} ${f(m('p95'))} ${f(m('moy') / BUDGET_IMAGE_MS)} | ${f(m('script'))} |          ${f(m('web'))} ${f(m('ui'))} | ${f(m('fps'), 1)}`,
    );
  }
}
console.log('(ms; mean of the middle 80 % of frames; ratio = that mean ÷ 4 ms; medians over the rounds)\n');
for (const [cle, titre, budget] of [
  ['repos', 'idle window (paused)', BUDGET_REPOS],
  ['cache', 'playing, panel out of the layout (Atelier tab)', BUDGET_CACHE],
]) {
  for (const p of PROGRAMMES) {
    const v = resultats[p.nom].map((r) => r[cle]);
    const tot = mediane(v.map((x) => x.total));
    const noms = [...new Set(v.flatMap((x) => Object.keys(x.parNom)))];
    const detail = noms.map((n) => `${n} ${mediane(v.map((x) => x.parNom[n] ?? 0)).toFixed(2)}`).join(', ');
    console.log(
      `${titre}, ${p.nom} (${v.every((x) => x.ok) ? 'checked' : 'NOT in that state'}), ${REPOS_S} s: ${tot.toFixed(2)} % of one core, ratio to ${budget} %: ${(tot / budget).toFixed(2)}  [${detail}]`,
    );
  }
}
console.log(
  `load average at end ${loadavg()
    .map((x) => x.toFixed(1))
    .join(' ')}`,
);
