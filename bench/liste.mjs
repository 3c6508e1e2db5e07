// Scrolling a folder of 20,000 files in the real window. The list scrolls by a
// fixed step every animation frame for DUREE_MS; two figures per renderer setting:
//  (a) the gaps between frames: median, 95th percentile, and the share of frames
//      of at most 17 ms (one 60 Hz frame, 16.7 ms, read on a clock with 1 ms steps;
//      goal 0.95);
//  (b) the page's own work per scroll frame: from the first animation-frame
//      callback of the frame (the list's window update runs after it) to the end of
//      a style and layout forced after the list's update, as a ratio of 16.7 ms.
// The same two figures for a plain scrolling div with nothing in it, first over
// the list's place, then over the whole window (the renderer's own floor under
// the same setting).
//
// The renderer settings are tried one after the other, each with its own
// WebKitWebDriver started here with that environment (the program's window keeps
// its ordinary settings outside this benchmark):
//   ULMA_BENCH_RENDUS=nom,nom…  among: ordinaire, sans-composition, sans-dmabuf,
//                               petite and sans-composition-petite (window asked at
//                               800×600, the smallest the window allows), llvmpipe-1
//                               (one rendering thread), or tout for every one;
//                               default: ordinaire, sans-composition, sans-composition-petite.
//   ULMA_BENCH_DUREE_MS (default 4000), ULMA_BENCH_PAS_PX (default 120);
//   ULMA_BENCH_CSS: style rules added to the page before the list is measured, to try a
//   style change without a rebuild.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/liste.mjs`.

import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { Session, variable } from '../e2e/webdriver.mjs';

const N = 20000;
const DUREE_MS = Number(process.env.ULMA_BENCH_DUREE_MS || 4000);
const PAS_PX = Number(process.env.ULMA_BENCH_PAS_PX || 120);
const IMAGE_MS = 1000 / 60;
/** performance.now() has 1 ms steps in this web view: a 16.7 ms frame reads 16 or 17. */
const COUPURE_MS = 17;

const RENDUS = {
  ordinaire: { env: {} },
  'sans-composition': { env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
  'sans-dmabuf': { env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1', LIBGL_ALWAYS_SOFTWARE: '1' } },
  petite: { env: {}, taille: [800, 600] },
  'sans-composition-petite': { env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }, taille: [800, 600] },
  'llvmpipe-1': { env: { LIBGL_ALWAYS_SOFTWARE: '1', LP_NUM_THREADS: '1' } },
};
const demande = process.env.ULMA_BENCH_RENDUS || 'ordinaire,sans-composition,sans-composition-petite';
const choisis = (demande === 'tout' ? Object.keys(RENDUS) : demande.split(',')).filter((r) => r in RENDUS);

const HOME = variable('HOME');
const DOSSIER = join(HOME, 'Music', 'Banc');
mkdirSync(DOSSIER, { recursive: true });
if (!existsSync(join(DOSSIER, `piste ${N - 1}.wav`))) {
  const modele = join(HOME, 'banc-modele.wav');
  execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', modele, 'trim', '0', '0.2']);
  for (let i = 0; i < N; i++) copyFileSync(modele, join(DOSSIER, `piste ${i}.wav`));
  rmSync(modele);
}

function portLibre() {
  return new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => ok(p));
    });
  });
}

/** A WebKitWebDriver whose programs get `env` on top of this environment. */
async function pilote(env) {
  const port = await portLibre();
  const p = spawn('WebKitWebDriver', ['--host=127.0.0.1', `--port=${port}`], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  for (let k = 0; k < 100; k++) {
    try {
      if ((await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) })).ok) return { base, arreter: () => p.kill() };
    } catch {
      // not listening yet
    }
    await new Promise((f) => setTimeout(f, 50));
  }
  p.kill();
  throw new Error('WebKitWebDriver did not start');
}

/**
 * Runs in the page: scrolls `w` by `pas` each frame for `duree` ms. Answers the
 * frame gaps and, per frame, the time from the frame's first animation-frame
 * callback to the end of a forced layout after every other callback of that frame.
 */
const MESURE = `
  const mesurer = (w, duree, pas) => new Promise((fin) => {
    const gaps = [];
    const travail = [];
    let debutImage = 0;
    let avant = 0;
    let debut = 0;
    let sens = 1;
    // Registered on scroll, after the list's own listener: runs after the list's window update.
    const apres = () => {
      void w.scrollHeight;
      void (w.querySelector('tbody tr:last-child') ?? w.lastElementChild)?.getBoundingClientRect().top;
      travail.push(performance.now() - debutImage);
    };
    w.addEventListener('scroll', () => requestAnimationFrame(apres), { passive: true });
    const image = (t) => {
      debutImage = performance.now();
      if (avant) gaps.push(t - avant);
      else debut = t;
      avant = t;
      if (w.scrollTop + w.clientHeight >= w.scrollHeight - 1) sens = -1;
      else if (w.scrollTop <= 0) sens = 1;
      w.scrollTop += sens * pas;
      if (t - debut < duree) requestAnimationFrame(image);
      else setTimeout(() => fin({ gaps, travail }), 100);
    };
    requestAnimationFrame(() => requestAnimationFrame(image));
  });`;

