// The waveform view in the real window, on a profile of its own: the peaks of the
// played track arrive, a drag draws the A-B selection, Extract writes the WAV of that
// selection (checked on disk) and the status names it, the play head and a zoomed view
// are dragged, a marker set with R is there again after a restart of the program on the
// same profile, and the folders chosen in the settings are where extracts go.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ouvrirDossier } from './outils.mjs';
import { lanceur, Session, variable } from './webdriver.mjs';

const DUREE = 8;
let maison;
let dossier;
let binaire;
let s;

before(async () => {
  maison = mkdtempSync(join(variable('ULMA_ENV_ESSAI'), 'onde-'));
  const env = { HOME: maison };
  for (const [k, d] of [
    ['XDG_CONFIG_HOME', '.config'],
    ['XDG_DATA_HOME', '.local/share'],
    ['XDG_CACHE_HOME', '.cache'],
  ]) {
    env[k] = join(maison, d);
    mkdirSync(env[k], { recursive: true });
  }
  dossier = join(maison, 'Music', 'Onde');
  mkdirSync(choisi());
  mkdirSync(dossier, { recursive: true });
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', join(dossier, 'onde.wav'), 'synth', String(DUREE), 'sine', '440', 'vol', '0.5']);
  binaire = lanceur('onde', { env }).chemin;
  s = await ouvrir();
});

after(async () => {
  await s?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

async function ouvrir() {
  const t = await Session.ouvrir({ binaire });
  await t.attendreDemarrage();
  await t.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  await ouvrirDossier(t, dossier, join(maison, 'Music'), 1);
  return t;
}

/** Plays the list's only row and waits until the waveform has its peaks. */
async function jouerEtAttendre(t) {
  await t.executer(`document.querySelector('#rows tr[data-id] td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`);
  return onde(t, `e.pics && e.pics.B === 8192 && Math.abs(e.pics.duree - ${DUREE}) < 0.01`);
}

/** Waits until `condition` over `e` (the waveform's state) holds; that state. */
async function onde(t, condition, ms = 30000) {
  const r = await t.attendre(
    `const fin = Date.now() + arguments[0];
     const etat = () => ({ ...window.__ulmaOnde.etat(), stat: document.getElementById('stat')?.textContent ?? '' });
     let e = etat();
     while (!(${condition}) && Date.now() < fin) { await new Promise((f) => setTimeout(f, 50)); e = etat(); }
     return { tient: !!(${condition}), e };`,
    [ms],
    ms + 5000,
  );
  assert.ok(r.ok?.tient, `${condition}: ${JSON.stringify(r.ok?.e ?? r)}`);
  return r.ok.e;
}

/** The folder chosen for extracts in the last test's settings. */
function choisi() {
  return join(maison, 'Choisi');
}

/** Presses `bouton` at (x0, y), moves to each x of `xs` with it held, and releases it unless `garder`. */
function glisser(t, x0, xs, y, bouton = 0, garder = false) {
  const pas = xs.map((x) => ({ type: 'pointerMove', x: Math.round(x), y, origin: 'viewport', duration: 60 }));
  return t.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: Math.round(x0), y, origin: 'viewport' },
          { type: 'pointerDown', button: bouton },
          ...pas,
          ...(garder ? [] : [{ type: 'pointerUp', button: bouton }]),
        ],
      },
    ],
  });
}

/**
 * A height in the lanes of box `b` clear of the selection bar floating over them (a press
 * there goes to the bar) and above the slices' badges: the middle, or just below the bar.
 */
async function hauteurLibre(t, b) {
  const bas = await t.executer(`const e = document.querySelector('.lbc-sel:not([hidden])'); return e ? e.getBoundingClientRect().bottom : null;`);
  const y = Math.round(bas === null ? b.y + b.h / 2 : Math.max(b.y + b.h / 2, bas + 4));
  // The ruler (18 px) and the badges' band (about 24 px) lie below.
  assert.ok(y < b.y + b.h - 42, `no free height between the selection bar (bottom ${bas}) and the badges in ${JSON.stringify(b)}`);
  return y;
}

