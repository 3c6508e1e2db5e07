// The Atelier's layer list and preview in the real window: a paste with the background
// selected puts the copy in front, with a layer selected just in front of it; a row
// dragged by 3 px is selected without reordering; in the drawing mode a single click
// makes a dot and a very long stroke stops at 4,000 points; Ctrl + Z in the name field
// is the text box's. The tab with its layer panel is captured into /tmp/ulma-atelier/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-atelier';
const NOIR = { mode: 'solid', c1: '#000000', c2: '#000000' };
const CREATION = {
  id: 'e2ecalques',
  name: 'Calques',
  bg: NOIR,
  fx: {},
  layers: [
    { id: 'l1', type: 'bars' },
    { id: 'l2', type: 'ring' },
    { id: 'l3', type: 'pulse' },
  ],
};

let s;
const avant = { reglages: null, creations: null };

describe('the Atelier layer list and preview', () => {
  before(async () => {
    mkdirSync(CAPTURES, { recursive: true });
    s = await Session.ouvrir({});
    await s.attendreDemarrage();
    Object.assign(avant, await s.executer(`return { reglages: localStorage.getItem('ulma:settings'), creations: localStorage.getItem('ulma:creations') };`));
    await s.recharger(
      `localStorage.setItem('ulma:creations', JSON.stringify([${JSON.stringify(CREATION)}]));
       const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       r.lang = 'fr';
       localStorage.setItem('ulma:settings', JSON.stringify(r));`,
    );
    await s.attendreDemarrage();
    await page(`document.getElementById('tabMake').click();
      for (let k = 0; k < 200 && !document.querySelector('#layList .cl-ligne'); k++) await new Promise((f) => setTimeout(f, 25));
      return !!document.querySelector('#layList .cl-ligne');`);
  });

  after(async () => {
    if (s) {
      const remettre = (cle, v) => (v === null ? `localStorage.removeItem('${cle}');` : `localStorage.setItem('${cle}', ${JSON.stringify(v)});`);
      await s.recharger(`${remettre('ulma:settings', avant.reglages)} ${remettre('ulma:creations', avant.creations)}`).catch(() => {});
      await s.fermer();
    }
  });

  async function page(corps, args = [], ms) {
    const r = await s.attendre(corps, args, ms);
    assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
    return r.ok;
  }

  const etat = () => page(`return window.__ulmaAtelier.etat();`);

  /** Mouse actions at viewport points: [x, y, 'down' | 'up' | undefined]. */
  function souris(points) {
    const actions = [];
    for (const [x, y, b] of points) {
      actions.push({ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 });
      if (b === 'down') actions.push({ type: 'pointerDown', button: 0 });
      if (b === 'up') actions.push({ type: 'pointerUp', button: 0 });
    }
    return s.commande('POST', '/actions', { actions: [{ type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions }] });
  }

  test('a paste goes in front of every layer with the background selected, else just in front of the selected one', async () => {
    const r = await page(`
      const touche = (key, o = {}) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ctrlKey: true, ...o }));
      const ligne = (id) => document.querySelector('#layList .cl-ligne[data-id="' + id + '"]');
      const types = () => window.__ulmaAtelier.etat().creation.layers.map((l) => l.type);
      document.activeElement?.blur?.();
      ligne('l3').click();
      touche('c');
      ligne('bg').click();
      touche('v');
      const devant = { types: types(), sel: window.__ulmaAtelier.etat().sel };
      ligne('l2').click();
      touche('v');
      const dedans = { types: types(), sel: window.__ulmaAtelier.etat().sel };
      const ids = window.__ulmaAtelier.etat().creation.layers.map((l) => l.id);
      return { devant, dedans, ids };`);
    assert.deepEqual(r.devant.types, ['pulse', 'bars', 'ring', 'pulse'], 'the copy is at the front');
    assert.equal(r.devant.sel, r.ids[0], 'the pasted layer is selected');
    assert.deepEqual(r.dedans.types, ['pulse', 'bars', 'pulse', 'ring', 'pulse'], 'the copy is just in front of the ring');
    assert.equal(new Set(r.ids).size, 5, 'every copy has its own id');
  });

  test('a row dragged by 3 px is selected and the order stays', async () => {
    const avantOrdre = (await etat()).creation.layers.map((l) => l.id);
    const b = await page(
      `const r = document.querySelector('#layList .cl-ligne[data-id="l1"] .cl-nom').getBoundingClientRect(); return { x: r.left + 10, y: r.top + r.height / 2 };`,
    );
    await souris([
      [b.x, b.y, 'down'],
      [b.x, b.y + 3],
      [b.x, b.y + 3, 'up'],
    ]);
    const e = await page(`await new Promise((f) => setTimeout(f, 50)); return window.__ulmaAtelier.etat();`);
    assert.equal(e.sel, 'l1');
    assert.deepEqual(
      e.creation.layers.map((l) => l.id),
      avantOrdre,
    );

    // A real drag below the last row puts the layer last.
    const bas = await page(
      `const r = [...document.querySelectorAll('#layList .cl-ligne[data-id]:not(.cl-fond)')].pop().getBoundingClientRect(); return r.bottom - 2;`,
    );
    await souris([
      [b.x, b.y, 'down'],
      [b.x, b.y + 10],
      [b.x, bas],
      [b.x, bas, 'up'],
    ]);
    assert.deepEqual(
      (await etat()).creation.layers.map((l) => l.id),
      [...avantOrdre.filter((x) => x !== 'l1'), 'l1'],
      'dragged to the end',
    );
  });

  test('drawing: a single click is a dot, a very long stroke stops at 4,000 points, Ctrl + Z takes the last stroke away', async () => {
    const ouvert = await page(`
      document.querySelector('.cl-ajouter').click();
      const b = document.querySelector('#gripMenu .cl-type[data-type="draw"]');
      if (!b) return 'no draw entry';
      const colonnes = getComputedStyle(document.getElementById('gripMenu')).gridTemplateColumns.split(' ').length;
      b.click();
      const e = window.__ulmaAtelier.etat();
      return { dessin: e.dessin, sel: e.sel, badge: !document.getElementById('crDrawBadge').hidden, colonnes, large: innerWidth >= 1000 };`);
    assert.equal(typeof ouvert, 'object', String(ouvert));
    assert.equal(ouvert.dessin, ouvert.sel, 'the new drawing layer is drawn on');
    assert.ok(ouvert.badge, 'the drawing badge shows');
    assert.equal(ouvert.colonnes, ouvert.large ? 3 : 2);
    const cv = await page(`const r = document.getElementById('crPrev').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    await souris([
      [cv.x, cv.y, 'down'],
      [cv.x, cv.y, 'up'],
    ]);
    const r = await page(`
      await new Promise((f) => setTimeout(f, 50));
      const cv = document.getElementById('crPrev');
      const traits = () => window.__ulmaAtelier.etat().creation.layers.find((l) => l.id === window.__ulmaAtelier.etat().dessin).strokes;
      const clic = traits().map((t) => t.length);
      const r = cv.getBoundingClientRect();
      const ev = (type, x, y) => cv.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 7, pointerType: 'pen', button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y }));
      ev('pointerdown', r.left + 2, r.top + 2);
      // A pen of its own id (the mouse's state stays untouched); a zigzag of 5,000 points, each at least 3 canvas pixels from the last.
      const pas = 3 * r.width / cv.width;
      for (let i = 1; i <= 5000; i++) ev('pointermove', r.left + 2 + (i % 2) * pas * 2, r.top + 2);
      ev('pointerup', r.left + 2, r.top + 2);
      const long = traits().map((t) => t.length);
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));
      const apresZ = traits().map((t) => t.length);
      return { clic, long, apresZ, point: traits()[0] };`);
    assert.deepEqual(r.clic, [4], 'one stroke of two points');
    assert.ok(Math.abs(r.point[2] - r.point[0] - 0.001) < 1e-9 && r.point[3] === r.point[1], `not a dot: ${JSON.stringify(r.point)}`);
    assert.deepEqual(r.long, [4, 8000]);
    assert.deepEqual(r.apresZ, [4], 'Ctrl + Z removes the last stroke');
  });

  test('Ctrl + Z in the name field is left to the text box; the right button cancels a reorder; the tab is captured', async () => {
    const avantZ = await etat();
    const champ = await s.commande('POST', '/element', { using: 'css selector', value: '#crName' });
    const id = Object.values(champ)[0];
    await s.commande('POST', `/element/${id}/click`, {});
    await s.commande('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'clavier',
          actions: [
            { type: 'keyDown', value: 'x' },
            { type: 'keyUp', value: 'x' },
            { type: 'keyDown', value: '\uE009' },
            { type: 'keyDown', value: 'z' },
            { type: 'keyUp', value: 'z' },
            { type: 'keyUp', value: '\uE009' },
          ],
        },
      ],
    });
    const apres = await page(`return { e: window.__ulmaAtelier.etat(), focus: document.activeElement?.id };`);
    assert.equal(apres.focus, 'crName');
    assert.deepEqual(
      apres.e.creation.layers.map((l) => [l.id, (l.strokes ?? []).length]),
      avantZ.creation.layers.map((l) => [l.id, (l.strokes ?? []).length]),
      'the creation was not undone',
    );
    // The right button pressed during a reorder cancels it and opens no menu (last: the window's
    // simulated mouse keeps the chord's state afterwards).
    const ordre = apres.e.creation.layers.map((l) => l.id);
    const b = await page(
      `const r = [...document.querySelectorAll('#layList .cl-ligne[data-id]:not(.cl-fond) .cl-nom')].pop().getBoundingClientRect(); return { x: r.left + 10, y: r.top + r.height / 2 };`,
    );
    await s.commande('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'souris',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x: Math.round(b.x), y: Math.round(b.y), origin: 'viewport', duration: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', x: Math.round(b.x), y: Math.round(b.y - 60), origin: 'viewport', duration: 0 },
            { type: 'pointerDown', button: 2 },
            { type: 'pointerUp', button: 2 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await s.commande('DELETE', '/actions');
    const annule = await page(
      `await new Promise((f) => setTimeout(f, 100)); return { ids: window.__ulmaAtelier.etat().creation.layers.map((l) => l.id), menu: !!document.getElementById('gripMenu'), glisse: document.documentElement.classList.contains('cl-glisse') };`,
    );
    assert.deepEqual(annule, { ids: ordre, menu: false, glisse: false }, 'the right button cancels the reorder');
    await page(
      `document.getElementById('crName').blur(); document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;`,
    );
    const png = await s.commande('GET', '/screenshot');
    writeFileSync(join(CAPTURES, 'atelier-calques.png'), Buffer.from(png, 'base64'));
  });
});
