// The listening side in the real window (the test environment's interface is in English): the volume slider gives the engine the
// volume squared (recorded from the null sink's monitor), mute and Alt + Up / Down,
// the sleep timer's closing 10 s fade, the error card of a missing file reached by
// following on and the move to the next file after 1 s, the keys O, D and N, the
// normalisation gain the engine measured shown on the page, and the web view element's
// path heard through its audio graph.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cliquerLigne, dossierDeSinus, jusquaPage, ouvrirDossier, rmsDuPuits, sessionSurDossier } from './outils.mjs';
import { variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Ecoute');
/** Names in list order, lengths in seconds: b is short enough to reach its end, c goes missing. */
const FICHIERS = [
  ['a.flac', 40],
  ['b.flac', 1.5],
  ['c.flac', 8],
  ['d.flac', 40],
];

/** A second folder, listed with the first: a short file, then 22 files that go missing, then one more. */
const SAUTS = join(variable('HOME'), 'Music', 'Sauts');
const MANQUANTS = Array.from({ length: 22 }, (_, i) => `m${String(i + 1).padStart(2, '0')}.flac`);

let s;

before(async () => {
  dossierDeSinus(SAUTS, [['a.flac', 1.5], ...MANQUANTS.map((n) => [n, 1]), ['z.flac', 5]], { freq: 48000, vol: 0.5 });
  s = await sessionSurDossier(DOSSIER, FICHIERS, { freq: 48000, vol: 0.5 });
  // The texts checked are the English ones, whatever language earlier tests of this profile chose.
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'en'; l.dispatchEvent(new Event('change'));`);
  moteurAvant = await s.executer(MOTEUR_LU);
});

/** The engine settings of the profile, as the element tests find them. */
const MOTEUR_LU = `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); return { moteur: c.moteur ?? null, norm: c.norm ?? null, choisi: c.moteurChoisi ?? null };`;
let moteurAvant = null;

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
  rmSync(SAUTS, { recursive: true, force: true });
});

/** Runs `corps` in the page until it returns something other than undefined, within `ms`. */
const jusqua = (corps, args, ms) => jusquaPage(s, corps, args, ms);

const cliquer = (nom) => cliquerLigne(s, nom);
const touche = (key, mods = {}) =>
  s.executer(`document.body.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }));`, [
    key,
    mods,
  ]);
const reglages = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}');`);
const lecteur = () =>
  s.executer(
    `const a = window.__ulmaLecteur.audio; return { volume: a.volume, paused: a.paused, natif: a.isNative, nom: document.getElementById('trkName').textContent, t: a.currentTime };`,
  );
const enLecture = (nom) =>
  jusqua(
    `const a = window.__ulmaLecteur.audio; if (!a.paused && a.currentTime > 0.3 && document.getElementById('trkName').textContent === arguments[0]) return true;`,
    [nom],
  );
/** `nom` playing, started again from its row when it is no longer the one playing (on a loaded machine the tests before can outlast it). */
async function enLectureDe(nom) {
  const joue = await s.executer(`const a = window.__ulmaLecteur.audio; return !a.paused && document.getElementById('trkName').textContent === arguments[0];`, [
    nom,
  ]);
  if (!joue) await cliquer(nom);
  await enLecture(nom);
}

/** RMS of what the null sink plays during `ms`, in windows of 100 ms: their median. */
async function niveau(ms = 1500) {
  const rms = await rmsDuPuits(ms, { fenetreMs: 100, latenceMs: 100, depuis: 1 });
  rms.sort((x, y) => x - y);
  assert.ok(rms.length >= 5, `recorded ${rms.length} windows`);
  return rms[Math.floor(rms.length / 2)];
}

test('the slider at half sends the volume squared: the sound is a quarter of full volume', async () => {
  await cliquer('a.flac');
  await enLecture('a.flac');
  await s.executer(`document.getElementById('vol').dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true, cancelable: true }));`);
  assert.equal((await lecteur()).volume, 1);
  await new Promise((f) => setTimeout(f, 800));
  const plein = await niveau();
  // 0.5 amplitude sine: RMS 0.354 at full volume.
  assert.ok(Math.abs(plein - 0.354) < 0.03, `full volume RMS ${plein}`);
  const aria = await s.executer(
    `const v = document.getElementById('vol');
     const r = v.getBoundingClientRect();
     const opts = { bubbles: true, cancelable: true, button: 0, buttons: 1, pointerId: 1, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 };
     v.dispatchEvent(new PointerEvent('pointerdown', opts));
     v.dispatchEvent(new PointerEvent('pointerup', { ...opts, buttons: 0 }));
     return [v.getAttribute('aria-valuenow'), v.getAttribute('aria-valuetext')];`,
  );
  assert.deepEqual(aria, ['50', '50% · −12.0 dB']);
  assert.equal((await reglages()).volume, 0.5);
  const l = await lecteur();
  assert.equal(l.natif, true);
  assert.equal(l.volume, 0.25);
  await new Promise((f) => setTimeout(f, 800));
  const demi = await niveau();
  assert.ok(Math.abs(demi / plein - 0.25) < 0.03, `half volume: ${demi} against ${plein}`);
});

