// The program's window: its title and its size, seen by the page, by WebDriver and by
// the X server (there is no window manager under Xvfb: the inner size is the window's).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { fenetresX, sessionProfilPropre } from './outils.mjs';
import { ADRESSE_PAGE } from './webdriver.mjs';

let s;
before(async () => {
  // A profile of its own: the shared one may hold a resumed track, whose name would be
  // in the window's title, and a saved window size.
  s = await sessionProfilPropre('fenetre');
});
after(async () => {
  await s?.fermer();
});

test('the view shows the program\'s own page, "Lecteur Ulma"', async () => {
  assert.equal(await s.adresse(), ADRESSE_PAGE);
  // The document's title; the window's own title is the configuration's ("Ulma").
  assert.equal(await s.titre(), 'Lecteur Ulma');
});

// The window is created at the configured 1200×800, centred; the page then sends its
// saved size to fenetre_taille. With a saved 1200×800 it stays 1200×800, centred on the
// 1920×1080 screen; with none it takes the default share of the work area.
async function rectangleStable(attendu) {
  let r;
  // Up to 20 s: on a loaded machine the page's start-up can take several seconds.
  for (let i = 0; i < 200; i += 1) {
    r = await s.rectangle();
    if (r.width === attendu[0] && r.height === attendu[1]) return r;
    await new Promise((fin) => setTimeout(fin, 100));
  }
  return r;
}

test('with no saved size the page asks for the default share of the work area', async () => {
  // The page asks for its size during its start-up, which a loaded machine makes long.
  await s.attendreDemarrage();
  const r = await rectangleStable([1574, 929]);
  assert.equal(r.width, 1574);
  assert.equal(r.height, 929);
});

test('a saved size of 1200×800 gives a window of 1200×800, centred', async () => {
  await s.recharger(`localStorage.setItem('ulma:fenetre', JSON.stringify({ w: 1200, h: 800 }));`);
  const r = await rectangleStable([1200, 800]);
  assert.equal(r.width, 1200);
  assert.equal(r.height, 800);
  const interieur = await s.executer('return [window.innerWidth, window.innerHeight];');
  assert.deepEqual(interieur, [1200, 800]);
});

test('the X server shows one window named "Ulma" of 1200×800 in the middle of the screen', async () => {
  const fenetres = (await fenetresX()).filter((f) => f.nom === 'Ulma' && f.visible);
  assert.equal(fenetres.length, 1, JSON.stringify(await fenetresX()));
  assert.equal(fenetres[0].largeur, 1200);
  assert.equal(fenetres[0].hauteur, 800);
  if ('x' in fenetres[0]) {
    assert.equal(fenetres[0].x, 360);
    assert.equal(fenetres[0].y, 140);
  }
});
