// The whole-track analysis in the real window: the BPM in the track information line for
// generated pieces (detected, or written in the file's tags), and none for a short file.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ecrireMorceau } from './musique.mjs';
import { cliquerLigne, jusquaPage, ouvrirDossier, sessionEnFrancais } from './outils.mjs';
import { variable } from './webdriver.mjs';

const HOME = variable('HOME');
const DOSSIER = join(HOME, 'Music', 'Tempo');

/** Plays the row `nom` and waits for the analysis of that track to be final; returns the line's BPM part and its tooltip. */
async function bpmDe(s, nom) {
  await cliquerLigne(s, nom);
  return jusquaPage(
    s,
    `const e = window.__ulmaPiste?.etat();
     if (!e || e.nom !== arguments[0] || e.fin !== 1) return undefined;
     // The line is checked every 0.7 s: read it once a check has passed since the result.
     window.__finVu ??= {};
     window.__finVu[arguments[0]] ??= performance.now();
     if (performance.now() - window.__finVu[arguments[0]] < 1500) return undefined;
     const b = document.querySelector('#trkInfo > .trk-bpm');
     return { bpm: b ? b.textContent : null, titre: b ? b.title : null, bpmA: e.bpmA, bpmC: e.bpmC, dur: e.dur, info: document.getElementById('trkInfo').textContent };`,
    [nom],
    60000,
  );
}

describe('the BPM of the whole-track analysis', () => {
  let s = null;
  before(async () => {
    rmSync(DOSSIER, { recursive: true, force: true });
    mkdirSync(DOSSIER, { recursive: true });
    ecrireMorceau(join(DOSSIER, 'a_120.wav'), { bpm: 120, mesures: 12 });
    // 7 s: 12 beats of 6.5 / 12 s and the piece's half-second tail.
    ecrireMorceau(join(DOSSIER, 'c_court.wav'), { bpm: 720 / 6.5, mesures: 3 });
    // A piece at another tempo whose tags say 92.5.
    ecrireMorceau(join(DOSSIER, 'tmp.wav'), { bpm: 100, mesures: 6, graine: 3 });
    execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-i', join(DOSSIER, 'tmp.wav'), '-metadata', 'BPM=92.5', join(DOSSIER, 'b_tag.flac')]);
    rmSync(join(DOSSIER, 'tmp.wav'));
    s = await sessionEnFrancais();
    await ouvrirDossier(s, DOSSIER, join(HOME, 'Music'), 3);
  });
  after(async () => {
    await s?.fermer();
    rmSync(DOSSIER, { recursive: true, force: true });
  });

  test('shows the detected BPM of a 120 BPM piece, with its tooltip', async () => {
    const r = await bpmDe(s, 'a_120.wav');
    assert.equal(r.bpm, '120 BPM · ', JSON.stringify(r));
    assert.equal(r.titre, 'BPM détecté par Ulma');
    assert.ok(r.info.startsWith('120 BPM · WAV · '), r.info);
  });

  test('shows the BPM written in the file first, in the French number format', async () => {
    const r = await bpmDe(s, 'b_tag.flac');
    assert.equal(r.bpm, '92,5 BPM · ', JSON.stringify(r));
    assert.equal(r.titre, 'BPM écrit dans le fichier');
  });

  test('shows no BPM for a 7 s file', async () => {
    const r = await bpmDe(s, 'c_court.wav');
    assert.equal(r.bpm, null, JSON.stringify(r));
    assert.equal(r.bpmA, 0);
    assert.doesNotMatch(r.info, /BPM/);
    assert.ok(r.info.startsWith('WAV · '), r.info);
    assert.ok(Math.abs(r.dur - 7) < 0.01, `${r.dur}`);
  });
});