test('mute, M and Alt + Up / Down', async () => {
  await s.executer(`document.getElementById('muteBtn').click();`);
  let e = await s.executer(
    `const b = document.getElementById('muteBtn'); return [b.getAttribute('aria-label'), b.getAttribute('aria-pressed'), document.getElementById('vol').getAttribute('aria-valuetext')];`,
  );
  assert.deepEqual(e, ['Unmute', 'true', 'muted']);
  assert.equal((await lecteur()).volume, 0);
  await touche('m');
  e = await s.executer(`const b = document.getElementById('muteBtn'); return [b.getAttribute('aria-label'), b.getAttribute('aria-pressed')];`);
  assert.deepEqual(e, ['Mute', 'false']);
  assert.equal((await lecteur()).volume, 0.25);
  await touche('ArrowUp', { altKey: true });
  assert.equal((await reglages()).volume, 0.535);
  assert.ok(Math.abs((await lecteur()).volume - 0.535 ** 2) < 1e-9);
  await touche('ArrowDown', { altKey: true });
  await touche('ArrowDown', { altKey: true });
  assert.equal((await reglages()).volume, 0.465);
  await touche('ArrowUp', { altKey: true });
  assert.equal((await reglages()).volume, 0.5);
  // The list keeps its own arrows: Alt + Down did not move to the next file.
  assert.equal((await lecteur()).nom, 'a.flac');
});

test('pause fades out over 120 ms and holds the silence until the next play; without fades it pauses at once', async () => {
  await enLectureDe('a.flac');
  const pause = `
    const a = window.__ulmaLecteur.audio;
    const vus = [];
    const t0 = performance.now();
    document.getElementById('playBtn').click();
    while (performance.now() - t0 < 600 || (!a.paused && performance.now() - t0 < 1500)) {
      vus.push([Math.round(performance.now() - t0), a.volume, a.paused]);
      await new Promise((f) => setTimeout(f, 4));
    }
    return vus;`;
  // The fade's steps are seen only when the page runs often enough: a loaded machine can
  // hold the page's timers for longer than the whole fade, so up to three pauses are watched.
  let vus;
  let pendant = [];
  let enPause;
  for (let essai = 0; essai < 3 && pendant.length === 0; essai++) {
    if (essai > 0) {
      await s.executer(`document.getElementById('playBtn').click();`);
      await enLectureDe('a.flac');
    }
    vus = (await s.attendre(pause)).ok;
    enPause = vus.find(([, , p]) => p);
    assert.ok(enPause && enPause[0] >= 100 && enPause[0] < 3000, `paused at ${JSON.stringify(enPause)}`);
    pendant = vus.filter(([t, v, p]) => !p && v > 0 && v < 0.25 && t < enPause[0]);
  }
  assert.ok(pendant.length >= 1, `no step of the fade seen: ${JSON.stringify(vus.slice(0, 12))}`);
  // The engine keeps the last gain it was given, 0, until the next play.
  assert.equal(vus.at(-1)[1], 0);
  await s.executer(`document.getElementById('playBtn').click();`);
  await enLecture('a.flac');
  assert.equal((await lecteur()).volume, 0.25);

  await s.executer(`const c = document.getElementById('fadeStop'); c.click();`);
  assert.equal((await reglages()).fadeStop, false);
  vus = (await s.attendre(pause)).ok;
  assert.ok(vus[0][2], `not paused at once: ${JSON.stringify(vus.slice(0, 3))}`);
  assert.ok(
    vus.every(([, v]) => v === 0.25),
    'no fade without fades',
  );
  await s.executer(`document.getElementById('fadeStop').click(); document.getElementById('playBtn').click();`);
  assert.equal((await reglages()).fadeStop, true);
});

