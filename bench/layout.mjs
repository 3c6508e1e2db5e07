// The page layout in the real window: the time of one press on the gutter
// next to the playback bar (the bar's size measured at its 29 zoom steps)
// and of one layout change (a panel moved and stored, the skeleton of the
// tree rebuilt, the panels laid over their new places and laid out), each as
// a fraction of one animation frame (16.7 ms).
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/layout.mjs`.

import { Session } from '../e2e/webdriver.mjs';

const N = Number(process.env.ULMA_BENCH_N || 40);
const IMAGE_MS = 1000 / 60;

const s = await Session.ouvrir();
try {
  const pret = await s.attendre(`
    for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50));
    return document.documentElement.dataset.pret === '1';`);
  if (pret.ok !== true) throw new Error('start-up did not finish');
  const r = await s.attendre(
    `const n = arguments[0];
     const image = () => new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
     const mediane = (t) => t.sort((a, b) => a - b)[Math.floor(t.length / 2)];
     await image();
     // One gutter press: pointerdown on the gutter just under the bar builds the drag state,
     // which measures the bar at its 29 zoom steps; pointerup without a move changes nothing.
     const g = document.querySelector('[data-case="bar"]').nextElementSibling;
     const r = g.getBoundingClientRect();
     const ev = (type) => new PointerEvent(type, { bubbles: true, button: 0, buttons: type === 'pointerdown' ? 1 : 0, pointerId: 1, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 });
     const appuis = [];
     for (let i = 0; i < n; i++) {
       const t0 = performance.now();
       g.dispatchEvent(ev('pointerdown'));
       const t1 = performance.now();
       g.dispatchEvent(ev('pointerup'));
       appuis.push(t1 - t0);
       await image();
     }
     // One layout change: the folders panel sent to an edge and back, through the grip menu's action.
     const changements = [];
     for (let i = 0; i < n; i++) {
       document.querySelector('[data-grip="tree"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
       const entree = [...document.querySelectorAll('#gripMenu .mitem')][i % 2 === 0 ? 3 : 2];
       const t0 = performance.now();
       entree.click();
       document.body.getBoundingClientRect();
       const lay = document.getElementById('lay');
       lay.offsetHeight;
       changements.push(performance.now() - t0);
       await image();
     }
     return { appui: mediane(appuis), changement: mediane(changements) };`,
    [N],
    120000,
  );
  if (r.erreur !== undefined) throw new Error(JSON.stringify(r.erreur));
  console.log(`layout in the real window, median of ${N}; anchor: one frame = ${IMAGE_MS.toFixed(1)} ms`);
  console.log(`gutter press (bar measured at 29 zooms) ${r.ok.appui.toFixed(2).padStart(8)} ms = ${(r.ok.appui / IMAGE_MS).toFixed(3)} frame`);
  console.log(`layout change (move, store, re-place)   ${r.ok.changement.toFixed(2).padStart(8)} ms = ${(r.ok.changement / IMAGE_MS).toFixed(3)} frame`);
} finally {
  await s.fermer();
}
