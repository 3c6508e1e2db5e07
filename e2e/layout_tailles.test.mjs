// Sizes in the real window: the settings panel widened by its left edge
// keeps its right edge and stores its width; Escape during a gutter drag
// restores every size; a panel menu opens on a grip click and Escape closes it.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { parPageNeuve } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const PROFIL = join(variable('XDG_DATA_HOME'), 'com.brisvanestudios.ulma', 'webview');
const CACHE = join(variable('XDG_CACHE_HOME'), 'com.brisvanestudios.ulma', 'webview');

function profilNeuf() {
  rmSync(PROFIL, { recursive: true, force: true });
  rmSync(CACHE, { recursive: true, force: true });
}

async function avec(corps) {
  const s = await Session.ouvrir();
  try {
    await s.attendreDemarrage();
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

const souris = (actions) => ({ type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions });
const rect = (s, sel) =>
  s.executer(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom, w: r.width, h: r.height };`,
    [sel],
  );

// The tests below need a new profile and no restart: they share one run of the program,
// the page's storage emptied and the page loaded again before each.
describe('on one run of the program, a new profile for each', () => {
  let partagee;
  before(async () => {
    profilNeuf();
    partagee = await Session.ouvrir();
    await partagee.attendreDemarrage();
  });
  after(async () => {
    await partagee?.fermer();
  });
  const surPageNeuve = parPageNeuve(() => partagee);

  test('the settings panel widened by its left edge keeps its right edge and stores the width', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`document.getElementById('setBtn').click();`);
      const avant = await rect(s, '#settings');
      const p = await rect(s, '#settings > .tz-x');
      const x = Math.round(p.l + p.w / 2);
      const y = Math.round(p.t + p.h / 2);
      await s.commande('POST', '/actions', {
        actions: [
          souris([
            { type: 'pointerMove', x, y, origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', x: x - 50, y, origin: 'viewport', duration: 50 },
            { type: 'pointerMove', x: x - 100, y, origin: 'viewport', duration: 50 },
            { type: 'pointerUp', button: 0 },
          ]),
        ],
      });
      const apres = await rect(s, '#settings');
      assert.ok(Math.abs(apres.w - avant.w - 100) <= 1, `${avant.w} → ${apres.w}`);
      assert.ok(Math.abs(apres.r - avant.r) <= 1, 'the right edge stays');
      const t = await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings')).tailles;`);
      assert.equal(Math.round(t.reglages.w), Math.round(apres.w));
    });
  });

  test('Escape during a gutter drag restores every size', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
      const avant = await rect(s, '[data-p="tree"]');
      const g = await rect(s, '[data-case="tree"] + .gut');
      const x = Math.round(g.l + g.w / 2);
      const y = Math.round(g.t + g.h / 2);
      const pause = { type: 'pause' };
      await s.commande('POST', '/actions', {
        actions: [
          souris([
            { type: 'pointerMove', x, y, origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', x: x + 150, y, origin: 'viewport', duration: 50 },
            pause,
            pause,
            { type: 'pointerUp', button: 0 },
          ]),
          { type: 'key', id: 'clavier', actions: [pause, pause, pause, { type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }, pause] },
        ],
      });
      const apres = await rect(s, '[data-p="tree"]');
      assert.ok(Math.abs(apres.w - avant.w) <= 0.5, `${avant.w} → ${apres.w}`);
      assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Tailles inchangées.');
      assert.equal(await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings')).lay ?? null;`), null);
    });
  });

  test('a click on a grip opens its menu; Escape closes it', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
      const g = await rect(s, '[data-grip="list"]');
      const x = Math.round(g.l + g.w / 2);
      const y = Math.round(g.t + g.h / 2);
      await s.commande('POST', '/actions', {
        actions: [
          souris([
            { type: 'pointerMove', x, y, origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ]),
        ],
      });
      const menu = await s.executer(`
        const m = document.getElementById('gripMenu');
        return m && { titres: [...m.querySelectorAll('.msep')].map((e) => e.textContent), entrees: [...m.querySelectorAll('.mitem')].map((e) => e.textContent) };`);
      assert.ok(menu, 'the menu is open');
      assert.deepEqual(menu.titres.slice(0, 2), ['Placer les fichiers', 'Échanger sa place avec']);
      assert.ok(menu.entrees.includes('Disposition par défaut'));
      await s.commande('POST', '/actions', {
        actions: [
          {
            type: 'key',
            id: 'clavier',
            actions: [
              { type: 'keyDown', value: '\uE00C' },
              { type: 'keyUp', value: '\uE00C' },
            ],
          },
        ],
      });
      assert.equal(await s.executer(`return document.getElementById('gripMenu');`), null);
    });
  });
});