test('the sleep timer ends with a 10 s quadratic fade, then pauses', async () => {
  await enLectureDe('a.flac');
  await s.executer(`document.querySelector('#sleepSeg button[data-v="15"]').click();`);
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Timer: stop in 15 min.');
  await jusqua(`if (/stop in 15 min/.test(document.getElementById('statSum').title)) return true;`, [], 8000);
  // Fifteen minutes are long: the timer's end is brought to 10.5 s from now.
  await s.executer(`window.__ulmaLecteur.minuterie.sommeil.fin = Date.now() + 10500;`);
  const r = await s.attendre(
    `const a = window.__ulmaLecteur.audio;
     const vus = [];
     const t0 = Date.now();
     while (Date.now() - t0 < 40000) {
       vus.push([Date.now() - t0, a.volume, a.paused]);
       if (a.paused) break;
       await new Promise((f) => setTimeout(f, 250));
     }
     return { vus, statut: document.getElementById('stat').textContent, presse: document.querySelector('#sleepSeg [aria-pressed="true"]')?.dataset.v };`,
    [],
    50000,
  );
  const { vus, statut, presse } = r.ok;
  const fin = vus.at(-1);
  assert.equal(fin[2], true, `not paused: ${JSON.stringify(vus.slice(-3))}`);
  // Not before the end; late only by what a loaded machine delays the page's timers.
  assert.ok(fin[0] > 9000 && fin[0] < 30000, `paused after ${fin[0]} ms`);
  assert.equal(statut, 'Timer: playback stopped.');
  assert.equal(presse, '0');
  const enCours = vus.filter(([, v, p]) => !p && v < 0.25);
  // Sampled every 250 ms, fewer when the machine is loaded: enough to see its shape.
  assert.ok(enCours.length >= 8, `the fade was seen ${enCours.length} times`);
  for (let i = 1; i < enCours.length; i++) assert.ok(enCours[i][1] <= enCours[i - 1][1] + 1e-9, 'the fade never rises');
  // Quadratic: halfway through, the factor is a quarter.
  const debut = enCours[0][0];
  const milieu = enCours.find(([t]) => t - debut >= 4800);
  assert.ok(milieu && milieu[1] > 0.25 * 0.12 && milieu[1] < 0.25 * 0.42, `halfway: ${JSON.stringify(milieu)}`);
  // The next play restores the volume.
  await s.executer(`document.getElementById('playBtn').click();`);
  await enLectureDe('a.flac');
  assert.equal((await lecteur()).volume, 0.25);
});

/** Follows the track name and the error card in the page until `d.flac` plays: what was seen, when. */
const suivreJusquaD = `
  const vus = [];
  const t0 = Date.now();
  while (Date.now() - t0 < 20000) {
    const c = document.getElementById('waveErr');
    const a = window.__ulmaLecteur.audio;
    const nom = document.getElementById('trkName').textContent;
    const carte = !c.hidden ? c.querySelector('.err-titre')?.textContent ?? '' : null;
    const actions = !c.hidden ? [...c.querySelectorAll('button')].map((b) => b.dataset.a).join(' ') : null;
    const dernier = vus.at(-1);
    if (!dernier || dernier.nom !== nom || dernier.carte !== carte || dernier.actions !== actions) vus.push({ t: Date.now() - t0, nom, carte, actions, role: c.getAttribute('role') });
    if (nom === 'd.flac' && !a.paused && a.currentTime > 0.2) return vus;
    await new Promise((f) => setTimeout(f, 20));
  }
  return vus;`;

test('a missing file chosen in the list shows its card; the card moves to the next file on demand', async () => {
  rmSync(join(DOSSIER, 'c.flac'));
  await cliquer('c.flac');
  const carte = await jusqua(
    `const c = document.getElementById('waveErr');
     const actions = [...c.querySelectorAll('button')].map((b) => b.dataset.a).join(' ');
     if (!c.hidden && actions.includes('reessayer')) return { titre: c.querySelector('.err-titre').textContent, detail: c.querySelector('.err-detail').textContent, actions, role: c.getAttribute('role'), statut: document.getElementById('stat').textContent };`,
  );
  assert.deepEqual(carte, {
    titre: 'File not found',
    detail: '“c.flac” was moved, renamed or deleted, or its drive is no longer connected.',
    actions: 'suivant reessayer',
    role: 'alert',
    statut: 'File not found : “c.flac” was moved, renamed or deleted, or its drive is no longer connected.',
  });
  // Chosen by the user, not followed on: it stays.
  await new Promise((f) => setTimeout(f, 1500));
  assert.equal(await s.executer(`return document.getElementById('trkName').textContent;`), 'c.flac');
  await s.executer(`document.querySelector('#waveErr button[data-a="suivant"]').click();`);
  await enLecture('d.flac');
  assert.equal(await s.executer(`return document.getElementById('waveErr').hidden;`), true);
  // The failed file keeps its mark in the list.
  assert.equal(
    await s.executer(
      `return [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent === 'c.flac').querySelector('.ind')?.getAttribute('data-ico') ?? null;`,
    ),
    'x',
  );
});

