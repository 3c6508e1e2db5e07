// The player on the desktop outside its window, in one session of the real program: the
// media controls on the session bus (gdbus, playerctl) play, skip and set the volume.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { attendre } from './processus.mjs';
import { Session, variable } from './webdriver.mjs';

const executer = promisify(execFile);
const DOSSIER = join(variable('ULMA_ENV_ESSAI'), 'musique-bureau');
const FICHIERS = ['a.wav', 'b.wav', 'c.wav'];

let s;

/** The program's bus name of the media controls. */
async function nomMpris() {
  const { stdout } = await executer('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames',
  ]);
  return /'(org\.mpris\.MediaPlayer2\.ulma[^']*)'/.exec(stdout)?.[1];
}

async function playerctl(...args) {
  try {
    const { stdout } = await executer('playerctl', ['-p', 'ulma', ...args], { timeout: 10000 });
    return stdout.trim();
  } catch (e) {
    return `<${e.stderr?.trim() || e.message}>`;
  }
}

/** Waits until `lire()` gives `voulu`; the last value read. */
async function attendreValeur(lire, voulu, ms = 20000) {
  const fin = Date.now() + ms;
  let v = await lire();
  while (v !== voulu && Date.now() < fin) {
    await attendre(100);
    v = await lire();
  }
  return v;
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  for (const nom of FICHIERS) {
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(DOSSIER, nom), 'synth', '20', 'sine', '440', 'vol', '0.2']);
  }
  s = await Session.ouvrir({ args: [join(DOSSIER, 'a.wav')] });
  await s.attendreDemarrage();
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

test('the media controls on the session bus play, skip and set the volume', async () => {
  let nom = await nomMpris();
  for (const fin = Date.now() + 20000; nom === undefined && Date.now() < fin; nom = await nomMpris()) await attendre(100);
  assert.match(nom ?? '', /^org\.mpris\.MediaPlayer2\.ulma/);
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'a'), 'a');
  await playerctl('play');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), false);

  await executer('gdbus', ['call', '--session', '--dest', nom, '--object-path', '/org/mpris/MediaPlayer2',
    '--method', 'org.mpris.MediaPlayer2.Player.Next']);
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'b'), 'b');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), false);

  await playerctl('pause');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Paused'), 'Paused');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), true);
  await playerctl('play-pause');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  await playerctl('previous');
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'a'), 'a');

  await playerctl('volume', '0.4');
  assert.equal(await attendreValeur(() => playerctl('volume'), '0.400000'), '0.400000');
});
