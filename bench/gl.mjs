// The shared GL context and the image effects in the real window (software GL under
// Xvfb), at the real panel's size (1542×254) and at 1280×720:
//  - one borrow drawing a plain full-screen pass and copying it into a 2D canvas, beside a
//    borrow that only clears (what the copy into the 2D canvas costs by itself);
//  - the effects (a blur of 3 px, of 12 px, a hue rotation with saturation) through the GL
//    pass against the anchor, the same effects on the canvas's pixels (getImageData, the
//    pixels path, putImageData), printed as times and as the ratio GL / pixels;
//  - the two ways a borrower's picture can reach the screen, drawn every display frame
//    for ULMA_BENCH_IMAGES frames (120 by default): a WebGL canvas placed in the page,
//    against the shared context's picture copied into a 2D canvas placed in the page
//    (what the service does); per frame, the CPU time of the program and its web view's
//    processes (from /proc: the compositor's work included) and the wall time from the
//    animation frame to the first task after its rendering update;
//  - a heavy module at the panel's size (a field of 12 wave classes through two slits, per
//    pixel, about what the double-slit module costs) drawn every display frame for
//    ULMA_BENCH_LOURD_S seconds (14 by default) at the level its regulator chooses: the
//    level reached, the GL cost per frame and the frame rate over the last 3 s, against the
//    30 frames a second to hold;
//  - what the software-GL probe read.
// Medians over ULMA_BENCH_N repetitions (15 by default) after a warm-up.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/gl.mjs`.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Session } from '../e2e/webdriver.mjs';

const N = Number(process.env.ULMA_BENCH_N || 15);
const IMAGES = Number(process.env.ULMA_BENCH_IMAGES || 120);
const LOURD_S = Number(process.env.ULMA_BENCH_LOURD_S || 14);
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

/** CPU ticks (user + system) of the pids together. */
function tics(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'latin1');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      t += Number(champs[11]) + Number(champs[12]);
    } catch {
      // gone
    }
  }
  return t;
}

/**
 * Draws every display frame for `images` frames in `mode` ('place': a WebGL canvas of its
 * own in the page; 'copie': the shared context copied into a 2D canvas in the page);
 * gives the median wall time per frame and the CPU ms per frame of the whole program.
 */
async function presentation(s, mode, l, h, images) {
  const pids = arbre(s.pid);
  const t0 = tics(pids);
  const r = await s.attendre(
    `const [mode, l, h, n] = arguments;
     const G = window.__ulmaGl;
     const FS = '#version 300 es\\nprecision highp float;\\nin vec2 uv;\\nuniform float t;\\nout vec4 c;\\nvoid main() { c = vec4(fract(uv.x + t), uv.y, 0.5, 1.0); }';
     const toile = document.createElement('canvas');
     toile.width = l;
     toile.height = h;
     toile.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:' + l / devicePixelRatio + 'px;height:' + h / devicePixelRatio + 'px';
     document.body.append(toile);
     let dessiner;
     let fin = () => {};
     if (mode === 'place') {
       const gl = toile.getContext('webgl2', { antialias: false, depth: false, stencil: false });
       const sh = (type, src) => { const x = gl.createShader(type); gl.shaderSource(x, src); gl.compileShader(x); return x; };
       const prog = gl.createProgram();
       gl.attachShader(prog, sh(gl.VERTEX_SHADER, G.VS_PLEIN));
       gl.attachShader(prog, sh(gl.FRAGMENT_SHADER, FS));
       gl.linkProgram(prog);
       const lieu = gl.getUniformLocation(prog, 't');
       dessiner = (i) => { gl.viewport(0, 0, l, h); gl.useProgram(prog); gl.uniform1f(lieu, i / 60); gl.drawArrays(gl.TRIANGLES, 0, 3); };
       fin = () => gl.getExtension('WEBGL_lose_context')?.loseContext();
     } else {
       const ctx = toile.getContext('2d');
       const src = { nom: 'bench.presentation', vs: G.VS_PLEIN, fs: FS };
       const e = G.service.inscrire('bench presentation');
       dessiner = (i) => e.peindre(ctx, 0, 0, l, h, (p) => { const pr = p.programme(src, true); p.gl.useProgram(pr.prog); p.gl.uniform1f(pr.lieu('t'), i / 60); p.plein(); }, { echelle: 1 });
       fin = () => e.rendre();
     }
     const canal = new MessageChannel();
     const durees = [];
     const d0 = performance.now();
     await new Promise((fini) => {
       let debut = 0;
       canal.port1.onmessage = () => {
         durees.push(performance.now() - debut);
         if (durees.length >= n) fini(); else requestAnimationFrame(image);
       };
       const image = (t) => { debut = t; dessiner(durees.length); canal.port2.postMessage(0); };
       requestAnimationFrame(image);
     });
     const duree = performance.now() - d0;
     fin();
     toile.remove();
     const tri = [...durees].sort((a, b) => a - b);
     return { mediane: tri[tri.length >> 1], duree };`,
    [mode, l, h, images],
    600000,
  );
  if (r.erreur) throw new Error(JSON.stringify(r.erreur));
  const cpu = ((tics(pids) - t0) / TIC) * 1000;
  return { mur: r.ok.mediane, cpu: cpu / images, fps: (images * 1000) / r.ok.duree };
}
const TAILLES = [
  ['panneau', 1542, 254],
  ['720p', 1280, 720],
];