test('O, Shift + O and D change the listening mode and the −20 dB; the button shows them', async () => {
  await touche('o');
  assert.equal((await reglages()).ecMode, 'mono');
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Listening: Mono');
  assert.match(await s.executer(`return document.getElementById('ecEtat').textContent;`), /Mono/);
  await touche('O', { shiftKey: true });
  assert.equal((await reglages()).ecMode, 'stereo');
  await touche('O', { shiftKey: true });
  assert.equal((await reglages()).ecMode, 'side');
  await touche('o');
  assert.equal((await reglages()).ecMode, 'stereo');
  await touche('d');
  assert.equal((await reglages()).ecAtt, true);
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), '−20 dB on');
  assert.match(await s.executer(`return document.getElementById('ecEtat').textContent;`), /−20 dB/);
  await touche('d');
  assert.equal((await reglages()).ecAtt, false);
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Volume restored');
  // The menu holds the same controls; a mode chosen there is the setting.
  await s.executer(`document.getElementById('ecBtn').click();`);
  assert.equal(await s.executer(`return document.getElementById('ecMenu').hidden;`), false);
  await s.executer(`document.querySelector('#ecMenu [data-mode="gauche"]').click();`);
  assert.equal((await reglages()).ecMode, 'gauche');
  assert.equal(await s.executer(`return document.querySelector('#ecMenu [data-mode="gauche"]').getAttribute('aria-pressed');`), 'true');
  await s.executer(`document.querySelector('#ecMenu .la-neutre').click();`);
  assert.equal((await reglages()).ecMode, 'stereo');
  await touche('Escape');
  assert.equal(await s.executer(`return document.getElementById('ecMenu').hidden;`), true);
});

test('the modes reordered and removed in the settings are what O and the menu follow; undo brings a mode back at its place', async () => {
  // The keys go to a focused line of the open settings, as a user's would: sent to a line
  // that cannot take the focus, they would reach the list's own keys (Delete sends the
  // selected file to the Trash).
  const ouvert = await s.executer(
    `if (document.getElementById('settings').hidden) document.getElementById('setBtn').click();
     const vu = () => document.getElementById('ecSet')?.offsetParent != null;
     for (const b of document.querySelectorAll('#settings .lo-cat')) { if (vu()) break; b.click(); }
     return vu();`,
  );
  assert.equal(ouvert, true, 'the listening settings are not shown');
  const surLigne = async (mode, key, mods = {}) => {
    const focalise = await s.executer(
      `const l = document.querySelector('#ecSet .la-ordre [data-cle="' + arguments[0] + '"]');
       l.focus();
       if (document.activeElement !== l) return false;
       l.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[1], bubbles: true, cancelable: true, ...arguments[2] }));
       return true;`,
      [mode, key, mods],
    );
    assert.equal(focalise, true, `the line of ${mode} took no focus`);
  };
  const lignes = () => s.executer(`return [...document.querySelectorAll('#ecSet .la-ordre [data-cle]')].map((l) => l.dataset.cle);`);
  const stat = () => s.executer(`return document.getElementById('stat').textContent;`);
  await surLigne('side', 'Home', { altKey: true });
  assert.deepEqual((await reglages()).ecOrdre, ['side', 'stereo', 'mono', 'gauche', 'droite', 'mid']);
  assert.deepEqual(await lignes(), ['side', 'stereo', 'mono', 'gauche', 'droite', 'mid']);
  await surLigne('stereo', 'Delete');
  assert.equal(await stat(), 'The normal mode cannot be removed.');
  assert.equal((await reglages()).ecRetires ?? null, null);
  // Removing the active mode goes back to the normal one.
  await s.executer(`document.querySelector('#ecSet [data-mode="stereo"]').click();`);
  await touche('o');
  assert.equal((await reglages()).ecMode, 'mono');
  await surLigne('mono', 'Delete');
  assert.deepEqual((await reglages()).ecRetires, ['mono']);
  assert.equal((await reglages()).ecMode, 'stereo');
  assert.match(await stat(), /removed\. Back to /);
  await touche('o');
  assert.equal((await reglages()).ecMode, 'gauche');
  await touche('O', { shiftKey: true });
  await touche('O', { shiftKey: true });
  assert.equal((await reglages()).ecMode, 'side');
  await s.executer(`document.getElementById('ecBtn').click();`);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#ecMenu [data-mode]')].map((b) => b.dataset.mode);`), [
    'side',
    'stereo',
    'gauche',
    'droite',
    'mid',
  ]);
  await touche('Escape');
  await touche('z', { ctrlKey: true });
  assert.equal((await reglages()).ecRetires ?? null, null);
  assert.deepEqual(await lignes(), ['side', 'stereo', 'mono', 'gauche', 'droite', 'mid']);
  await s.executer(`document.querySelector('#ecSet .la-origine').click();`);
  assert.equal((await reglages()).ecOrdre ?? null, null);
  assert.deepEqual(await lignes(), ['stereo', 'mono', 'gauche', 'droite', 'mid', 'side']);
  await s.executer(`document.querySelector('#ecSet [data-mode="stereo"]').click();`);
  await s.executer(`if (!document.getElementById('settings').hidden) document.getElementById('setBtn').click();`);
});

