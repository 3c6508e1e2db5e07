// The playback engine driven from the real window through the page's bridge: a FLAC
// made by sox loads, plays (the heard position moves), pauses, seeks and stops; the
// following file is announced; a text file is refused.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { finirMoteurSeul, sessionMoteurSeul } from './outils.mjs';

const execFileP = promisify(execFile);

let s;
let dossier;
let flac;
let suite;
before(async () => {
  dossier = await mkdtemp(join(process.env.ULMA_ENV_ESSAI || tmpdir(), 'moteur-'));
  flac = join(dossier, 'sinus.flac');
  suite = join(dossier, 'suite.flac');
  // The first file is long enough that its decoder never reaches its end during these
  // checks: once it has, the announced file is switched to inside the output ring, and a
  // switch already made is never undone by a later announcement.
  for (const [f, secondes] of [
    [flac, '30'],
    [suite, '5'],
  ]) {
    await execFileP('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', f, 'synth', secondes, 'sine', '1000', 'vol', '0.5']);
  }
  await writeFile(join(dossier, 'notes.txt'), 'pas du son');
  s = await sessionMoteurSeul();
});
after(() => finirMoteurSeul(s, dossier));

/** The JSON reply as its text, so that key order is seen. */
function appelTexte(commande, args) {
  return s.attendre(
    `const r = await window.ulmaCoquille.noyau.invoquer(arguments[0], arguments[1]);
     return JSON.stringify(r);`,
    [commande, args],
  );
}

async function etat() {
  const r = await s.invoquer('moteur_etat', {});
  assert.ok(r.ok, JSON.stringify(r));
  return r.ok;
}

/** Polls the state (as the page does every 50 ms) until `condition` or `ms`. */
async function attendreEtat(condition, ms = 5000) {
  const fin = Date.now() + ms;
  let e = await etat();
  while (!condition(e) && Date.now() < fin) {
    await new Promise((r) => setTimeout(r, 50));
    e = await etat();
  }
  return e;
}

test('a FLAC loads with its InfoMorceau, keys in order', async () => {
  const r = await appelTexte('moteur_charger', { chemin: flac });
  assert.deepEqual(r, { ok: '{"duree":30,"freq":44100,"canaux":2}' });
  const e = await etat();
  assert.equal(e.chemin, flac);
  assert.equal(e.position, 0);
  assert.equal(e.duree, 30);
  assert.equal(e.lecture, false);
  assert.equal(e.erreur, null);
});

test('it plays: the heard position advances on the output', async () => {
  assert.deepEqual(await s.invoquer('moteur_lire', {}), { ok: null });
  const e = await attendreEtat((x) => x.position > 0.5);
  assert.ok(e.position > 0.5, `position ${e.position}`);
  assert.equal(e.lecture, true);
  assert.notEqual(e.sortie, null);
});

test('it pauses: the position stays where it stopped', async () => {
  assert.deepEqual(await s.invoquer('moteur_pause', {}), { ok: null });
  const a = await etat();
  assert.equal(a.lecture, false);
  await new Promise((r) => setTimeout(r, 400));
  const b = await etat();
  // What the server holds (one buffer, 0.2 s) plays out, then the fade-out; no further.
  assert.ok(b.position - a.position < 0.3, `${a.position} -> ${b.position}`);
});

test('it seeks to the frame asked for, and plays on from there', async () => {
  assert.deepEqual(await s.invoquer('moteur_aller', { secondes: 3.25 }), { ok: null });
  assert.equal((await etat()).position, 3.25);
  const debut = Date.now();
  assert.deepEqual(await s.invoquer('moteur_lire', {}), { ok: null });
  const e = await attendreEtat((x) => x.position > 3.5, 20000);
  // From 3.25 on: never further than the time played since (a loaded machine reads the
  // state late, so no fixed bound).
  const joue = (Date.now() - debut) / 1000;
  assert.ok(e.position > 3.5 && e.position <= 3.25 + joue + 0.2, `position ${e.position} after ${joue} s`);
  const r = await s.invoquer('moteur_aller', { secondes: Number.NaN });
  // NaN travels as null in JSON: the argument reader refuses it.
  assert.ok(r.erreur, JSON.stringify(r));
});

test('the following file is announced, blank paths dropped', async () => {
  assert.deepEqual(await s.invoquer('moteur_prochain', { chemins: ['', '   ', suite] }), { ok: null });
  assert.equal((await etat()).prochain, suite);
  assert.deepEqual(await s.invoquer('moteur_prochain', { chemins: [] }), { ok: null });
  assert.equal((await etat()).prochain, null);
});

test('it stops: back at 0, not playing', async () => {
  assert.deepEqual(await s.invoquer('moteur_arreter', {}), { ok: null });
  const e = await etat();
  assert.equal(e.position, 0);
  assert.equal(e.lecture, false);
  assert.equal(e.chemin, flac);
});

test('a text file is refused and unloads the track', async () => {
  assert.deepEqual(await s.invoquer('moteur_charger', { chemin: join(dossier, 'notes.txt') }), {
    erreur: "Ce fichier n'est pas un fichier audio.",
  });
  assert.equal((await etat()).chemin, null);
});