/** Drags with the mouse from (x, y) through each offset in turn, then releases. */
const glisser = (s, x, y, pas) =>
  s.commande('POST', '/actions', {
    actions: [
      souris([
        { type: 'pointerMove', x, y, origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        ...pas.map(([dx, dy]) => ({ type: 'pointerMove', x: x + dx, y: y + dy, origin: 'viewport', duration: 50 })),
        { type: 'pointerUp', button: 0 },
      ]),
    ],
  });
const centre = (r) => [Math.round(r.l + r.w / 2), Math.round(r.t + r.h / 2)];
const reglage = (s) =>
  s.executer(`const c = JSON.parse(localStorage.getItem('ulma:settings')); return { npPos: c.npPos, npScale: c.npScale, titleScale: c.titleScale };`);

test('the name dragged to a place and scaled by its corner, and a title band scaled by its gutter, survive a restart', async () => {
  profilNeuf();
  // The transport writes the name; here the test does, as a loaded track would.
  const nommer = `document.getElementById('npName').textContent = 'Essai';`;
  await avec(async (s) => {
    await s.executer(
      `const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));
      document.querySelector('#npShowSeg [data-v="always"]').click();` + nommer,
    );
    assert.equal(await s.executer(`return document.getElementById('np').hidden;`), false);
    const vague = await rect(s, '#wave');
    const [x, y] = centre(await rect(s, '#npName'));
    await glisser(s, x, y, [
      [10, -10],
      [vague.r - 30 - x, vague.t + 20 - y],
    ]);
    assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Nom du morceau placé en haut à droite.');
    const boite = await rect(s, '#np');
    assert.ok(Math.abs(vague.r - 22 - boite.r) <= 1 && Math.abs(boite.t - vague.t - 22) <= 1, JSON.stringify([vague, boite]));
    // In the top right place the handle is the bottom left corner: out by the box's size doubles it.
    const [cx, cy] = centre(await rect(s, '#np .np-coin'));
    await s.commande('POST', '/actions', { actions: [souris([{ type: 'pointerMove', x: cx + 6, y: cy - 6, origin: 'viewport' }])] });
    await glisser(s, cx, cy, [
      [-5, 5],
      [-(boite.w - 2), boite.h - 2],
    ]);
    const grand = await rect(s, '#np');
    assert.ok(Math.abs((await reglage(s)).npScale - 2) <= 0.05, JSON.stringify(await reglage(s)));
    assert.ok(grand.w > boite.w * 1.6 && Math.abs(grand.r - boite.r) <= 1, `${boite.w} → ${grand.w}`);

    await s.executer(`document.querySelector('#tposSeg [data-v="above"]').click();`);
    const [gx, gy] = centre(await rect(s, '#gutBandeHaut'));
    await glisser(s, gx, gy, [
      [0, 5],
      [0, 30],
    ]);
    assert.ok((await reglage(s)).titleScale > 1.1, JSON.stringify(await reglage(s)));
    assert.match(await s.executer(`return document.getElementById('stat').textContent;`), /^Titre : \d+ %\.$/);
  });
  const avant = await avec((s) => reglage(s));
  await avec(async (s) => {
    await s.executer(nommer);
    const r = await s.executer(`const n = document.getElementById('np');
      return { cache: n.hidden, pos: n.dataset.pos, echelle: n.style.getPropertyValue('--np-scale'), titre: document.documentElement.style.getPropertyValue('--title-scale'), bande: !document.getElementById('tbanTop').hidden };`);
    assert.deepEqual(r, { cache: false, pos: 'tr', echelle: String(avant.npScale), titre: String(avant.titleScale), bande: true });
  });
});