test('N turns normalisation on: the page shows the gain the engine measured', async () => {
  await cliquer('a.flac');
  await enLecture('a.flac');
  await touche('n');
  assert.equal((await reglages()).norm, true);
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Normalisation on. Target −18 LUFS.');
  const m = await s.invoquer('sonie_mesure', { chemin: join(DOSSIER, 'a.flac') });
  assert.ok(m.ok, JSON.stringify(m));
  const g = m.ok.gain;
  const attendu = `Normalised ${g > 0 ? '+' : g < 0 ? '−' : ''}${Math.abs(Math.round(g * 10) / 10).toFixed(1)} dB`;
  const pilule = await jusqua(`const t = document.getElementById('ecEtat').textContent; if (t.includes('Normalised')) return t;`);
  assert.ok(pilule.includes(attendu), `${pilule} against ${attendu}`);
  // The hover text gives the measured loudness.
  await s.executer(`document.getElementById('ecBtn').dispatchEvent(new PointerEvent('pointerenter'));`);
  const titre = await jusqua(`const t = document.getElementById('ecBtn').title; if (t.startsWith('Loudness')) return t;`);
  const lufs = `${m.ok.lufs < 0 ? '−' : ''}${Math.abs(Math.round(m.ok.lufs * 10) / 10).toFixed(1)}`;
  assert.ok(titre.startsWith(`Loudness ${lufs} LUFS`), `${titre} against ${lufs}`);
  await touche('n');
  assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Normalisation off.');
  assert.doesNotMatch(await s.executer(`return document.getElementById('ecEtat').textContent;`), /Normalis/);
});

