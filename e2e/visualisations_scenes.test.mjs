// The scenes and modules in the real window, playing the generated piece (drums, bass,
// chords, melody) through the engine. For every view of the table: its tile in the chooser
// has a thumbnail; playing, two frames 100 ms apart differ; paused, two frames 1 s apart
// are equal; the journal holds no visualisation fault; after a restart of the program the
// view is still the chosen one. Each is captured into /tmp/ulma-scenes/<id>.png while it
// plays. Then the scenes' own cases seen from outside.
//
// Every test starts on a run of the program just started. A test that ends on a restart
// of its own (the check that a view is kept) leaves that run to the next test, which takes
// it as its start; after any other test, the next one starts the program again.
//
// One row per view: `{ id }`, with `attente` (ms of play before the frames are compared,
// for a view that needs the analysis or a few bars first) when it needs more than the
// default.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { morceauWav } from './musique.mjs';
import { choisirVue, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

/** The views under test, in the chooser's order. */
const VUES = [
  // Ferrofluide, Fumée, Pulsar, Horizon, Synapses.
  { id: 'ferro' },
  { id: 'smoke' },
  { id: 'pulsar' },
  { id: 'horizon' },
  { id: 'syn' },
  // Sable, Vitrail, Aurore, Singularité.
  { id: 'sable' },
  { id: 'vitrail' },
  { id: 'aurora' },
  { id: 'bh' },
  // The modules: Fentes, Vie, Harmonographe, Lucioles, Givre.
  { id: 'fentes' },
  { id: 'vie' },
  { id: 'harmono' },
  { id: 'lucioles' },
  { id: 'givre' },
];

const DOSSIER = join(variable('HOME'), 'Music', 'Scenes');
const PARENT = join(variable('HOME'), 'Music');
const CAPTURES = '/tmp/ulma-scenes';
/** Twelve bars (24 s): the longest play here lasts 20 s. */
const MORCEAU = 'a-morceau.wav';
/** Four bars of the piece, then 20 s of digital silence. */
const SILENCE = 'b-silence.wav';

let s;
/** The settings this file changes, as the profile held them before (undefined: absent). */
let avant = null;
/** Whether `s` is a run just started that no test has used yet. */
let neuve = false;

/** `wav` (a 16-bit PCM WAV with its data chunk last) followed by `secondes` of zeros. */
function suiviDeSilence(wav, secondes) {
  let o = 12;
  while (wav.toString('latin1', o, o + 4) !== 'data') o += 8 + wav.readUInt32LE(o + 4);
  const canaux = wav.readUInt16LE(22);
  const freq = wav.readUInt32LE(24);
  const octets = wav.readUInt16LE(34) / 8;
  const ajout = Math.round(secondes * freq) * canaux * octets;
  const taille = wav.readUInt32LE(o + 4);
  const b = Buffer.concat([wav.subarray(0, o + 8 + taille), Buffer.alloc(ajout)]);
  b.writeUInt32LE(taille + ajout, o + 4);
  b.writeUInt32LE(b.length - 8, 4);
  return b;
}

/**
 * Opens the program on the test folder, playing through the engine (the views read its
 * feed). The session is the file's: it may serve the next test as its start.
 */
async function ouvrir() {
  neuve = false;
  s = await Session.ouvrir({ duFichier: true });
  await s.attendreDemarrage();
  if (avant === null) {
    avant = await s.executer(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       return { viz: c.viz, moteur: c.moteur, moteurChoisi: c.moteurChoisi, svVue: c.svVue };`,
    );
  }
  await s.recharger(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'natif'; c.moteurChoisi = true; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, PARENT, 2);
  neuve = true;
}

/** The profile is the next tests' and files' too: the settings go back as they were before a session ends. */
async function remettre() {
  if (!s || !avant) return;
  await s
    .executer(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       for (const [k, v] of Object.entries(arguments[0])) { if (v === null || v === undefined) delete c[k]; else c[k] = v; }
       localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      [avant],
    )
    .catch(() => {});
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  mkdirSync(CAPTURES, { recursive: true });
  writeFileSync(join(DOSSIER, MORCEAU), morceauWav({ mesures: 12 }));
  writeFileSync(join(DOSSIER, SILENCE), suiviDeSilence(morceauWav({ mesures: 4 }), 20));
});

after(() => rmSync(DOSSIER, { recursive: true, force: true }));

/**
 * Runs `corps` on a run of the program just started: the one the test before left by its
 * restart, else a new one (the old session ends first, its settings put back).
 */
async function enSession(corps) {
  if (!neuve) {
    await remettre();
    await s?.fermer();
    await ouvrir();
  }
  neuve = false;
  await corps();
}

/** Ends the program and starts it again on the same profile (the settings as they are). */
async function redemarrer() {
  await s.fermer();
  await ouvrir();
}

/** Plays `nom` from its start and waits until the engine has played `t` s of it. */
async function jouer(nom, t = 1) {
  const r = await s.attendre(
    `const [nom, t] = arguments;
     const tr = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent === nom);
     if (!tr) return 'no row ' + nom;
     tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
     const a = window.__ulmaLecteur.audio;
     for (let k = 0; k < 600; k++) {
       if (!a.paused && a.currentTime >= t && a.chemin?.endsWith(nom) && a.isNative) return true;
       await new Promise((f) => setTimeout(f, 50));
     }
     return { t: a.currentTime, paused: a.paused, chemin: a.chemin, natif: a.isNative };`,
    [nom, t],
    40000,
  );
  assert.equal(r.ok, true, JSON.stringify(r));
}

async function pause() {
  const r = await s.attendre(
    `const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
     if (lecture()) document.getElementById('playBtn').click();
     for (let k = 0; k < 100 && (lecture() || !window.__ulmaLecteur.audio.paused); k++) await new Promise((f) => setTimeout(f, 50));
     return !lecture() && window.__ulmaLecteur.audio.paused;`,
  );
  assert.equal(r.ok, true, JSON.stringify(r));
}

const choisir = (id) => choisirVue(s, id, { vignette: true });

/** A hash of the panel's pixels now. */
async function image() {
  return s.executer(
    `const cv = document.getElementById('waveCanvas');
     const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
     let h = 0x811c9dc5;
     for (let i = 0; i < d.length; i += 3) h = Math.imul(h ^ d[i], 0x01000193) >>> 0;
     return cv.width + 'x' + cv.height + ':' + h.toString(16);`,
  );
}

const attendreMs = (ms) => new Promise((f) => setTimeout(f, ms));

/** The journal's visualisation faults. */
const fautes = () => s.executer(`return (window.__RT0?.err ?? []).filter((e) => /visualisation/.test(e.m)).map((e) => e.m);`);

async function capturer(nom) {
  const png = await s.commande('GET', '/screenshot');
  writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
}

describe('the scenes and modules', () => {
  // The session left by the last test ends here, its settings put back (before the file's
  // own clean-up, which would end it as it is).
  after(async () => {
    await remettre();
    await s?.fermer();
  });

  for (const { id, attente = 1500 } of VUES) {
    test(`${id}: thumbnail, moves while playing, still while paused, no fault, kept across a restart`, () =>
      enSession(async () => {
        await choisir(id);
        await jouer(MORCEAU, 2);
        await attendreMs(attente);
        const a = await image();
        await attendreMs(100);
        const b = await image();
        assert.notEqual(a, b, 'two frames 100 ms apart while playing are the same');
        await capturer(id);
        await pause();
        await attendreMs(400);
        const c = await image();
        await attendreMs(1000);
        const d = await image();
        assert.equal(c, d, 'two frames 1 s apart while paused differ');
        assert.deepEqual(await fautes(), []);
        await redemarrer();
        assert.equal(await s.executer(`return window.__ulmaViz.etat().viz;`), id);
      }));
  }

  /** The live state's figures of a scene (`__ulmaScenes`, under automation). */
  const etatScene = (id) => s.executer(`return window.__ulmaScenes?.etat(arguments[0]) ?? null;`, [id]);

  /** Waits until `condition` (over `e`, the scene's figures) holds, sampling every 100 ms; returns every sample. */
  async function suivre(id, ms, arret = 'false') {
    const r = await s.attendre(
      `const [id, ms] = arguments;
     const fin = Date.now() + ms;
     const v = [];
     while (Date.now() < fin) {
       const e = window.__ulmaScenes?.etat(id) ?? null;
       v.push({ ...e, t: window.__ulmaLecteur.audio.currentTime });
       if (e && (${arret})) break;
       await new Promise((f) => setTimeout(f, 100));
     }
     return v;`,
      [id, ms],
      ms + 10000,
    );
    return r.ok;
  }

  test('Fumée on a piece whose sound stops: never more than 1,600 particles, and after the sound they all die and none is emitted', () =>
    enSession(async () => {
      await choisir('smoke');
      await jouer(SILENCE, 0.5);
      // Four bars at 120 BPM: 8 s of music, then silence.
      const v = await suivre('smoke', 16000, 'window.__ulmaLecteur.audio.currentTime > 15');
      assert.ok(v.length > 20, JSON.stringify(v.slice(-3)));
      const pendant = v.filter((x) => x.t < 8);
      assert.ok(Math.max(...pendant.map((x) => x.n)) > 100, `the smoke did not rise: ${JSON.stringify(pendant.slice(-3))}`);
      assert.ok(Math.max(...v.map((x) => x.pic)) <= 1600, `peak ${Math.max(...v.map((x) => x.pic))}`);
      const tard = v.filter((x) => x.t > 12.5);
      assert.ok(tard.length > 5, JSON.stringify(v.slice(-3)));
      assert.deepEqual(
        tard.map((x) => x.n),
        tard.map(() => 0),
      );
      await capturer('smoke-silence');
      await pause();
    }));

  test('Ferrofluide: the drops of the kicks land inside 0.92 of the puddle', () =>
    enSession(async () => {
      await choisir('ferro');
      await jouer(MORCEAU, 1);
      const v = await suivre('ferro', 20000, 'e.poses.length >= 16');
      const e = v.at(-1);
      assert.ok(e.poses.length >= 8, `only ${e.poses.length} drops landed`);
      assert.ok(Math.max(...e.poses) <= 0.92 + 1e-6, JSON.stringify(e.poses));
      await capturer('ferro-gouttes');
      await pause();
    }));

  test('Synapses draws the same network at every start', () =>
    enSession(async () => {
      await choisir('syn');
      const reseau = () => etatScene('syn').then((e) => e?.reseau);
      const premier = await reseau();
      assert.ok(premier, 'no network');
      await redemarrer();
      assert.equal(await s.executer(`return window.__ulmaViz.etat().viz;`), 'syn');
      assert.equal(await reseau(), premier);
      await capturer('syn-depart');
    }));

  /** A drag with mouse button `bouton` from the middle of the panel by (dx, dy) CSS px, in steps. */
  async function glisser(bouton, dx, dy, ou = '#waveCanvas') {
    const r = await s.executer(
      `const b = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];`,
      [ou],
    );
    const [x, y] = r;
    const pas = [];
    for (let k = 1; k <= 6; k++)
      pas.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: Math.round(x + (dx * k) / 6), y: Math.round(y + (dy * k) / 6) });
    await s.commande('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'souris',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
            { type: 'pointerDown', button: bouton },
            ...pas,
            { type: 'pointerUp', button: bouton },
          ],
        },
      ],
    });
    await s.commande('DELETE', '/actions');
  }

  const ecart = (a, b) => (a && b ? Math.max(...a.map((v, i) => Math.abs(v - b[i]))) : Infinity);

  test('Synapses: a right-drag on the image turns the network and keeps the view; the handle shows while it plays and its click brings back the starting view', () =>
    enSession(async () => {
      await choisir('syn');
      await jouer(MORCEAU, 1);
      const depart = (await etatScene('syn')).vue;
      const stocke = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}').svVue ?? null;`);
      assert.equal(await s.executer(`return !document.getElementById('synVue').hidden;`), true, 'no handle while Synapses plays');
      await glisser(2, 120, 30);
      await attendreMs(200);
      let tourne = (await etatScene('syn')).vue;
      assert.ok(ecart(tourne, depart) > 0.05, JSON.stringify({ depart, tourne }));
      assert.equal(await s.executer(`return window.__ulmaViz.etat().viz;`), 'syn');
      // The view shown is kept at the release (a loaded desktop may bring the release late).
      let garde = await stocke();
      for (let k = 0; k < 30 && ecart(garde, tourne) >= 1e-4; k++) {
        await attendreMs(100);
        garde = await stocke();
        tourne = (await etatScene('syn')).vue;
      }
      assert.ok(ecart(garde, tourne) < 1e-4, JSON.stringify({ garde, tourne }));
      await capturer('syn-tourne');
      // A drag on the handle turns it further.
      await glisser(0, -80, 0, '#synVue');
      await attendreMs(200);
      const encore = (await etatScene('syn')).vue;
      assert.ok(ecart(encore, tourne) > 0.05, JSON.stringify({ tourne, encore }));
      await pause();
      // Hidden 700 ms after the last step.
      await attendreMs(1500);
      assert.equal(await s.executer(`return document.getElementById('synVue').hidden;`), true, 'the handle stays while nothing steps');
      await redemarrer();
      // This run is used on: the next test starts the program again.
      neuve = false;
      await attendreMs(500);
      const apres = (await etatScene('syn')).vue;
      assert.ok(ecart(apres, encore) < 1e-4, JSON.stringify({ encore, apres }));
      await jouer(MORCEAU, 1);
      await s.executer(`document.getElementById('synVue').click();`);
      await attendreMs(200);
      // The starting view: a 0.12 rad tilt about the horizontal axis.
      const c = Math.cos(0.12);
      const n = Math.sin(0.12);
      assert.ok(ecart((await etatScene('syn')).vue, [1, 0, 0, 0, c, -n, 0, n, c]) < 1e-9, JSON.stringify((await etatScene('syn')).vue));
      await pause();
    }));
});
