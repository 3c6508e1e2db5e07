// The waveform view while a long track plays, in the real window: its play head moves a
// column only a few times a second, so the page asks the web view for no display frame
// between two columns (each frame costs the web view a rendering update), and the head
// and the time still move.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { jouerPremiereLigne, sessionSurDossier } from './outils.mjs';
import { variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Reveil');
let s;

before(async () => {
  // 300 s over the panel's width: a column lasts far longer than a display frame.
  s = await sessionSurDossier(DOSSIER, [['long.flac', 300]]);
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

test('playing with the waveform on screen, the page asks for no display frame while the head moves', async () => {
  const joue = await jouerPremiereLigne(s);
  assert.equal(joue, true, `the track plays with its waveform: ${JSON.stringify(joue)}`);
  const r = await s.attendre(`
    const etat = () => window.__ulmaOnde?.etat() ?? {};
    const avant = etat();
    if (!(avant.pics && !avant.pause)) return { avant };
    let images = 0;
    const raf = window.requestAnimationFrame;
    window.requestAnimationFrame = (f) => { images++; return raf.call(window, f); };
    const t0 = document.getElementById('tPos')?.textContent;
    await new Promise((f) => setTimeout(f, 3000));
    window.requestAnimationFrame = raf;
    return { images, avant: avant.tete, apres: etat().tete, t0, t1: document.getElementById('tPos')?.textContent, viz: window.__ulmaViz?.etat().viz };
  `, [], 70000);
  assert.ok(r.ok, JSON.stringify(r));
  const e = r.ok;
  assert.equal(e.viz, 'wave', JSON.stringify(e));
  assert.ok(e.apres > e.avant + 1, `the head moved: ${JSON.stringify(e)}`);
  assert.notEqual(e.t0, e.t1, `the time shown moved: ${JSON.stringify(e)}`);
  // The loop followed every display frame before: some 180 in 3 s, dozens on a loaded machine.
  assert.ok(e.images <= 3, `display frames asked for in 3 s: ${e.images}`);
});
