// Sizes in the real window: the settings panel widened by its left edge
// keeps its right edge and stores its width; Escape during a gutter drag
// restores every size; a panel menu opens on a grip click and Escape closes it.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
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
    const r = await s.attendre(`
      for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50));
      await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
      return document.documentElement.dataset.pret === '1';`);
    assert.deepEqual(r, { ok: true }, 'start-up did not finish');
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

const souris = (actions) => ({ type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions });
const rect = (s, sel) => s.executer(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom, w: r.width, h: r.height };`, [sel]);

test('the settings panel widened by its left edge keeps its right edge and stores the width', async () => {
  profilNeuf();
  await avec(async (s) => {
    await s.executer(`document.getElementById('setBtn').click();`);
    const avant = await rect(s, '#settings');
    const p = await rect(s, '#settings > .tz-x');
    const x = Math.round(p.l + p.w / 2);
    const y = Math.round(p.t + p.h / 2);
    await s.commande('POST', '/actions', {
      actions: [souris([{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerMove', x: x - 50, y, origin: 'viewport', duration: 50 }, { type: 'pointerMove', x: x - 100, y, origin: 'viewport', duration: 50 }, { type: 'pointerUp', button: 0 }])],
    });
    const apres = await rect(s, '#settings');
    assert.ok(Math.abs(apres.w - avant.w - 100) <= 1, `${avant.w} → ${apres.w}`);
    assert.ok(Math.abs(apres.r - avant.r) <= 1, 'the right edge stays');
    const t = await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings')).tailles;`);
    assert.equal(Math.round(t.reglages.w), Math.round(apres.w));
  });
});

test('Escape during a gutter drag restores every size', async () => {
  profilNeuf();
  await avec(async (s) => {
    await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
    const avant = await rect(s, '[data-p="tree"]');
    const g = await rect(s, '[data-p="tree"] + .gut');
    const x = Math.round(g.l + g.w / 2);
    const y = Math.round(g.t + g.h / 2);
    const pause = { type: 'pause' };
    await s.commande('POST', '/actions', {
      actions: [
        souris([{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerMove', x: x + 150, y, origin: 'viewport', duration: 50 }, pause, pause, { type: 'pointerUp', button: 0 }]),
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
  profilNeuf();
  await avec(async (s) => {
    await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
    const g = await rect(s, '[data-grip="list"]');
    const x = Math.round(g.l + g.w / 2);
    const y = Math.round(g.t + g.h / 2);
    await s.commande('POST', '/actions', { actions: [souris([{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }])] });
    const menu = await s.executer(`
      const m = document.getElementById('gripMenu');
      return m && { titres: [...m.querySelectorAll('.msep')].map((e) => e.textContent), entrees: [...m.querySelectorAll('.mitem')].map((e) => e.textContent) };`);
    assert.ok(menu, 'the menu is open');
    assert.deepEqual(menu.titres.slice(0, 2), ['Placer les fichiers', 'Échanger sa place avec']);
    assert.ok(menu.entrees.includes('Disposition par défaut'));
    await s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
    assert.equal(await s.executer(`return document.getElementById('gripMenu');`), null);
  });
});
