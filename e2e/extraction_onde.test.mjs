// The waveform view in the real window, on a profile of its own: the peaks of the
// played track arrive, a drag draws the A-B selection, Extract writes the WAV of that
// selection (checked on disk) and the status names it, and a marker set with R is
// there again after a restart of the program on the same profile.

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
  for (const [k, d] of [['XDG_CONFIG_HOME', '.config'], ['XDG_DATA_HOME', '.local/share'], ['XDG_CACHE_HOME', '.cache']]) {
    env[k] = join(maison, d);
    mkdirSync(env[k], { recursive: true });
  }
  dossier = join(maison, 'Music', 'Onde');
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

/** The waveform canvas's box in the viewport. */
const boite = (t) => t.executer(`const r = document.getElementById('waveCanvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);

test('the waveform appears, a drag selects, Extract writes the selection and says its name', async () => {
  await jouerEtAttendre(s);
  const b = await boite(s);
  assert.ok(b.w > 200 && b.h > 96, JSON.stringify(b));
  // From 25 % to 75 % of the width, through the middle of the lanes.
  const y = Math.round(b.y + b.h / 2);
  const x0 = Math.round(b.x + b.w * 0.25);
  const x1 = Math.round(b.x + b.w * 0.75);
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: x0, y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', x: Math.round((x0 + x1) / 2), y, origin: 'viewport', duration: 60 },
          { type: 'pointerMove', x: x1, y, origin: 'viewport', duration: 60 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  const e = await onde(s, 'e.sel && e.sel.b - e.sel.a > 1');
  const attendu = (DUREE * (x1 - x0)) / b.w;
  assert.ok(Math.abs(e.sel.b - e.sel.a - attendu) < 0.1, `selection ${JSON.stringify(e.sel)}, expected ${attendu} s`);
  assert.ok(Math.abs(e.sel.a - (DUREE * (x0 - b.x)) / b.w) < 0.1, JSON.stringify(e.sel));
  // The selection bar is over the waveform; its Extract button writes the file.
  const clic = await s.executer(`const b = document.querySelector('.lbc-sel:not([hidden]) .lbc-extraire'); if (!b || b.disabled) return false; b.click(); return true;`);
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
  const touches = (...v) => s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [...v.map((value) => ({ type: 'keyDown', value })), ...[...v].reverse().map((value) => ({ type: 'keyUp', value }))] }] });
  await touches('\uE009', '\uE00A', 'a');
  await onde(s, `e.sel && e.sel.a === 0 && Math.abs(e.sel.b - ${DUREE}) < 0.01 && e.stat === 'Tout le morceau est choisi.'`);
  await touches('\uE009', '\uE00A', 'a');
  await onde(s, `e.sel && Math.abs(e.sel.a - ${avant.a}) < 1e-9 && Math.abs(e.sel.b - ${avant.b}) < 1e-9 && e.stat === 'Sélection d’avant rétablie.'`);
  await touches('\uE009', '\uE008', 'F');
  await onde(s, `e.sel && Math.abs(e.sel.a - ${avant.a}) < 1e-9 && Math.abs(e.sel.b - ${(avant.a + avant.b) / 2}) < 1e-9 && e.stat.startsWith('Sélection A-B : ')`);
});

test('Alt + click cuts the track in two slices, the first one\'s key plays it once, and the slices bar exports both', async () => {
  const b = await boite(s);
  const x = Math.round(b.x + b.w * 0.5);
  const y = Math.round(b.y + b.h / 2);
  await s.commande('POST', '/actions', {
    actions: [
      { type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE00A' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: '\uE00A' }] },
      { type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause' }] },
    ],
  });
  const e = await onde(s, 'e.coupes.length === 1');
  assert.ok(Math.abs(e.coupes[0] - DUREE / 2) < 0.1, JSON.stringify(e.coupes));
  const clic = await s.executer(`const b = document.querySelector('.lbc-tr:not([hidden]) .lbc-tr-exporter'); if (!b || b.disabled) return document.querySelector('.lbc-tr')?.outerHTML ?? 'no bar'; b.click(); return true;`);
  assert.equal(clic, true, 'the slices bar shows an enabled Export button');
  const fin = await onde(s, `/^2 tranches exportées dans « .+ »/.test(e.stat)`);
  // The first slice's key (Q on a QWERTY keyboard) plays it once, past the A-B loop inside it, and pauses at its end.
  await s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: 'q' }, { type: 'keyUp', value: 'q' }] }] });
  const joue = await onde(s, `e.pause && e.tete > ${e.coupes[0]} - 0.5`);
  assert.ok(joue.tete < e.coupes[0] + 0.5, `paused at ${joue.tete} s, the slice ends at ${e.coupes[0]} s`);
  const lieu = (await s.invoquer('extraction_dossier', {})).ok;
  const nomDossier = /« (.+) »/.exec(fin.stat)[1];
  assert.ok(lieu.endsWith(nomDossier), `${nomDossier} names the extracts folder ${lieu}`);
  // The extract of the first test and the two slices, which together last the whole track.
  const wav = readdirSync(lieu).filter((n) => n.endsWith('.wav'));
  assert.equal(wav.length, 3, wav.join(', '));
  const durees = wav.map((n) => Number(execFileSync('soxi', ['-D', join(lieu, n)]).toString()));
  assert.ok(durees.some((d) => Math.abs(d - e.coupes[0]) < 0.001), `a first slice of ${e.coupes[0]} s among ${durees}`);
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

test('a marker set with R is there again after a restart', async () => {
  await s.executer(`document.activeElement?.blur?.(); document.body.focus();`);
  await s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: 'r' }, { type: 'keyUp', value: 'r' }] }] });
  const e = await onde(s, 'e.reperes.length === 1');
  const t = e.reperes[0];
  await s.fermer();
  s = await ouvrir();
  await jouerEtAttendre(s);
  const apres = await onde(s, 'e.reperes.length === 1');
  assert.ok(Math.abs(apres.reperes[0] - t) < 1e-3, `${apres.reperes[0]} after a restart, ${t} before`);
});
