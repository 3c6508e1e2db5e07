// The page layout in the real window: a gutter resizes its two panels and
// the sizes survive a restart, a double click gives the default split, the
// history undoes 60 steps and no more, a panel dragged to an edge moves
// there, F enters stage mode.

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

async function demarrer() {
  const s = await Session.ouvrir();
  await s.attendreDemarrage();
  return s;
}

async function avec(corps) {
  const s = await demarrer();
  try {
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

/** Rectangles of the panels, rounded. */
function panneaux(s) {
  return s.executer(`
    const o = {};
    for (const e of document.querySelectorAll('[data-p]')) {
      const r = e.getBoundingClientRect();
      o[e.dataset.p] = { x: r.left, y: r.top, w: r.width, h: r.height };
    }
    return o;`);
}

/** Centre of the gutter between the folders and the files panels. */
function gouttiereArbre(s) {
  return s.executer(`
    const g = document.querySelector('[data-case="tree"]').nextElementSibling;
    if (!g || !g.classList.contains('gut')) return null;
    const r = g.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
}

/** A mouse press at (x, y), moves to each point, release. */
function glisser(s, x, y, points) {
  const actions = [
    { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
    { type: 'pointerDown', button: 0 },
  ];
  for (const p of points) actions.push({ type: 'pointerMove', x: Math.round(p.x), y: Math.round(p.y), origin: 'viewport', duration: 60 });
  actions.push({ type: 'pointerUp', button: 0 });
  return s.commande('POST', '/actions', { actions: [{ type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions }] });
}

function doubleClic(s, x, y) {
  const clic = [
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ];
  return s.commande('POST', '/actions', {
    actions: [
      { type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, ...clic, ...clic] },
    ],
  });
}

/** Presses keys: each entry a key value, or [modifier, key]. */
function touches(s, ...valeurs) {
  const actions = valeurs.flatMap((v) =>
    Array.isArray(v)
      ? [
          { type: 'keyDown', value: v[0] },
          { type: 'keyDown', value: v[1] },
          { type: 'keyUp', value: v[1] },
          { type: 'keyUp', value: v[0] },
        ]
      : [
          { type: 'keyDown', value: v },
          { type: 'keyUp', value: v },
        ],
  );
  // A long run of keys on a loaded machine outlasts the usual 30 s of a command.
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] }, 120000);
}

const CTRL = '\uE009';
const stat = (s) => s.executer(`return document.getElementById('stat').textContent;`);
const attendreImage = (s) => s.attendre(`await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));`);

test('dragging the folders|files gutter resizes both, survives a restart; a double click restores the share', async () => {
  profilNeuf();
  let apres;
  await avec(async (s) => {
    const avant = await panneaux(s);
    const g = await gouttiereArbre(s);
    assert.ok(g, 'a gutter follows the folders panel');
    await glisser(s, g.x, g.y, [
      { x: g.x + 40, y: g.y },
      { x: g.x + 120, y: g.y },
    ]);
    await attendreImage(s);
    apres = await panneaux(s);
    assert.ok(Math.abs(apres.tree.w - avant.tree.w - 120) <= 2, `folders ${avant.tree.w} → ${apres.tree.w}`);
    assert.ok(Math.abs(avant.list.w - apres.list.w - 120) <= 2, `files ${avant.list.w} → ${apres.list.w}`);
    assert.match(await stat(s), /./);
  });
  await avec(async (s) => {
    const p = await panneaux(s);
    assert.ok(Math.abs(p.tree.w - apres.tree.w) <= 1 && Math.abs(p.list.w - apres.list.w) <= 1, JSON.stringify([p.tree, apres.tree]));
    const g = await gouttiereArbre(s);
    // On a loaded machine the driver's two clicks can land further apart than the desktop's
    // double-click time, and are then two clicks: the double click is sent once more.
    const part = async () => {
      const d = await panneaux(s);
      return d.tree.w / (d.tree.w + d.list.w);
    };
    let vue;
    for (let essai = 0; essai < 2; essai++) {
      await doubleClic(s, g.x, g.y);
      for (const fin = Date.now() + 5000; Date.now() < fin;) {
        await attendreImage(s);
        vue = await part();
        if (Math.abs(vue - 0.22) < 0.01) break;
      }
      if (Math.abs(vue - 0.22) < 0.01) break;
    }
    assert.ok(Math.abs(vue - 0.22) < 0.01, `share ${vue}`);
  });
});

// The tests below need a new profile and no restart: they share one run of the program,
// the page's storage emptied and the page loaded again before each. The narrow window's
// test comes last: it changes the window's size (and gives it back).
describe('on one run of the program, a new profile for each', () => {
  let partagee;
  before(async () => {
    profilNeuf();
    partagee = await demarrer();
  });
  after(async () => {
    await partagee?.fermer();
  });
  const surPageNeuve = parPageNeuve(() => partagee);

  test('61 layout changes, then 60 undos work and the next says there is nothing to undo', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
      const depart = await panneaux(s);
      await s.executer(`document.querySelector('[data-case="tree"]').nextElementSibling.focus();`);
      const fleches = [];
      for (let i = 0; i < 61; i++) fleches.push(i % 2 === 0 ? '\uE014' : '\uE012');
      await touches(s, ...fleches);
      assert.equal(await stat(s), 'Tailles modifiées.');
      const apres1 = depart.tree.w + 16;
      assert.ok(Math.abs((await panneaux(s)).tree.w - apres1) <= 1, 'the 61st change (right) leaves the folders 16 px wider');
      await s.executer(`document.activeElement.blur();`);
      const annulations = Array.from({ length: 60 }, () => [CTRL, 'z']);
      await touches(s, ...annulations);
      await attendreImage(s);
      assert.equal(await stat(s), 'Annulé : tailles modifiées.');
      const p = await panneaux(s);
      assert.ok(Math.abs(p.tree.w - apres1) <= 1, `after 60 undos the first change stays: ${p.tree.w} vs ${apres1}`);
      await touches(s, [CTRL, 'z']);
      assert.equal(await stat(s), 'Rien à annuler.');
      await touches(s, [CTRL, 'y']);
      assert.equal(await stat(s), 'Rétabli : tailles modifiées.');
    });
  });

  test('dragging a panel by its grip against the right edge moves it there', async () => {
    await surPageNeuve(async (s) => {
      const grip = await s.executer(`
        const g = document.querySelector('[data-grip="tree"]').getBoundingClientRect();
        const b = document.getElementById('lay').getBoundingClientRect();
        return { x: Math.round(g.left + g.width / 2), y: Math.round(g.top + g.height / 2), bx: b.right, by: b.top + b.height / 2 };`);
      await glisser(s, grip.x, grip.y, [
        { x: grip.x + 30, y: grip.y + 10 },
        { x: grip.bx - 200, y: grip.by },
        { x: grip.bx - 8, y: grip.by },
      ]);
      await attendreImage(s);
      const p = await panneaux(s);
      assert.ok(p.tree.x > p.list.x && p.tree.x > p.viz.x, JSON.stringify(p));
      const t = await s.executer(`
        const lay = JSON.parse(localStorage.getItem('ulma:settings')).lay;
        return { lay, lifted: document.querySelectorAll('.leve').length, voile: document.querySelectorAll('.lay-voile').length };`);
      assert.equal(t.lay.t, 'row');
      assert.equal(t.lay.c[t.lay.c.length - 1], 'tree');
      assert.deepEqual([t.lifted, t.voile], [0, 0]);
      // A click on the grip opens the panel menu; Escape closes it.
      await glisser(s, grip.bx - 100, grip.by, []);
    });
  });

  test('F enters stage mode, the visualisation covering the window; Escape leaves it', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`document.activeElement && document.activeElement.blur();`);
      await touches(s, 'f');
      await attendreImage(s);
      const e = await s.executer(`
        const r = document.querySelector('[data-p="viz"]').getBoundingClientRect();
        return { stage: document.documentElement.classList.contains('stage'), w: r.width, h: r.height, iw: innerWidth, ih: innerHeight,
          entete: getComputedStyle(document.querySelector('header.top')).visibility };`);
      assert.equal(e.stage, true);
      assert.equal(e.entete, 'hidden');
      assert.ok(Math.abs(e.w - e.iw) <= 1 && Math.abs(e.h - e.ih) <= 1, JSON.stringify(e));
      await touches(s, '\uE00C');
      assert.equal(await s.executer(`return document.documentElement.classList.contains('stage');`), false);
    });
  });

  test('a narrow window shows the fixed arrangement and refuses moves; widening restores the stored one', async () => {
    await surPageNeuve(async (s) => {
      await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
      const large = await s.executer(`return { w: outerWidth, h: outerHeight };`);
      await s.commande('POST', '/window/rect', { width: 700, height: 700 });
      const etroit = await s.attendre(`
        for (let k = 0; k < 100 && innerWidth > 720; k++) await new Promise((f) => setTimeout(f, 50));
        await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
        const r = (k) => document.querySelector('[data-p="' + k + '"]').getBoundingClientRect();
        return { iw: innerWidth, vizDessus: r('viz').bottom <= r('bar').top + 1, barDessus: r('bar').bottom <= r('tree').top + 1 };`);
      assert.ok(etroit.ok.iw <= 720, JSON.stringify(etroit));
      assert.deepEqual([etroit.ok.vizDessus, etroit.ok.barDessus], [true, true]);
      await s.executer(`document.querySelector('[data-grip="tree"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
      await s.executer(`[...document.querySelectorAll('#gripMenu .mitem')][3].click();`);
      assert.equal(await stat(s), 'Fenêtre trop étroite : agrandissez-la pour changer la disposition.');
      assert.equal(await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings')).lay ?? null;`), null);
      await s.commande('POST', '/window/rect', { width: large.w, height: large.h });
      const retour = await s.attendre(`
        for (let k = 0; k < 100 && innerWidth <= 720; k++) await new Promise((f) => setTimeout(f, 50));
        await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
        const r = (k) => document.querySelector('[data-p="' + k + '"]').getBoundingClientRect();
        return { cote: Math.abs(r('tree').top - r('list').top) < 1 && r('tree').right <= r('list').left };`);
      assert.equal(retour.ok.cote, true);
    });
  });
});

test('a small block dragged by its grip into another slot of the bar lands there and survives a restart', async () => {
  profilNeuf();
  await avec(async (s) => {
    const p = await s.executer(`
      const g = document.querySelector('[data-wgrip="vol"]').getBoundingClientRect();
      const t = document.querySelector('[data-b="trk"]').getBoundingClientRect();
      return { x: Math.round(g.left + g.width / 2), y: Math.round(g.top + g.height / 2), tx: Math.round(t.right + 10), ty: Math.round(t.top + t.height / 2) };`);
    await glisser(s, p.x, p.y, [
      { x: p.x - 20, y: p.y },
      { x: p.tx + 40, y: p.ty },
      { x: p.tx, y: p.ty },
    ]);
    const w = await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings')).wid;`);
    assert.deepEqual(w, { l: ['trk', 'vol'], c: ['ctl'], r: ['vsel'], head: [] });
  });
  await avec(async (s) => {
    const ordre = await s.executer(`return [...document.querySelector('.barre [data-slot="l"]').children].map((e) => e.dataset.b);`);
    assert.deepEqual(ordre, ['trk', 'vol']);
  });
});
