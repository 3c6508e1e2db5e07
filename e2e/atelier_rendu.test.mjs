// The creation renderer in the real window (WebKitGTK has no canvas filter: hue and blur
// go through the image-effects module, and only pixels tell whether they happened): a
// red layer turned by 180° draws cyan; a glow spreads light around the layer; every
// background mode and every whole-image effect draws without an error; a creation in
// "crop" mode and a thumbnail come out. Drawn from the demonstration signal through the
// page's test hook, on canvases of its own (nothing of the profile changes).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Session } from './webdriver.mjs';

let s;

before(async () => {
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
});

after(async () => {
  if (s) await s.fermer();
});

/** Red bars on black, with `over` on the layer and `fx` on the creation. */
const barres = (over = {}, fx = {}, bg = { mode: 'solid', c1: '#000000', c2: '#000000' }) => ({
  id: 'essai',
  name: 'Essai',
  bg,
  fx,
  layers: [{ type: 'bars', cmode: 'one', c1: '#ff0000', c2: '#ff0000', gap: 0, ...over }],
});

async function dessiner(crea, w = 480, h = 270, images = 8) {
  const r = await s.executer(
    `const r = window.__ulmaRendu.rendre(arguments[0], arguments[1], arguments[2], arguments[3]);
     return { ...r, teintes: window.__ulmaRendu.teintes(), allumes: window.__ulmaRendu.allumes(30) };`,
    [crea, w, h, images],
  );
  return r;
}

test('a red layer draws red, and cyan with its hue turned by 180°', async () => {
  const rouge = await dessiner(barres());
  assert.ok(rouge.teintes.rouge > 2000, JSON.stringify(rouge.teintes));
  assert.equal(rouge.teintes.cyan, 0);
  const cyan = await dessiner(barres({ hue: 180 }));
  assert.ok(cyan.teintes.cyan > 0.8 * rouge.teintes.rouge, JSON.stringify(cyan.teintes));
  assert.ok(cyan.teintes.rouge < 0.02 * rouge.teintes.rouge, JSON.stringify(cyan.teintes));
});

test('a glow spreads light around the layer', async () => {
  const net = await dessiner(barres({ h: 0.4 }));
  const lueur = await dessiner(barres({ h: 0.4, glow: 1.5 }));
  assert.ok(lueur.allumes > 1.1 * net.allumes, `${net.allumes} → ${lueur.allumes}`);
});

test('a layer drawn with copies, mirrors and a kaleidoscope lights more of the frame', async () => {
  const seul = await dessiner(barres({ h: 0.3, scale: 0.5 }));
  const copies = await dessiner(barres({ h: 0.3, scale: 0.5, kal: 6, rep: 70, repScale: 0.97, repAngle: 8, repFade: 0.05 }));
  assert.ok(copies.allumes > 1.5 * seul.allumes, `${seul.allumes} → ${copies.allumes}`);
});

test('every background and every whole-image effect draws', async () => {
  const erreurs = [];
  for (const mode of ['grad', 'h', 'radial', 'conic', 'solid', 'image']) {
    const r = await s.executer(
      `try { window.__ulmaRendu.rendre(arguments[0], 320, 180, 3); return window.__ulmaRendu.pixel(160, 10); } catch (e) { return String(e); }`,
      [barres({}, {}, { mode, c1: '#203040', c2: '#405060', spin: 1 })],
    );
    if (!Array.isArray(r)) erreurs.push(`${mode}: ${r}`);
    else assert.ok(r[0] + r[1] + r[2] > 0, `${mode}: ${r}`);
  }
  const tout = {
    trail: 0.9,
    fbZoom: 1,
    fbRot: 30,
    fbHue: 40,
    fbBlur: 2,
    bgKick: 1,
    camZoom: 1,
    camShake: 1,
    camSpin: 20,
    flash: 1,
    vig: 0.8,
    grain: 1,
    scan: 1,
    glitch: 1,
    rgb: 1,
    rgbKick: 1,
    pixel: 1,
    pixKick: 1,
    zblur: 1,
  };
  for (const mirror of ['lr', 'rl', 'tb', 'quad']) {
    const r = await s.executer(`try { return window.__ulmaRendu.rendre(arguments[0], 320, 180, 12); } catch (e) { return String(e); }`, [
      barres({ glow: 0.5, ecN: 3, ecGap: 0.05 }, { ...tout, mirror }),
    ]);
    if (typeof r !== 'object') erreurs.push(`${mirror}: ${r}`);
  }
  assert.deepEqual(erreurs, []);
});

test('a mirrored image repeats its left half on the right', async () => {
  await dessiner(barres({ pos: 'top', h: 0.9, n: 8, width: 0.5, ox: -0.25 }, { mirror: 'lr' }), 400, 200, 4);
  const g = await s.executer(`return [window.__ulmaRendu.pixel(60, 5), window.__ulmaRendu.pixel(339, 5)];`);
  assert.deepEqual(g[0].slice(0, 3), g[1].slice(0, 3));
});

test('a thumbnail is a JPEG, and an empty creation gets one too', async () => {
  const r = await s.executer(
    `const a = window.__ulmaRendu.vignette(arguments[0], 'c:essai:1:0');
     const b = window.__ulmaRendu.vignette({ id: 'vide', name: 'Vide', bg: { mode: 'solid', c1: '#000000' }, fx: {}, layers: [] }, 'c:vide:1:0');
     return [a.slice(0, 23), b.slice(0, 23), a.length, b.length];`,
    [barres()],
  );
  assert.equal(r[0], 'data:image/jpeg;base64,');
  assert.equal(r[1], 'data:image/jpeg;base64,');
  assert.ok(r[2] > 1000 && r[3] > 1000);
});

test('in "crop" mode a 5 : 1 band shows the middle of a 16:9 frame, and a reduced quality still fills it', async () => {
  // Low bars at the bottom: in the band's own frame they show; in the middle of a 16:9 frame they are below it.
  const basses = (bandFit) => barres({ h: 0.1 }, { bandFit });
  const compter = (crea, q) =>
    s.executer(`window.__ulmaRendu.rendre(arguments[0], 1000, 200, 6, 4000, arguments[1]); return window.__ulmaRendu.teintes().rouge;`, [crea, q]);
  const ajuste = await compter(basses('fit'), 1);
  const recadre = await compter(basses('crop'), 1);
  assert.ok(ajuste > 1000, `fit: ${ajuste}`);
  assert.equal(recadre, 0);
  const reduite = await compter(basses('fit'), 0.5);
  assert.ok(reduite > 0.6 * ajuste, `fit at 0.5: ${reduite} of ${ajuste}`);
});
