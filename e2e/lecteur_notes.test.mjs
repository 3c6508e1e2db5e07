// The note reader in the real window: a rendered piece's notes reach the module layer within
// 3 s of the start of its playback; a second play of the same track takes them from the
// cache at once; a 40-minute file is read around the play position after a two-minute jump.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ecrireMorceau } from './musique.mjs';
import { attendreEtat, cliquerLigne, jusquaPage, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Notes');
let s;

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  ecrireMorceau(join(DOSSIER, 'morceau.wav'), { mesures: 16, graine: 5, accords: ['C', 'Am', 'Dm', 'G'] });
  ecrireMorceau(join(DOSSIER, 'autre.wav'), { mesures: 8, graine: 9 });
  // 40 minutes: a minute of a piece forty times, mono at 22,050 Hz.
  const minute = join(DOSSIER, 'minute.wav');
  ecrireMorceau(minute, { mesures: 30, graine: 11, bpm: 120 });
  execFileSync('sox', [minute, '-r', '22050', '-c', '1', join(DOSSIER, 'long.flac'), 'trim', '0', '60', 'repeat', '39']);
  rmSync(minute);
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 3);
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

/** Page code that reads the note reader's state (`e`) and the player (`a`). */
const ETAT = `const e = window.__ulmaNotes?.etat() ?? {}; const a = window.__ulmaLecteur.audio;`;

test('the notes of a rendered piece reach the module layer within 3 s of the start of its playback', async () => {
  const p = await s.executer(`return window.ulmaCoquille.application.processeurs;`);
  assert.equal(p, availableParallelism(), 'the bridge tells the processors the program may use');
  // Every decode at the analyses' rate, with the size of what it was given.
  await s.executer(`
    const P = OfflineAudioContext.prototype, d = P.decodeAudioData;
    window.__decodes22 = [];
    P.decodeAudioData = function (o, ...r) {
      if (this.sampleRate === 22050) window.__decodes22.push(o?.byteLength ?? 0);
      return d.call(this, o, ...r);
    };`);
  await cliquerLigne(s, 'morceau.wav');
  const r = await s.attendre(
    `
    const fin = Date.now() + 30000;
    const lire = () => window.__ulmaNotes?.etat() ?? {};
    const a = window.__ulmaLecteur.audio;
    let t0 = null, t1 = null;
    while (Date.now() < fin && (t0 === null || t1 === null)) {
      const e = lire();
      const t = performance.now();
      if (t0 === null && !a.paused && a.currentTime > 0) t0 = t;
      if (t1 === null && e.nom === 'morceau.wav' && e.module > 0) t1 = t;
      await new Promise((f) => setTimeout(f, 20));
    }
    return { t0, t1, e: lire() };`,
    [],
    40000,
  );
  assert.ok(r.ok && r.ok.t0 !== null && r.ok.t1 !== null, JSON.stringify(r));
  assert.ok(r.ok.t1 - r.ok.t0 <= 3000, `notes ${r.ok.t1 - r.ok.t0} ms after the sound started: ${JSON.stringify(r.ok)}`);
  assert.equal(r.ok.e.pool, Math.min(4, Math.max(1, p - 2)));
  // The whole track, read with the true reference, is cached; a chord piece has a range.
  const e = await jusquaPage(s, `${ETAT} if (e.fait === 1) return e;`, [], 60000);
  assert.ok(e.notes >= 16, JSON.stringify(e));
  assert.ok(e.plage && e.plage[0] >= 24 && e.plage[1] <= 99 && e.plage[0] < e.plage[1], JSON.stringify(e));
  assert.equal(e.cache, 1);
  // The note reader, the whole-track analysis and the drum hits read one start decode and one
  // whole decode of the track.
  const d = await jusquaPage(
    s,
    `const e = window.__ulmaPiste?.etat(); if (e?.nom === 'morceau.wav' && e.fin === 1) return { d: window.__decodes22, taille: arguments[0] };`,
    [statSync(join(DOSSIER, 'morceau.wav')).size],
    60000,
  );
  // Told apart by their sizes from a decode of the track opened with the folder.
  const autre = statSync(join(DOSSIER, 'autre.wav')).size;
  assert.equal(d.d.filter((n) => n === d.taille).length, 1, JSON.stringify(d));
  assert.equal(d.d.filter((n) => n < d.taille && n !== autre).length, 1, JSON.stringify(d));
});

test('a second play of the same track takes its notes from the cache at once', async () => {
  await cliquerLigne(s, 'autre.wav');
  await jusquaPage(s, `${ETAT} if (e.nom === 'autre.wav' && e.fait === 1) return e;`, [], 60000);
  await cliquerLigne(s, 'morceau.wav');
  const e = await jusquaPage(s, `${ETAT} if (e.nom === 'morceau.wav') return e;`, [], 10000);
  // The first state seen for the track is already the finished reading.
  assert.equal(e.fait, 1, JSON.stringify(e));
  assert.ok(e.module > 0 && e.couv > 30, JSON.stringify(e));
});

test('a 40-minute file is read around the play position after a two-minute jump', async () => {
  await cliquerLigne(s, 'long.flac');
  const etat = `const etat = () => ({ ...(window.__ulmaNotes?.etat() ?? {}), t: window.__ulmaLecteur.audio.currentTime });`;
  const e = await attendreEtat(s, etat, `e.nom === 'long.flac' && e.long && e.couv > 10 && e.module > 0`, 40000);
  // Read from the start, or (when a loaded machine read slower than it played) from a
  // little before the play position.
  assert.ok(e.deb === 0 || (e.deb <= e.t && e.t < e.couv), JSON.stringify(e));
  const cible = await s.executer(`const a = window.__ulmaLecteur.audio; a.currentTime = a.currentTime + 120; return a.currentTime;`);
  assert.ok(cible >= 120, `the jump: ${cible}`);
  const f = await attendreEtat(s, etat, `e.nom === 'long.flac' && e.deb <= e.t && e.t < e.couv && e.couv > ${cible} + 5 && e.module > 0`, 40000);
  assert.ok(f.deb > 0 && f.fait < 1, JSON.stringify(f));
});
