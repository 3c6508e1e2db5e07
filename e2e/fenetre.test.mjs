// The program's window: its title and its size, seen by the page, by WebDriver and by
// the X server (there is no window manager under Xvfb: the inner size is the window's).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { fenetresX } from './outils.mjs';
import { ADRESSE_PAGE, Session } from './webdriver.mjs';

let s;
before(async () => {
  s = await Session.ouvrir();
});
after(async () => {
  await s?.fermer();
});

test('the view shows the program\'s own page, "Lecteur Ulma"', async () => {
  assert.equal(await s.adresse(), ADRESSE_PAGE);
  // The document's title; the window's own title is the configuration's ("Ulma").
  assert.equal(await s.titre(), 'Lecteur Ulma');
});

test('the window is 1200×800', async () => {
  const r = await s.rectangle();
  assert.equal(r.width, 1200);
  assert.equal(r.height, 800);
  const interieur = await s.executer('return [window.innerWidth, window.innerHeight];');
  assert.deepEqual(interieur, [1200, 800]);
});

test('the X server shows one window named "Ulma" of 1200×800', async () => {
  const fenetres = (await fenetresX()).filter((f) => f.nom === 'Ulma' && f.visible);
  assert.equal(fenetres.length, 1, JSON.stringify(await fenetresX()));
  assert.equal(fenetres[0].largeur, 1200);
  assert.equal(fenetres[0].hauteur, 800);
});
