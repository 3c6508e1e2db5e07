// The shared GL context and the image effects in the real window (software GL under
// Xvfb), at the real panel's size (1542×254) and at 1280×720:
//  - one borrow drawing a plain full-screen pass and copying it into a 2D canvas, beside a
//    borrow that only clears (what the copy into the 2D canvas costs by itself);
//  - the effects (a blur of 3 px, of 12 px, a hue rotation with saturation) through the GL
//    pass against the anchor, the same effects on the canvas's pixels (getImageData, the
//    pixels path, putImageData), printed as times and as the ratio GL / pixels;
//  - what the software-GL probe read.
// Medians over ULMA_BENCH_N repetitions (15 by default) after a warm-up.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/gl.mjs`.

import { Session } from '../e2e/webdriver.mjs';

const N = Number(process.env.ULMA_BENCH_N || 15);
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
  const f = (v) => `${v.toFixed(1).padStart(7)} ms`;
  console.log(`probe: ${sonde.msParMpx.toFixed(2)} ms per million pixels, software GL: ${sonde.logiciel}`);
  for (const [nom, l, h] of TAILLES) {
    const x = res[nom];
    console.log(`${nom} (${l}×${h})`);
    console.log(`  full-screen pass, copied into a 2D canvas ${f(x.passe)}   (the copy alone ${f(x.copie)})`);
    for (const [cle, v] of Object.entries(x.effets))
      console.log(`  ${cle.padEnd(8)} GL ${f(v.gl)}   pixels ${f(v.pixels)}   GL / pixels ${(v.gl / v.pixels).toFixed(3)}`);
  }
} finally {
  await s.fermer();
}
