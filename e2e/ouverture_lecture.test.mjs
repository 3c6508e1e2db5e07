// Files opened from the desktop play: a file named at launch opens its folder, is selected
// and plays; a later launch's file, handed to the running window, does the same there.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { dossierDeSinus } from './outils.mjs';
import { lancer } from './processus.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('ULMA_ENV_ESSAI'), 'ouvrir-et-jouer');
const AUTRE = join(variable('ULMA_ENV_ESSAI'), 'ouvrir-ailleurs');

let s;

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
  rmSync(AUTRE, { recursive: true, force: true });
});

/** The engine's file and whether it plays; the selected rows and the folder shown. */
async function etat() {
  const e = await s.invoquer('moteur_etat', {});
  const page = await s.executer(
    `return { choisies: [...document.querySelectorAll('#rows tr[aria-selected="true"] td:first-child')].map((td) => td.textContent),
              dossier: document.querySelector('#tree [aria-current="true"]')?.title ?? null };`,
  );
  return { chemin: e.ok.chemin, lecture: e.ok.lecture, position: e.ok.position, ...page };
}

async function attendreEtat(condition, quoi, ms = 30000) {
  const fin = Date.now() + ms;
  let e = await etat();
  while (!condition(e) && Date.now() < fin) {
    await new Promise((f) => setTimeout(f, 100));
    e = await etat();
  }
  assert.ok(condition(e), `${quoi}: ${JSON.stringify(e)}`);
  return e;
}

/** A later launch of the program with `args`: it hands them over and ends. */
function relancer(args) {
  return new Promise((fini, echec) => {
    const p = lancer(variable('ULMA_BINAIRE'), args, { stdio: 'ignore' });
    const delai = setTimeout(() => {
      p.kill('SIGKILL');
      echec(new Error(`the launch of ${args} did not end`));
    }, 20000);
    p.once('exit', (code) => {
      clearTimeout(delai);
      fini(code);
    });
  });
}

test('a file named at launch plays; a later launch’s file plays in the running window', async () => {
  dossierDeSinus(DOSSIER, [
    ['a.flac', 60],
    ['b.flac', 60],
    ['c.flac', 60],
  ]);
  dossierDeSinus(AUTRE, [['x.flac', 60]]);
  s = await Session.ouvrir({ args: [join(DOSSIER, 'b.flac')] });
  await s.attendreDemarrage();
  let e = await attendreEtat((x) => x.chemin === join(DOSSIER, 'b.flac') && x.lecture && x.position > 0.2, 'the launch file plays');
  assert.deepEqual({ dossier: e.dossier, choisies: e.choisies }, { dossier: DOSSIER, choisies: ['b.flac'] });

  // Two files of another folder from a later launch: the first plays, both are selected.
  assert.equal(await relancer([join(AUTRE, 'x.flac')]), 0);
  e = await attendreEtat((x) => x.chemin === join(AUTRE, 'x.flac') && x.lecture && x.position > 0.2, 'the later launch’s file plays');
  assert.deepEqual({ dossier: e.dossier, choisies: e.choisies }, { dossier: AUTRE, choisies: ['x.flac'] });
  assert.equal(await relancer([join(DOSSIER, 'c.flac'), join(DOSSIER, 'a.flac')]), 0);
  e = await attendreEtat((x) => x.chemin === join(DOSSIER, 'c.flac') && x.lecture && x.choisies.length === 2, 'the first of two files plays');
  assert.deepEqual(e.choisies, ['a.flac', 'c.flac']);
});
