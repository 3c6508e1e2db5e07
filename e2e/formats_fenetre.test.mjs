// The formats the program renders or hands to the system decoder, played by the engine in
// the real window: WMA, AC-3, E-AC-3 and the sound of an MP4 video (made by ffmpeg), a
// MIDI file through the built-in SoundFont and a tracker module (written here) load at
// their own rate, play (the heard position moves) and stop; an AC-3 stream whose layout
// turns from 2.0 to 5.1 midway stops with the system decoder's text; the settings' MIDI
// section shows the SoundFont in force.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { finirMoteurSeul, sessionMoteurSeul } from './outils.mjs';

const execFileP = promisify(execFile);

let s;
let dossier;
const fichiers = {};

/** A type 0 MIDI file of `secondes` at 120 BPM, one note a beat. */
function midi(secondes) {
  const ev = [0x00, 0xc0, 0x00];
  const vlq = (v) => {
    const t = [v & 0x7f];
    while ((v >>= 7)) t.unshift(0x80 | (v & 0x7f));
    return t;
  };
  for (let b = 0; b < secondes * 2; b++) ev.push(...vlq(b === 0 ? 0 : 240), 0x90, 60, 100, ...vlq(240), 0x80, 60, 0);
  ev.push(0x00, 0xff, 0x2f, 0x00);
  const n = ev.length;
  return Buffer.from([
    ...Buffer.from('MThd'),
    0,
    0,
    0,
    6,
    0,
    0,
    0,
    1,
    0x01,
    0xe0,
    ...Buffer.from('MTrk'),
    (n >>> 24) & 255,
    (n >>> 16) & 255,
    (n >>> 8) & 255,
    n & 255,
    ...ev,
  ]);
}

/** A 4-channel ProTracker module: one note on channel 1, 64 rows (7.68 s). */
function module() {
  const b = Buffer.alloc(1084 + 1024 + 1024);
  b.write('fenetre', 0);
  b.write('carre', 20);
  b.writeUInt16BE(512, 42);
  b[45] = 64;
  b.writeUInt16BE(512, 48);
  for (let s = 1; s < 31; s++) b.writeUInt16BE(1, 20 + s * 30 + 28);
  b[950] = 1;
  b[951] = 127;
  b.write('M.K.', 1080);
  b.writeUInt32BE(0x01ac1000, 1084);
  for (let i = 0; i < 1024; i++) b[1084 + 1024 + i] = (i >> 4) & 1 ? 64 : 192;
  return b;
}

before(async () => {
  dossier = await mkdtemp(join(process.env.ULMA_ENV_ESSAI || tmpdir(), 'formats-'));
  const son = ['-nostdin', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=4'];
  const faire = async (nom, args) => {
    fichiers[nom] = join(dossier, nom);
    await execFileP('ffmpeg', [...son, ...args, fichiers[nom]]);
  };
  await faire('son.wma', ['-ac', '2', '-ar', '44100', '-c:a', 'wmav2']);
  await faire('son.ac3', ['-af', 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0', '-c:a', 'ac3']);
  await faire('son.ec3', ['-ac', '2', '-c:a', 'eac3', '-f', 'eac3']);
  fichiers['video.mp4'] = join(dossier, 'video.mp4');
  await execFileP('ffmpeg', [
    ...son,
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=64x48:rate=10:duration=4',
    '-map',
    '1:v',
    '-map',
    '0:a',
    '-ac',
    '2',
    '-c:v',
    'mpeg4',
    '-c:a',
    'aac',
    '-shortest',
    fichiers['video.mp4'],
  ]);
  await faire('partie_20.ac3', ['-ac', '2', '-c:a', 'ac3']);
  await faire('partie_51.ac3', ['-af', 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0', '-c:a', 'ac3']);
  fichiers['change.ac3'] = join(dossier, 'change.ac3');
  await writeFile(fichiers['change.ac3'], Buffer.concat([await readFile(fichiers['partie_20.ac3']), await readFile(fichiers['partie_51.ac3'])]));
  fichiers['air.mid'] = join(dossier, 'air.mid');
  await writeFile(fichiers['air.mid'], midi(4));
  fichiers['carre.mod'] = join(dossier, 'carre.mod');
  await writeFile(fichiers['carre.mod'], module());
  s = await sessionMoteurSeul();
});
after(() => finirMoteurSeul(s, dossier));

async function attendreEtat(condition, ms = 15000) {
  const fin = Date.now() + ms;
  let e = (await s.invoquer('moteur_etat', {})).ok;
  while (!condition(e) && Date.now() < fin) {
    await new Promise((r) => setTimeout(r, 50));
    e = (await s.invoquer('moteur_etat', {})).ok;
  }
  return e;
}

for (const [nom, freq, canaux, duree] of [
  ['son.wma', 44100, 2, 4],
  ['son.ac3', 48000, 6, 4],
  ['son.ec3', 48000, 2, 4],
  ['video.mp4', 48000, 2, 4],
  ['air.mid', 44100, 2, 5.25],
  ['carre.mod', 48000, 2, 7.68],
]) {
  test(`${nom} loads at ${freq} Hz with ${canaux} channels, plays and stops`, async () => {
    const r = await s.invoquer('moteur_charger', { chemin: fichiers[nom] });
    assert.ok(r.ok, JSON.stringify(r));
    assert.equal(r.ok.freq, freq);
    assert.equal(r.ok.canaux, canaux);
    assert.ok(Math.abs(r.ok.duree - duree) < 0.2, `duration ${r.ok.duree}`);
    assert.deepEqual(await s.invoquer('moteur_lire', {}), { ok: null });
    const e = await attendreEtat((x) => x.position > 0.5);
    assert.ok(e.position > 0.5, `position ${e.position}`);
    assert.equal(e.erreur, null);
    assert.deepEqual(await s.invoquer('moteur_arreter', {}), { ok: null });
  });
}

test('an AC-3 stream that turns from 2.0 to 5.1 midway stops with the format-change text', async () => {
  const r = await s.invoquer('moteur_charger', { chemin: fichiers['change.ac3'] });
  assert.ok(r.ok, JSON.stringify(r));
  assert.equal(r.ok.canaux, 2);
  assert.deepEqual(await s.invoquer('moteur_lire', {}), { ok: null });
  const e = await attendreEtat((x) => x.erreur !== null, 30000);
  assert.equal(e.erreur, 'Décodeur du système : le format change en cours de fichier');
  const fin = await attendreEtat((x) => !x.lecture);
  assert.equal(fin.lecture, false);
  assert.ok(fin.position < 4.5, `position ${fin.position}`);
  await s.invoquer('moteur_arreter', {});
});

test('the settings show the built-in SoundFont', async () => {
  const etat = await s.invoquer('midi_soundfont_etat', {});
  assert.equal(etat.ok.source, 'integree');
  assert.equal(etat.ok.nom, 'FluidR3 Mono GM');
  assert.ok(etat.ok.presets > 100);
  const texte = await s.attendre(
    `const fin = Date.now() + 10000;
     while (Date.now() < fin) {
       const t = document.querySelector('#lhSf .lh-sf')?.textContent ?? '';
       if (t.includes('FluidR3')) return t;
       await new Promise((r) => setTimeout(r, 50));
     }
     return document.querySelector('#lhSf')?.textContent ?? null;`,
  );
  assert.ok(texte.ok, JSON.stringify(texte));
  assert.match(texte.ok, /FluidR3 Mono GM/);
  assert.match(texte.ok, new RegExp(String(etat.ok.presets)));
});
