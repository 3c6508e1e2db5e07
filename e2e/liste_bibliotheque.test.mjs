// The library in the real window with the real back end: a folder of 20,000
// files, the filter grammar, sorting by tags and duration, keyboard selection,
// the row menu; and the same page opened as a plain file in headless Chromium.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { Session, variable } from './webdriver.mjs';

const HOME = variable('HOME');
const MUSIQUE = join(HOME, 'Music');
const GRAND = join(MUSIQUE, 'Grand');
const TRI = join(MUSIQUE, 'Tri');
const PROFIL = join(variable('XDG_DATA_HOME'), 'com.brisvanestudios.ulma', 'webview');
const RACINE = join(dirname(fileURLToPath(import.meta.url)), '..');
const N = 20000;

function wav(chemin, secondes = 0.2) {
  execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', chemin, 'trim', '0', String(secondes)]);
}

function flac(chemin, secondes, titre, artiste) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `anullsrc=r=8000:cl=mono`, '-t', String(secondes), '-metadata', `title=${titre}`, '-metadata', `artist=${artiste}`, chemin]);
}

/** Names of the big folder: a few kicks and rooms among numbered tracks. */
function nomGrand(i) {
  if (i % 1000 === 1) return `kick big room ${i}.wav`;
  if (i % 1000 === 2) return `kick hard ${i}.wav`;
  return `piste ${i}.wav`;
}

async function demarrer() {
  const s = await Session.ouvrir({});
  const r = await s.attendre(`
    for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50));
    return document.documentElement.dataset.pret === '1';`);
  assert.deepEqual(r, { ok: true }, 'start-up did not finish');
  return s;
}

async function avec(corps) {
  const s = await demarrer();
  try {
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

async function ouvrirDossier(s, chemin) {
  await s.executer(`
    const trouver = () => [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[0]);
    if (!trouver()) [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[1])?.querySelector('.pli')?.click();`, [chemin, dirname(chemin)]);
  const r = await s.attendre(`
    for (let k = 0; k < 200; k++) {
      const b = [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[0]);
      if (b) { if (b.getAttribute('aria-current') !== 'true') b.click(); break; }
      await new Promise((f) => setTimeout(f, 50));
    }
    for (let k = 0; k < 400; k++) {
      const c = document.querySelector('#tree [aria-current="true"]');
      if (c && c.title === arguments[0] && document.querySelector('#rows tr[data-id]')) return true;
      await new Promise((f) => setTimeout(f, 50));
    }
    return false;`, [chemin]);
  assert.deepEqual(r, { ok: true }, `folder ${chemin} did not open`);
}

const noms = (s) => s.executer(`return [...document.querySelectorAll('#rows tr[data-id]')].map((tr) => tr.querySelector('td').textContent);`);
const choisies = (s) => s.executer(`return [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.querySelector('td').textContent);`);

async function filtrer(s, texte) {
  await s.executer(`const f = document.getElementById('filter'); f.value = arguments[0]; f.dispatchEvent(new Event('input'));`, [texte]);
  await s.attendre(`await new Promise((f) => setTimeout(f, 300)); return true;`);
}

async function touche(s, key, mods = {}) {
  await s.executer(
    `document.getElementById('listTable').focus(); document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], code: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }));`,
    [key, mods],
  );
}

mkdirSync(GRAND, { recursive: true });
mkdirSync(TRI, { recursive: true });
if (!existsSync(join(GRAND, nomGrand(N - 1)))) {
  const modele = join(HOME, 'modele.wav');
  wav(modele);
  for (let i = 0; i < N; i++) copyFileSync(modele, join(GRAND, nomGrand(i)));
  rmSync(modele);
}
flac(join(TRI, 'a.flac'), 3, 'Zèbre', 'élodie');
flac(join(TRI, 'b.flac'), 1, 'Été', 'Zoé');
flac(join(TRI, 'c.flac'), 2, 'abeille', 'Anne');

test('a folder of 20,000 files shows at once, virtualised, and the filter follows its grammar', async () => {
  rmSync(PROFIL, { recursive: true, force: true });
  await avec(async (s) => {
    const t0 = Date.now();
    await ouvrirDossier(s, GRAND);
    const ms = Date.now() - t0;
    const e = await s.executer(`return { lignes: document.querySelectorAll('#rows tr[data-id]').length, resume: document.getElementById('statSum').textContent, journal: window.__RT0.err };`);
    assert.ok(e.lignes > 10 && e.lignes < 300, `only a window of rows is built (${e.lignes})`);
    assert.match(e.resume.replace(/\s/g, ''), /20[,.\u202f]?000/);
    assert.deepEqual(e.journal, []);
    assert.ok(ms < 20000, `opening took ${ms} ms`);

    await touche(s, 'End');
    assert.deepEqual(await choisies(s), ['piste 19999.wav']);
    await touche(s, 'Home');
    assert.deepEqual(await choisies(s), ['kick big room 1.wav']);

    await filtrer(s, 'kick -"big room"');
    const k = await noms(s);
    assert.equal(k.length, 20);
    assert.ok(k.every((n) => n.startsWith('kick hard')), k.join());
    // two terms: a pattern and a word with a joker, both required
    await filtrer(s, '*room 1?01*');
    const coll = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });
    const attendus = Array.from({ length: N }, (_, i) => nomGrand(i)).filter((n) => n.includes('room') && /1.01/.test(n)).sort(coll.compare);
    assert.deepEqual(await noms(s), attendus);
    await filtrer(s, '');
    assert.ok((await noms(s)).length > 10);
  });
});