async function banc(nom, rendu) {
  const p = await pilote(rendu.env);
  const ancien = process.env.ULMA_WEBDRIVER;
  process.env.ULMA_WEBDRIVER = p.base;
  const s = await Session.ouvrir();
  try {
    await s.attendre(
      `for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50)); return true;`,
    );
    if (rendu.taille) {
      const [largeur, hauteur] = rendu.taille;
      await s.invoquer('fenetre_taille', { largeur, hauteur, maximise: false });
      await s.attendre(`for (let k = 0; k < 100 && window.innerWidth > arguments[0] + 50; k++) await new Promise((f) => setTimeout(f, 50)); return true;`, [
        largeur,
      ]);
    }
    const r = await s.attendre(
      `const [chemin, duree, pas, css] = arguments;
       ${MESURE}
       const attendre = (ms) => new Promise((f) => setTimeout(f, ms));
       for (let k = 0; k < 200 && !document.querySelector('#tree .noeud[title="' + chemin + '"]'); k++) {
         [...document.querySelectorAll('#tree .noeud')].find((b) => chemin.startsWith(b.title + '/') && b.getAttribute('aria-expanded') !== 'true')?.querySelector('.pli')?.click();
         await attendre(50);
       }
       // The folder may already be shown (the last one opened comes back at start).
       const deja = document.querySelector('#tree [aria-current="true"]')?.title === chemin;
       const t0 = performance.now();
       if (!deja) document.querySelector('#tree .noeud[title="' + chemin + '"]').click();
       for (let k = 0; k < 400 && !document.querySelector('#rows tr[data-id]'); k++) await attendre(25);
       const ouverture = deja ? null : performance.now() - t0;
       await attendre(500);
       if (css) document.head.append(Object.assign(document.createElement('style'), { textContent: css }));
       const w = document.getElementById('listWrap');
       const liste = await mesurer(w, duree, pas);
       const lignes = document.querySelectorAll('#rows tr[data-id]').length;
       const fenetre = [innerWidth, innerHeight, w.clientWidth, w.clientHeight];
       // The same on an empty div over the list's place, then over the whole window.
       const planchers = [];
       for (const r of [w.getBoundingClientRect(), null]) {
         const vide = document.createElement('div');
         vide.style.cssText = 'position:fixed;overflow:auto;z-index:9999;background:#111;' +
           (r ? 'left:' + r.left + 'px;top:' + r.top + 'px;width:' + r.width + 'px;height:' + r.height + 'px' : 'inset:0');
         const haut = document.createElement('div');
         haut.style.height = w.scrollHeight + 'px';
         vide.append(haut);
         document.body.append(vide);
         await attendre(300);
         planchers.push(await mesurer(vide, duree, pas));
         vide.remove();
       }
       return { liste, planchers, ouverture, lignes, fenetre };`,
      [DOSSIER, DUREE_MS, PAS_PX, process.env.ULMA_BENCH_CSS ?? ''],
      2 * DUREE_MS + 60000,
    );
    if (r.erreur !== undefined) throw new Error(JSON.stringify(r.erreur));
    const { liste, planchers, ouverture, lignes, fenetre } = r.ok;
    console.log(
      `== ${nom} ${JSON.stringify(rendu.env)}: window ${fenetre[0]}×${fenetre[1]}, list ${fenetre[2]}×${fenetre[3]}; ${ouverture === null ? 'shown at start' : `opened in ${ouverture.toFixed(0)} ms`}, ${lignes} rows built`,
    );
    for (const [quoi, m] of [
      ['list of 20,000', liste],
      ['empty div, list size', planchers[0]],
      ['empty div, window', planchers[1]],
    ]) {
      const g = [...m.gaps].sort((a, b) => a - b);
      const t = [...m.travail].sort((a, b) => a - b);
      const q = (l, p) => l[Math.min(l.length - 1, Math.floor(p * l.length))] ?? NaN;
      const sous = g.filter((x) => x <= COUPURE_MS).length / g.length;
      console.log(
        `  ${quoi.padEnd(20)} (a) ${g.length} frames, median ${q(g, 0.5).toFixed(1)} ms = ${(q(g, 0.5) / IMAGE_MS).toFixed(2)} frame, p95 ${(q(g, 0.95) / IMAGE_MS).toFixed(2)} frame; ` +
          `frames ≤ ${COUPURE_MS} ms: ratio ${sous.toFixed(3)} (goal 0.950)`,
      );
      const compte = (lo, hi) => g.filter((x) => x > lo && x <= hi).length;
      console.log(`  ${''.padEnd(20)}     gaps ≤17: ${compte(-1, 17)}, 18–25: ${compte(17, 25)}, 26–34: ${compte(25, 34)}, >34 ms: ${compte(34, Infinity)}`);
      console.log(
        `  ${''.padEnd(20)} (b) page work per frame (${t.length}): median ${(q(t, 0.5) / IMAGE_MS).toFixed(3)} frame, p95 ${(q(t, 0.95) / IMAGE_MS).toFixed(3)} frame, max ${(t.at(-1) / IMAGE_MS).toFixed(3)} frame`,
      );
    }
  } finally {
    await s.fermer();
    p.arreter();
    process.env.ULMA_WEBDRIVER = ancien;
  }
}

console.log(`scrolling ${PAS_PX} px per frame for ${DUREE_MS} ms; ratios against one 60 Hz frame (${IMAGE_MS.toFixed(1)} ms)`);
for (const nom of choisis) await banc(nom, RENDUS[nom]);
