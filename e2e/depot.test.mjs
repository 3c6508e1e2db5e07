// Files and a folder dragged from another program onto the real window (a small GTK drag
// source of the tests, the pointer moved with xdotool under Xvfb): the drop opens them.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { sessionProfilPropre } from './outils.mjs';
import { attendre, enregistrer, terminer } from './processus.mjs';
import { variable } from './webdriver.mjs';

const SOURCE = join(dirname(variable('ULMA_BINAIRE')), 'ulma-source-glisser');
const DOSSIER = join(variable('ULMA_ENV_ESSAI'), 'deposes');
const AUTRE = join(DOSSIER, 'autre dossier');

let s;

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(AUTRE, { recursive: true });
  for (const f of [join(DOSSIER, 'x.wav'), join(DOSSIER, 'y.wav'), join(AUTRE, 'z.wav')]) {
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', f, 'synth', '3', 'sine', '330', 'vol', '0.2']);
  }
  // Not a readable bank: the page keeps the choice and shows the back end's refusal.
  writeFileSync(join(DOSSIER, 'Banque.SF2'), 'RIFF pas une banque');
  // A profile of its own: the SoundFont dropped here stays the setting in force.
  s = await sessionProfilPropre('depot');
  await s.attendreDemarrage();
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

/** Drags `chemins` from the test's source window (top left) to the middle of the program's window. */
async function glisser(chemins) {
  const p = spawn(SOURCE, chemins, { stdio: ['ignore', 'pipe', 'inherit'] });
  const oublier = enregistrer({ finir: () => terminer(p.pid), pids: () => [p.pid] });
  try {
    let sortie = '';
    p.stdout.on('data', (d) => (sortie += d));
    for (let k = 0; k < 200 && !sortie.includes('pret'); k++) await attendre(50);
    assert.ok(sortie.includes('pret'), 'the drag source did not show');
    const r = await s.rectangle();
    const x = Math.round(r.x + r.width / 2);
    const y = Math.round(r.y + r.height / 2);
    const xdo = (...a) => execFileSync('xdotool', a.map(String));
    xdo('mousemove', 60, 60);
    xdo('mousedown', 1);
    // Past GTK's drag threshold, then over the program in steps, as a hand does.
    for (let k = 1; k <= 10; k++) {
      xdo('mousemove', 60 + ((x - 60) * k) / 10, 60 + ((y - 60) * k) / 10);
      await attendre(30);
    }
    for (let k = 0; k < 50 && !(await s.executer('return !document.getElementById("drop").hidden;')); k++) await attendre(50);
    const voile = await s.executer('return !document.getElementById("drop").hidden;');
    xdo('mouseup', 1);
    for (let k = 0; k < 200 && !sortie.includes('fini'); k++) await attendre(50);
    return voile;
  } finally {
    await terminer(p.pid);
    oublier();
  }
}

const ouvert = (nom) =>
  s.attendre(
    `for (let k = 0; k < 300; k++) {
       const c = document.querySelector('#tree [aria-current="true"]');
       const choisis = [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.textContent);
       if (c && c.title === arguments[0] && (arguments[1] === null || choisis.some((t) => t.includes(arguments[1])))) return true;
       await new Promise((f) => setTimeout(f, 50));
     }
     return document.querySelector('#tree [aria-current="true"]')?.title ?? null;`,
    [nom.dossier, nom.fichier ?? null],
  );

test('a dropped folder opens, dropped files open in their folder', async () => {
  const voile = await glisser([AUTRE]);
  assert.equal(voile, true, 'the drop zone was not shown while the drag was over the window');
  assert.deepEqual(await ouvert({ dossier: AUTRE }), { ok: true });
  assert.equal(await s.executer('return document.getElementById("drop").hidden;'), true);

  await glisser([join(DOSSIER, 'y.wav'), join(DOSSIER, 'x.wav')]);
  assert.deepEqual(await ouvert({ dossier: DOSSIER, fichier: 'y.wav' }), { ok: true });
});

test('a dropped SoundFont becomes the bank of MIDI files; what was dropped with it opens', async () => {
  const sf = join(DOSSIER, 'Banque.SF2');
  const reglage = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}').lhSf ?? null;`);
  await glisser([sf, join(AUTRE, 'z.wav')]);
  assert.deepEqual(await ouvert({ dossier: AUTRE, fichier: 'z.wav' }), { ok: true });
  assert.equal(await reglage(), sf);

  await s.executer(`const c = JSON.parse(localStorage.getItem('ulma:settings')); c.lhSf = ''; localStorage.setItem('ulma:settings', JSON.stringify(c));`);
  // Alone, it opens nothing: the folder shown stays, the drop zone is gone.
  await glisser([sf]);
  assert.deepEqual(
    await s.attendre(
      `for (let k = 0; k < 200 && (JSON.parse(localStorage.getItem('ulma:settings') || '{}').lhSf ?? '') === ''; k++) await new Promise((f) => setTimeout(f, 25)); return true;`,
    ),
    { ok: true },
  );
  assert.equal(await reglage(), sf);
  assert.equal(await s.executer('return document.querySelector(\'#tree [aria-current="true"]\')?.title;'), AUTRE);
  assert.equal(await s.executer('return document.getElementById("drop").hidden;'), true);
});