test('sorting by title, artist and duration uses French collation; keys and the row menu select', async () => {
  await avec(async (s) => {
    await ouvrirDossier(s, TRI);
    // the tags arrive from the metadata service: the title column shows
    const r = await s.attendre(`
      for (let k = 0; k < 200; k++) {
        if (document.querySelector('#listTable th[data-k="titre"]') && document.querySelector('#rows td.c-duration')?.textContent) return true;
        await new Promise((f) => setTimeout(f, 50));
      }
      return false;`);
    assert.deepEqual(r, { ok: true }, 'tag columns did not show');
    const trier = (k) => s.executer(`document.querySelector('#listTable th[data-k="' + arguments[0] + '"]').click();`, [k]);
    const titres = () => s.executer(`return [...document.querySelectorAll('#rows td.c-titre')].map((td) => td.textContent);`);
    await trier('titre');
    assert.deepEqual(await titres(), ['abeille', 'Été', 'Zèbre']);
    await trier('titre');
    assert.deepEqual(await titres(), ['Zèbre', 'Été', 'abeille']);
    await trier('artiste');
    assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#rows td.c-artiste')].map((td) => td.textContent);`), ['Anne', 'élodie', 'Zoé']);
    await trier('duration');
    assert.deepEqual(await noms(s), ['b.flac', 'c.flac', 'a.flac']);
    assert.equal(await s.executer(`return document.querySelector('#listTable th[data-k="duration"]').getAttribute('aria-sort');`), 'ascending');

    await touche(s, 'Home');
    await touche(s, 'ArrowDown', { shiftKey: true });
    assert.deepEqual(await choisies(s), ['b.flac', 'c.flac']);
    await touche(s, 'ArrowDown');
    assert.deepEqual(await choisies(s), ['a.flac']);
    await touche(s, 'a', { ctrlKey: true });
    assert.deepEqual(await choisies(s), ['b.flac', 'c.flac', 'a.flac']);

    const menu = await s.executer(`
      const td = document.querySelector('#rows tr[data-id] td');
      const r = td.getBoundingClientRect();
      td.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
      const m = document.querySelector('.menu-liste') ?? document.querySelector('[role="menu"]');
      return m ? m.textContent : null;`);
    assert.match(menu ?? '', /^(Lire|Play)/);
    assert.match(menu ?? '', /(Copier les 3 chemins|Copy the 3 paths)/);
    assert.deepEqual(await s.executer(`return window.__RT0.err;`), []);
  });
});

test('the page opened as a plain file runs in reduced mode without errors', () => {
  // The page as the build bundled it (the program embeds the same file).
  const page = join(RACINE, process.env.ULMA_BUILD ?? 'build', 'page', 'Ulma.html');
  const profil = mkdtempSync(join(tmpdir(), 'chromium-'));
  const r = spawnSync('chromium', ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', `--user-data-dir=${profil}`,
    '--enable-logging=stderr', '--v=0', '--virtual-time-budget=4000', '--dump-dom', `file://${page}`], { encoding: 'utf8', timeout: 60000 });
  rmSync(profil, { recursive: true, force: true });
  assert.match(r.stdout, /data-pret="1"/, 'start-up did not finish');
  assert.match(r.stdout, /(Aucun dossier ouvert|No folder open)\./);
  const erreurs = r.stderr.split('\n').filter((l) => /CONSOLE|Uncaught/.test(l));
  assert.deepEqual(erreurs, []);
});