// The element tests change the profile's engine settings; the later files of this profile
// expect them as they were, so they go back before the session ends (a suite's hook runs
// before the file's, which ends the session).
describe('on the web view element', () => {
  after(async () => {
    if (!s || !moteurAvant || JSON.stringify(await s.executer(MOTEUR_LU)) === JSON.stringify(moteurAvant)) return;
    await s.recharger(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); const v = ${JSON.stringify(moteurAvant)};
       for (const [k, cle] of [['moteur', 'moteur'], ['norm', 'norm'], ['choisi', 'moteurChoisi']]) { if (v[k] === null) delete c[cle]; else c[cle] = v[k]; }
       localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    );
    await s.attendreDemarrage();
  });

  test('on the web view element, a missing file reached by following on is skipped after 1 s', async () => {
    dossierDeSinus(DOSSIER, FICHIERS, { freq: 48000, vol: 0.5 });
    // The page plays through its own element from now on: it follows on by itself. The
    // engine is stopped first: a reload leaves it playing, and it would be heard too.
    await s.invoquer('moteur_arreter', {});
    await s.recharger(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'edge'; c.moteurChoisi = true; c.norm = false; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    );
    await s.attendreDemarrage();
    await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), FICHIERS.length);
    assert.equal(await s.executer(`return window.__ulmaLecteur.audio.isNative === true;`), false);
    // Listed, then gone.
    rmSync(join(DOSSIER, 'c.flac'));
    await cliquer('b.flac');
    await enLecture('b.flac');
    const r = await s.attendre(suivreJusquaD, [], 30000);
    const vus = r.ok;
    const carte = vus.find((v) => v.nom === 'c.flac' && v.carte === 'File not found');
    assert.ok(carte, JSON.stringify(vus));
    const suivant = vus.find((v) => v.nom === 'd.flac');
    assert.ok(suivant, JSON.stringify(vus));
    const depuisEchec = suivant.t - vus.find((v) => v.nom === 'c.flac').t;
    assert.ok(depuisEchec >= 900 && depuisEchec < 6000, `moved on after ${depuisEchec} ms: ${JSON.stringify(vus)}`);
    assert.equal(suivant.carte, null, 'the card went with the skip');
    // The volume goes through the element's own audio graph: the element stays at 1.
    assert.equal((await lecteur()).volume, 1);
    // And the graph is heard: the slider at half, a 0.5 sine (RMS 0.354) at a quarter. An
    // element that fetched the file server's files without CORS fed the graph only silence.
    const entendu = await niveau();
    assert.ok(Math.abs(entendu - 0.354 * 0.25) < 0.015, `heard RMS ${entendu}`);
  });

  test('on the web view element, following on skips at most 20 failed files in a row', async () => {
    const sauts = SAUTS;
    const manquants = MANQUANTS;
    try {
      await ouvrirDossier(s, sauts, join(variable('HOME'), 'Music'), manquants.length + 2);
      for (const n of manquants) rmSync(join(sauts, n));
      // Clicked and watched from one script: a.flac lasts 1.5 s, less than a loaded machine
      // can take between two scripts.
      const r = await s.attendre(
        `const tr = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent === 'a.flac');
       tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
       const vus = [];
       const t0 = Date.now();
       for (; Date.now() - t0 < 20000 && document.getElementById('trkName').textContent !== 'a.flac'; ) await new Promise((f) => setTimeout(f, 20));
       let depuis = Date.now();
       while (Date.now() - t0 < 60000) {
         const nom = document.getElementById('trkName').textContent;
         if (vus.at(-1) !== nom) { vus.push(nom); depuis = Date.now(); }
         // Still on one failed file 3 s after reaching it: following on has stopped.
         if (nom !== 'a.flac' && Date.now() - depuis > 3000) break;
         await new Promise((f) => setTimeout(f, 20));
       }
       const c = document.getElementById('waveErr');
       return { vus, carte: c.hidden ? null : c.querySelector('.err-titre')?.textContent };`,
        [],
        80000,
      );
      assert.deepEqual(r.ok.vus, ['a.flac', ...manquants.slice(0, 21)]);
      assert.equal(r.ok.carte, 'File not found');
    } finally {
      rmSync(sauts, { recursive: true, force: true });
    }
  });

  test('on the web view element, N measures the file in the page’s worker: the loudness the engine measures', async () => {
    dossierDeSinus(DOSSIER, FICHIERS, { freq: 48000, vol: 0.5 });
    await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), FICHIERS.length);
    assert.equal(await s.executer(`return window.__ulmaLecteur.audio.isNative === true;`), false);
    // The worker starts at the first measurement: counted from here, with its failures.
    await s.executer(
      `const W = window.Worker; window.__travailleurs = { crees: 0, echecs: 0 };
     window.Worker = class extends W { constructor(...a) { super(...a); window.__travailleurs.crees++; this.addEventListener('error', () => window.__travailleurs.echecs++); } };`,
    );
    await cliquer('a.flac');
    await enLecture('a.flac');
    await touche('n');
    assert.equal((await reglages()).norm, true);
    await jusqua(`const t = document.getElementById('ecEtat').textContent; if (t.includes('Normalised')) return t;`, [], 30000);
    await s.executer(`document.getElementById('ecBtn').dispatchEvent(new PointerEvent('pointerenter'));`);
    const titre = await jusqua(`const t = document.getElementById('ecBtn').title; if (t.startsWith('Loudness')) return t;`);
    const m = await s.invoquer('sonie_mesure', { chemin: join(DOSSIER, 'a.flac') });
    assert.ok(m.ok, JSON.stringify(m));
    const lu = Number(/^Loudness ([−-]?[\d.]+) LUFS/.exec(titre)?.[1].replace('−', '-'));
    assert.ok(Math.abs(lu - m.ok.lufs) < 0.15, `${titre} against ${m.ok.lufs}`);
    // The music analyses run workers of their own beside the loudness one: none failed.
    const t = await s.executer(`return window.__travailleurs;`);
    assert.ok(t.crees >= 1 && t.echecs === 0, JSON.stringify(t));
    await touche('n');
    assert.equal((await reglages()).norm, false);
  });
});