const s = await Session.ouvrir();
try {
  await s.attendreDemarrage();
  const r = await s.attendre(
    `const [n, tailles] = arguments;
     const G = window.__ulmaGl;
     if (!G) throw new Error('no GL hook: the page is not under automation');
     const mediane = (v) => { const t = [...v].sort((a, b) => a - b); return t[t.length >> 1]; };
     const mesurer = async (f) => {
       for (let i = 0; i < 3; i++) f();
       const v = [];
       for (let i = 0; i < n; i++) {
         const t0 = performance.now();
         f();
         v.push(performance.now() - t0);
         await new Promise((r) => setTimeout(r, 0));
       }
       return mediane(v);
     };
     const PASSE = { nom: 'bench.passe', vs: G.VS_PLEIN, fs: '#version 300 es\\nprecision highp float;\\nin vec2 uv;\\nout vec4 c;\\nvoid main() { c = vec4(uv, 0.5, 1.0); }' };
     const e = G.service.inscrire('bench');
     const res = {};
     for (const [nom, l, h] of tailles) {
       const toile = document.createElement('canvas');
       toile.width = l;
       toile.height = h;
       const ctx = toile.getContext('2d');
       const peindre = (avecPasse) => e.peindre(ctx, 0, 0, l, h, (p) => {
         if (!avecPasse) return;
         p.gl.useProgram(p.programme(PASSE, true).prog);
         p.plein();
       }, { echelle: 1 });
       const passe = await mesurer(() => peindre(true));
       const copie = await mesurer(() => peindre(false));
       const image = () => {
         const c = ctx;
         const g = c.createLinearGradient(0, 0, l, h);
         g.addColorStop(0, '#ff3050');
         g.addColorStop(1, '#2060ff');
         c.fillStyle = g;
         c.fillRect(0, 0, l, h);
         c.fillStyle = '#ffffff';
         for (let i = 0; i < 40; i++) c.fillRect((i * 97) % l, (i * 53) % h, 6, 6);
       };
       const effets = {};
       for (const [cle, fx] of [['flou 3', { flou: 3 }], ['flou 12', { flou: 12 }], ['teinte', { teinte: 120, saturation: 1.3 }]]) {
         image();
         const gl = await mesurer(() => G.appliquerEffets(toile, fx));
         image();
         const pixels = await mesurer(() => {
           const d = ctx.getImageData(0, 0, l, h);
           G.appliquerImage(d.data, l, h, fx);
           ctx.putImageData(d, 0, 0);
         });
         effets[cle] = { gl, pixels };
       }
       res[nom] = { passe, copie, effets };
     }
     e.rendre();
     return { res, sonde: G.etat().sonde };`,
    [N, TAILLES],
    600000,
  );
  if (r.erreur) throw new Error(JSON.stringify(r.erreur));
  const { res, sonde } = r.ok;
  const lourd = await s.attendre(
    `const [l, h, duree] = arguments;
     const G = window.__ulmaGl;
     const FS = '#version 300 es\\nprecision highp float;\\nin vec2 uv;\\nuniform float t;\\nuniform int classes;\\nout vec4 c;\\n' +
       'void main() { vec2 p = uv * vec2(6.0, 1.0); vec3 v = vec3(0.0);\\n' +
       ' for (int i = 0; i < 12; i++) { if (i >= classes) break; float k = 20.0 + 6.0 * float(i);\\n' +
       '  float r1 = length(p - vec2(0.0, 0.45)); float r2 = length(p - vec2(0.0, 0.55));\\n' +
       '  float e = exp(-0.3 * r1) * (1.0 + cos(k * (r1 - r2) + t));\\n' +
       '  for (int j = 1; j <= 4; j++) { float kj = k * float(j); e += exp(-0.3 * r2 * float(j)) * (1.0 + cos(kj * (r1 - r2) + t)) / float(j); }\\n' +
       '  v += e * (0.5 + 0.5 * sin(vec3(1.0, 2.0, 3.0) * float(i))) * sin(k * r1 - t * 3.0) * sin(k * r1 - t * 3.0); }\\n' +
       ' c = vec4(1.0 - exp(-v * 0.3), 1.0); }';
     const src = { nom: 'bench.fentes', vs: G.VS_PLEIN, fs: FS };
     const toile = document.createElement('canvas');
     toile.width = l;
     toile.height = h;
     toile.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:' + l / devicePixelRatio + 'px;height:' + h / devicePixelRatio + 'px';
     document.body.append(toile);
     const ctx = toile.getContext('2d');
     const e = G.service.inscrire('bench fentes');
     const niveaux = [];
     const fin = [];
     const d0 = performance.now();
     await new Promise((fini) => {
       const image = (t) => {
         const a = performance.now();
         e.peindre(ctx, 0, 0, l, h, (p) => {
           const pr = p.programme(src, true);
           p.gl.useProgram(pr.prog);
           p.gl.uniform1f(pr.lieu('t'), t / 1000);
           p.gl.uniform1i(pr.lieu('classes'), Math.max(1, Math.round(12 * e.qualite.classes)));
           p.plein();
         });
         const cout = performance.now() - a;
         const ecoule = performance.now() - d0;
         if (!niveaux.length || niveaux[niveaux.length - 1][1] !== e.qualite.niveau) niveaux.push([Math.round(ecoule), e.qualite.niveau]);
         if (ecoule > duree - 3000) fin.push([t, cout]);
         if (ecoule < duree) requestAnimationFrame(image);
         else fini();
       };
       requestAnimationFrame(image);
     });
     e.rendre();
     toile.remove();
     const couts = fin.map((x) => x[1]).sort((a, b) => a - b);
     const fps = ((fin.length - 1) * 1000) / (fin[fin.length - 1][0] - fin[0][0]);
     return { niveaux, cout: couts[couts.length >> 1], fps };`,
    [1542, 254, LOURD_S * 1000],
    600000,
  );
  if (lourd.erreur) throw new Error(JSON.stringify(lourd.erreur));
  const pres = {};
  for (const [nom, l, h] of TAILLES) pres[nom] = { place: await presentation(s, 'place', l, h, IMAGES), copie: await presentation(s, 'copie', l, h, IMAGES) };
  const f = (v) => `${v.toFixed(1).padStart(7)} ms`;
  console.log(`probe: ${sonde.msParMpx.toFixed(2)} ms per million pixels, software GL: ${sonde.logiciel}`);
  const L = lourd.ok;
  console.log(`heavy module at 1542×254: levels over time (ms, level) ${JSON.stringify(L.niveaux)}`);
  console.log(`  over the last 3 s: GL cost ${f(L.cout)} a frame, ${L.fps.toFixed(1)} frames/s (to hold: 30, ratio ${(L.fps / 30).toFixed(2)})`);
  for (const [nom, l, h] of TAILLES) {
    const x = res[nom];
    console.log(`${nom} (${l}×${h})`);
    console.log(`  full-screen pass, copied into a 2D canvas ${f(x.passe)}   (the copy alone ${f(x.copie)})`);
    for (const [cle, v] of Object.entries(x.effets))
      console.log(`  ${cle.padEnd(8)} GL ${f(v.gl)}   pixels ${f(v.pixels)}   GL / pixels ${(v.gl / v.pixels).toFixed(3)}`);
    const { place, copie } = pres[nom];
    const g = (v) => `CPU ${f(v.cpu)} a frame, frame work ${f(v.mur)}, ${v.fps.toFixed(0)} frames/s`;
    console.log(`  on screen, a WebGL canvas placed in the page:   ${g(place)}`);
    console.log(`  on screen, copied into a 2D canvas (the service): ${g(copie)}   CPU copy / placed ${(copie.cpu / place.cpu).toFixed(2)}`);
  }
} finally {
  await s.fermer();
}