/** The waveform canvas's box in the viewport. */
const boite = (t) =>
  t.executer(`const r = document.getElementById('waveCanvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);

test('the waveform appears, a drag selects, Extract writes the selection and says its name', async () => {
  await jouerEtAttendre(s);
  const b = await boite(s);
  assert.ok(b.w > 200 && b.h > 96, JSON.stringify(b));
  // From 25 % to 75 % of the width, through the middle of the lanes.
  const y = Math.round(b.y + b.h / 2);
  const x0 = Math.round(b.x + b.w * 0.25);
  const x1 = Math.round(b.x + b.w * 0.75);
  await glisser(s, x0, [(x0 + x1) / 2, x1], y);
  const e = await onde(s, 'e.sel && e.sel.b - e.sel.a > 1');
  const attendu = (DUREE * (x1 - x0)) / b.w;
  assert.ok(Math.abs(e.sel.b - e.sel.a - attendu) < 0.1, `selection ${JSON.stringify(e.sel)}, expected ${attendu} s`);
  assert.ok(Math.abs(e.sel.a - (DUREE * (x0 - b.x)) / b.w) < 0.1, JSON.stringify(e.sel));
  // The selection bar is over the waveform; its Extract button writes the file.
  const clic = await s.executer(
    `const b = document.querySelector('.lbc-sel:not([hidden]) .lbc-extraire'); if (!b || b.disabled) return false; b.click(); return true;`,
  );
  assert.equal(clic, true, 'the selection bar shows an enabled Extract button');
  const fin = await onde(s, `/^Extrait « .+\\.wav »/.test(e.stat)`);
  const nom = /« (.+\.wav) »/.exec(fin.stat)[1];
  const lieu = await s.invoquer('extraction_dossier', {});
  assert.equal(typeof lieu.ok, 'string', JSON.stringify(lieu));
  const chemin = join(lieu.ok, nom);
  assert.ok(existsSync(chemin), `${chemin} is on disk`);
  // Default format: 48 kHz, 24-bit, stereo, the selection's length.
  const info = (o) => execFileSync('soxi', [o, chemin]).toString().trim();
  assert.deepEqual([info('-r'), info('-b'), info('-c')], ['48000', '24', '2']);
  assert.ok(Math.abs(Number(info('-D')) - (e.sel.b - e.sel.a)) < 0.001, `${info('-D')} s for ${JSON.stringify(e.sel)}`);
});

test('Ctrl + Alt + A chooses the whole track, and again brings the selection back; Ctrl + Shift + F halves it', async () => {
  const avant = (await onde(s, 'e.sel')).sel;
  const touches = (...v) =>
    s.commande('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'clavier',
          actions: [...v.map((value) => ({ type: 'keyDown', value })), ...[...v].reverse().map((value) => ({ type: 'keyUp', value }))],
        },
      ],
    });
  await touches('\uE009', '\uE00A', 'a');
  await onde(s, `e.sel && e.sel.a === 0 && Math.abs(e.sel.b - ${DUREE}) < 0.01 && e.stat === 'Tout le morceau est choisi.'`);
  await touches('\uE009', '\uE00A', 'a');
  await onde(s, `e.sel && Math.abs(e.sel.a - ${avant.a}) < 1e-9 && Math.abs(e.sel.b - ${avant.b}) < 1e-9 && e.stat === 'Sélection d’avant rétablie.'`);
  await touches('\uE009', '\uE008', 'F');
  await onde(
    s,
    `e.sel && Math.abs(e.sel.a - ${avant.a}) < 1e-9 && Math.abs(e.sel.b - ${(avant.a + avant.b) / 2}) < 1e-9 && e.stat.startsWith('Sélection A-B : ')`,
  );
});

test("Alt + click cuts the track in two slices, the first one's key plays it once, and the slices bar exports both", async () => {
  const b = await boite(s);
  const x = Math.round(b.x + b.w * 0.5);
  const y = await hauteurLibre(s, b);
  await s.commande('POST', '/actions', {
    actions: [
      { type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE00A' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: '\uE00A' }] },
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause' }],
      },
    ],
  });
  const e = await onde(s, 'e.coupes.length === 1');
  assert.ok(Math.abs(e.coupes[0] - DUREE / 2) < 0.1, JSON.stringify(e.coupes));
  const clic = await s.executer(
    `const b = document.querySelector('.lbc-tr:not([hidden]) .lbc-tr-exporter'); if (!b || b.disabled) return document.querySelector('.lbc-tr')?.outerHTML ?? 'no bar'; b.click(); return true;`,
  );
  assert.equal(clic, true, 'the slices bar shows an enabled Export button');
  const fin = await onde(s, `/^2 tranches exportées dans « .+ »/.test(e.stat)`);
  // The first slice's key (Q on a QWERTY keyboard) plays it once, past the A-B loop inside it, and pauses at its end.
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'key',
        id: 'clavier',
        actions: [
          { type: 'keyDown', value: 'q' },
          { type: 'keyUp', value: 'q' },
        ],
      },
    ],
  });
  const joue = await onde(s, `e.pause && e.tete > ${e.coupes[0]} - 0.5`);
  // Late on a loaded machine, but well before the track's end, where playing on would stop.
  assert.ok(joue.tete < e.coupes[0] + 2, `paused at ${joue.tete} s, the slice ends at ${e.coupes[0]} s`);
  const lieu = (await s.invoquer('extraction_dossier', {})).ok;
  const nomDossier = /« (.+) »/.exec(fin.stat)[1];
  assert.ok(lieu.endsWith(nomDossier), `${nomDossier} names the extracts folder ${lieu}`);
  // The extract of the first test and the two slices, which together last the whole track.
  const wav = readdirSync(lieu).filter((n) => n.endsWith('.wav'));
  assert.equal(wav.length, 3, wav.join(', '));
  const durees = wav.map((n) => Number(execFileSync('soxi', ['-D', join(lieu, n)]).toString()));
  assert.ok(
    durees.some((d) => Math.abs(d - e.coupes[0]) < 0.001),
    `a first slice of ${e.coupes[0]} s among ${durees}`,
  );
});

test('the play head dragged seeks while held and again on release; the middle button drags a zoomed view', async () => {
  const b = await boite(s);
  const y = await hauteurLibre(s, b);
  const x = (t) => b.x + (b.w * t) / DUREE;
  // Paused, a click inside the selection (2 s to 4 s) moves the head to 3 s without playing.
  await s.executer(`if (!window.__ulmaOnde.etat().pause) document.getElementById('playBtn').click();`);
  await onde(s, 'e.pause');
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: Math.round(x(3)), y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  const avant = await onde(s, 'e.pause && Math.abs(e.tete - 3) < 0.1');
  // Held: the head follows the pointer; released elsewhere, it plays from there.
  await glisser(s, x(avant.tete), [x(5.8), x(5.5)], y, 0, true);
  await onde(s, `e.geste === 'tete' && Math.abs(e.tete - 5.5) < 0.15`);
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: Math.round(x(4.6)), y, origin: 'viewport', duration: 60 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await onde(s, `e.geste === null && !e.pause && e.tete > 4.55 && e.tete < 7.9`);
  await s.executer(`document.getElementById('playBtn').click();`);
  await onde(s, 'e.pause');
  // Three notches of Ctrl + wheel zoom in around the middle; a middle-button drag of 120 px to the left shows later times.
  await s.executer(
    `const c = document.getElementById('waveCanvas');
     for (let i = 0; i < 3; i++) c.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, clientX: arguments[0], clientY: arguments[1], bubbles: true, cancelable: true }));`,
    [Math.round(b.x + b.w / 2), y],
  );
  const z0 = (await onde(s, 'e.z && e.z.b - e.z.a < 4')).z;
  await glisser(s, b.x + b.w / 2, [b.x + b.w / 2 - 60, b.x + b.w / 2 - 120], y, 1);
  // The driver's middle-button release does not always reach the page: the driver lets go of
  // everything, and a release is sent to the page as well (a second one is ignored).
  await s.commande('DELETE', '/actions');
  await s.executer(
    `document.getElementById('wave').dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 1, buttons: 0, clientX: arguments[0], clientY: arguments[1] }));`,
    [Math.round(b.x + b.w / 2 - 120), y],
  );
  const w = z0.b - z0.a;
  const attendu = z0.a + (120 / b.w) * w;
  const apres = await onde(s, `e.geste === null && e.z && Math.abs(e.z.a - ${attendu}) < ${0.03 * w}`);
  assert.ok(Math.abs(apres.z.b - apres.z.a - w) < 1e-9, `the window keeps its width: ${JSON.stringify(apres.z)} from ${JSON.stringify(z0)}`);
  await s.executer(
    `document.getElementById('wave').dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: arguments[0], clientY: arguments[1] }));`,
    [Math.round(b.x + b.w / 2), Math.round(b.y + b.h - 4)],
  );
  await onde(s, 'e.z === null');
});

test('the recording button records what plays and names the file it wrote', async () => {
  // The slice played before left the playback paused.
  await s.executer(`if (window.__ulmaOnde.etat().pause) document.getElementById('playBtn').click(); document.getElementById('recBtn').click();`);
  const r = await s.attendre(
    `const fin = Date.now() + 30000;
     const b = document.getElementById('recBtn');
     while (Date.now() < fin && !(b.classList.contains('rec-on') && document.getElementById('recT').textContent !== '0:00')) await new Promise((f) => setTimeout(f, 50));
     return b.classList.contains('rec-on') ? document.getElementById('recT').textContent : 'not recording';`,
  );
  assert.match(String(r.ok), /^0:0[1-9]/, JSON.stringify(r));
  await s.executer(`document.getElementById('recBtn').click();`);
  const fin = await onde(s, `/^Enregistré « .+ »/.test(e.stat)`);
  const nom = /« (.+) »/.exec(fin.stat)[1];
  const lieu = (await s.invoquer('enregistrement_dossier', {})).ok;
  const chemin = join(lieu, nom.endsWith('.wav') ? nom : `${nom}.wav`);
  assert.ok(existsSync(chemin), `${chemin} is on disk`);
  const d = Number(execFileSync('soxi', ['-D', chemin]).toString());
  assert.ok(d >= 0.95, `${d} s recorded, at least the whole second shown on the button`);
});

test('a marker set with R is there again after a restart; extracts go to the folder chosen in the settings, and a missing chosen recordings folder is told while the default serves', async () => {
  await s.executer(`document.activeElement?.blur?.(); document.body.focus();`);
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'key',
        id: 'clavier',
        actions: [
          { type: 'keyDown', value: 'r' },
          { type: 'keyUp', value: 'r' },
        ],
      },
    ],
  });
  const e = await onde(s, 'e.reperes.length === 1');
  const t = e.reperes[0];
  // The next session also has chosen folders in its settings: a usable one for extracts, a missing one for recordings.
  await s.executer(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') ?? '{}'); c.dosExt = arguments[0]; c.dosEnr = arguments[1]; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    [choisi(), join(maison, 'absent')],
  );
  await s.fermer();
  s = await ouvrir();
  await jouerEtAttendre(s);
  const apres = await onde(s, 'e.reperes.length === 1');
  assert.ok(Math.abs(apres.reperes[0] - t) < 1e-3, `${apres.reperes[0]} after a restart, ${t} before`);
  // The session opened here ends with this test: the chosen folders are checked in it.
  // The whole track as the selection (Ctrl + Alt + A), away from wherever the head and the marker are.
  await s.executer(`document.activeElement?.blur?.(); document.body.focus();`);
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'key',
        id: 'clavier',
        actions: ['\uE009', '\uE00A', 'a', 'a', '\uE00A', '\uE009'].map((value, i) => ({ type: i < 3 ? 'keyDown' : 'keyUp', value })),
      },
    ],
  });
  await onde(s, `e.sel && e.sel.a === 0 && Math.abs(e.sel.b - ${DUREE}) < 0.01`);
  const clic = await s.attendre(
    `const fin = Date.now() + 30000;
     let b = null;
     while (Date.now() < fin && !(b = document.querySelector('.lbc-sel:not([hidden]) .lbc-extraire:not(:disabled)'))) await new Promise((f) => setTimeout(f, 50));
     b?.click();
     return !!b;`,
  );
  assert.equal(clic.ok, true, 'the selection bar shows an enabled Extract button');
  const fin = await onde(s, `/^Extrait « .+\\.wav »/.test(e.stat)`);
  assert.ok(!fin.stat.includes('(Le dossier choisi'), fin.stat);
  const nom = /« (.+\.wav) »/.exec(fin.stat)[1];
  assert.ok(existsSync(join(choisi(), nom)), `${nom} is in ${choisi()}: ${readdirSync(choisi())}`);
  assert.equal((await s.invoquer('extraction_dossier', { vers: choisi() })).ok, choisi());
  // Recording: the start says the chosen folder was unusable, and the file goes to the default folder.
  await s.executer(`if (window.__ulmaOnde.etat().pause) document.getElementById('playBtn').click(); document.getElementById('recBtn').click();`);
  const debut = await onde(s, `e.stat.startsWith('Enregistrement de ce que vous entendez')`);
  assert.ok(debut.stat.includes('(Le dossier choisi n’était pas utilisable'), debut.stat);
  const defaut = (await s.invoquer('enregistrement_dossier', {})).ok;
  assert.ok(debut.stat.includes(defaut), `${debut.stat} names ${defaut}`);
  const r = await s.attendre(
    `const fin = Date.now() + 30000;
     const b = document.getElementById('recBtn');
     while (Date.now() < fin && !(b.classList.contains('rec-on') && document.getElementById('recT').textContent !== '0:00')) await new Promise((f) => setTimeout(f, 50));
     b.click();
     return true;`,
  );
  assert.equal(r.ok, true, JSON.stringify(r));
  const enr = await onde(s, `/^Enregistré « .+ »/.test(e.stat)`);
  const n = /« (.+) »/.exec(enr.stat)[1];
  assert.ok(existsSync(join(defaut, n.endsWith('.wav') ? n : `${n}.wav`)), `${n} is in ${defaut}`);
});
