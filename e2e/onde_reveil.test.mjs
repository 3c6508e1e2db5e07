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
  const r = await s.attendre(
    `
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
  `,
    [],
    70000,
  );
  assert.ok(r.ok, JSON.stringify(r));
  const e = r.ok;
  assert.equal(e.viz, 'wave', JSON.stringify(e));
  assert.ok(e.apres > e.avant + 1, `the head moved: ${JSON.stringify(e)}`);
  assert.notEqual(e.t0, e.t1, `the time shown moved: ${JSON.stringify(e)}`);
  // The loop followed every display frame before: some 180 in 3 s, dozens on a loaded machine.
  assert.ok(e.images <= 3, `display frames asked for in 3 s: ${e.images}`);
});

test('with the panel out of the layout, its view is neither stepped nor painted while the mini spectrum still shows, and it steps and paints again on return', async () => {
  const r = await s.attendre(
    `
    const viz = () => window.__ulmaViz.etat();
    const peints = () => { const p = viz().repeints; return p.plein + p.partiel + p.rien; };
    const attendre = async (f, ms) => { for (let t = 0; t < ms && !f(); t += 50) await new Promise((ok) => setTimeout(ok, 50)); return f(); };
    document.getElementById('vizBox').click();
    await attendre(() => document.querySelector('#vizMenu .viz-tuile[data-id="sgram"]'), 3000);
    document.querySelector('#vizMenu .viz-tuile[data-id="sgram"]')?.click();
    if (!(await attendre(() => viz().viz === 'sgram' && viz().live && viz().sgTete > 0, 10000))) return { choix: viz() };
    document.getElementById('tabMake').click();
    if (!(await attendre(() => document.getElementById('lay').hidden, 3000))) return { cache: false };
    await new Promise((ok) => setTimeout(ok, 300));
    const avant = { peints: peints(), tete: viz().sgTete };
    const appels = () => { const r = window.__ulma.voie().repondus; return [r.moteur_signal ?? 0, r.telecommande_sync ?? 0]; };
    const appels0 = appels();
    // The display frames of these 2 s.
    let images = 0;
    let compte = true;
    const compter = () => { if (!compte) return; images++; requestAnimationFrame(compter); };
    requestAnimationFrame(compter);
    await new Promise((ok) => setTimeout(ok, 2000));
    compte = false;
    const pendant = { peints: peints(), tete: viz().sgTete };
    const [signal, rapports] = appels().map((n, i) => n - appels0[i]);
    const apercu = window.__ulmaAtelier.etat().anime;
    const spec = document.getElementById('spec');
    const px = spec.getContext('2d').getImageData(0, 0, spec.width, spec.height).data;
    let allumes = 0;
    for (let i = 3; i < px.length; i += 4) if (px[i] > 0) allumes++;
    const pleinAvant = viz().repeints.plein;
    document.getElementById('tabPlay').click();
    const rendu = await attendre(() => viz().repeints.plein > pleinAvant && viz().sgTete !== pendant.tete, 3000);
    return { avant, pendant, allumes, rendu, signal, rapports, images, apercu, pause: window.__ulmaLecteur.audio.paused };
  `,
    [],
    40000,
  );
  assert.ok(r.ok && r.ok.avant !== undefined, JSON.stringify(r));
  const e = r.ok;
  assert.equal(e.pause, false, JSON.stringify(e));
  assert.deepEqual(e.pendant, e.avant, `the hidden panel was stepped or drawn: ${JSON.stringify(e)}`);
  assert.ok(e.allumes > 0, `the mini spectrum shows the track: ${JSON.stringify(e)}`);
  // The Atelier's tab shows its preview, which draws from the player's analysis: the
  // player's loop steps once per display frame for it and reads the signal at most once a
  // frame (one read may be under way when the 2 s begin; a loaded machine gives few frames).
  // Its state is reported every 150 ms on the same steps (fewer on a loaded machine).
  assert.equal(e.apercu, true, `the Atelier's preview runs: ${JSON.stringify(e)}`);
  assert.ok(e.signal >= 1 && e.signal <= e.images + 1, `signal reads in 2 s: ${JSON.stringify(e)}`);
  assert.ok(e.rapports >= 3 && e.rapports <= 16, `state reports in 2 s: ${JSON.stringify(e)}`);
  assert.equal(e.rendu, true, `the panel steps and is painted whole on return: ${JSON.stringify(e)}`);
});
