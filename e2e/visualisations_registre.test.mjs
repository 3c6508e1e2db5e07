// A view added to the list of views as one file: the page's test view, listed only under
// automation with the page record `vueEssai` set, appears in the chooser, is kept as the
// chosen view across a restart of the program, and is drawn (its square of one colour in
// the middle of the panel). The chooser open over a measurement view is captured into
// /tmp/ulma-vues/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-vues';
/** The test view's colour (site/src/visualisations/vues/essai.ts). */
const COULEUR = [0x00, 0xff, 0x7f];

let s;

/** The tiles of the chooser's menu, opened by the button (and closed again unless `garder`). */
async function tuiles(garder = false) {
  const r = await s.attendre(
    `document.getElementById('vizBox').click();
     for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile'); k++) await new Promise((f) => setTimeout(f, 20));
     const ids = [...document.querySelectorAll('#vizMenu .viz-tuile')].map((t) => t.dataset.id);
     if (!arguments[0]) document.getElementById('vizBox').click();
     return ids;`,
    [garder],
  );
  return r.ok;
}

/** Waits until the middle of the panel shows the test view's colour; returns the pixel last read. */
async function carreDessine() {
  const r = await s.attendre(
    `const fin = Date.now() + 15000;
     let p = null;
     while (Date.now() < fin) {
       const cv = document.getElementById('waveCanvas');
       const h = cv.height - Math.round(18 * Math.min(devicePixelRatio || 1, 2));
       p = [...cv.getContext('2d').getImageData(Math.floor(cv.width / 2), Math.floor(h / 2), 1, 1).data];
       if (p[0] === arguments[0][0] && p[1] === arguments[0][1] && p[2] === arguments[0][2]) return { p, ok: true };
       await new Promise((f) => setTimeout(f, 50));
     }
     return { p, ok: false };`,
    [COULEUR],
    25000,
  );
  return r.ok;
}

/** The profile is the next tests' too: the switch and the chosen view go before the session ends. */
async function nettoyer() {
  await s
    ?.executer(
      `localStorage.removeItem('ulma:vueEssai');
       const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.viz = 'wave'; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    )
    .catch(() => {});
  await s?.fermer();
}

test('a view added as one file is offered by the chooser, kept across a restart and drawn', async () => {
  try {
    await essayer();
  } finally {
    await nettoyer();
  }
});

async function essayer() {
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  assert.ok(!(await tuiles()).includes('essai'), 'the test view is listed without its switch');
  await s.recharger(`localStorage.setItem('ulma:vueEssai', 'true');`);
  await s.attendreDemarrage();
  // The test view comes last of the built-in views; the user's creations follow them.
  const ids = await tuiles(true);
  assert.equal(ids.filter((id) => !id.startsWith('u:')).at(-1), 'essai', JSON.stringify(ids));
  const choisi = await s.executer(
    `document.querySelector('#vizMenu .viz-tuile[data-id="essai"]').click();
     return window.__ulmaViz.etat().viz;`,
  );
  assert.equal(choisi, 'essai');
  const d = await carreDessine();
  assert.ok(d.ok, JSON.stringify(d));

  // A restart of the program: the stored choice comes back as the test view, drawn.
  await s.fermer();
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  assert.equal(await s.executer(`return window.__ulmaViz.etat().viz;`), 'essai');
  const apres = await carreDessine();
  assert.ok(apres.ok, JSON.stringify(apres));

  // The chooser over a measurement view, for the record.
  const log = await s.executer(
    `document.getElementById('vizBox').click();
     document.querySelector('#vizMenu .viz-tuile[data-id="log"]').click();
     return window.__ulmaViz.etat().viz;`,
  );
  assert.equal(log, 'log');
  await tuiles(true);
  mkdirSync(CAPTURES, { recursive: true });
  writeFileSync(join(CAPTURES, 'choix-mesure.png'), Buffer.from(await s.commande('GET', '/screenshot'), 'base64'));
}
