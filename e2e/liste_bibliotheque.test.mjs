// The library in the real window with the real back end: a folder of 20,000
// files, the filter grammar, sorting by tags and duration, keyboard selection,
// the row menu; and the same page opened as a plain file in headless Chromium.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { cheminPage, Chromium, servirPage } from './chromium.mjs';
import { Session, variable } from './webdriver.mjs';

const HOME = variable('HOME');
const MUSIQUE = join(HOME, 'Music');
const GRAND = join(MUSIQUE, 'Grand');
const TRI = join(MUSIQUE, 'Tri');
const PROFIL = join(variable('XDG_DATA_HOME'), 'com.brisvanestudios.ulma', 'webview');
const N = 20000;

function wav(chemin, secondes = 0.2) {
  execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', chemin, 'trim', '0', String(secondes)]);
}

function flac(chemin, secondes, titre, artiste) {
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `anullsrc=r=8000:cl=mono`,
    '-t',
    String(secondes),
    '-metadata',
    `title=${titre}`,
    '-metadata',
    `artist=${artiste}`,
    chemin,
  ]);
}

/** Names of the big folder: a few kicks and rooms among numbered tracks. */
function nomGrand(i) {
  if (i % 1000 === 1) return `kick big room ${i}.wav`;
  if (i % 1000 === 2) return `kick hard ${i}.wav`;
  return `piste ${i}.wav`;
}

async function demarrer() {
  const s = await Session.ouvrir({});
  await s.attendreDemarrage();
  return s;
}

async function avec(corps) {
  const s = await demarrer();
  // The texts checked are the reference (French) ones.
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  try {
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

async function ouvrirDossier(s, chemin) {
  await s.executer(
    `
    const trouver = () => [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[0]);
    if (!trouver()) [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[1])?.querySelector('.pli')?.click();`,
    [chemin, dirname(chemin)],
  );
  const r = await s.attendre(
    `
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
    return false;`,
    [chemin],
  );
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
    // Keys move the selection without playing: with one-click play, Home and End play the row
    // they reach, and the playback then follows on through these 0.2 s files, the selection with it.
    await s.recharger(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.lang = 'fr'; c.singleClick = false;
      localStorage.setItem('ulma:settings', JSON.stringify(c));`);
    await s.attendreDemarrage();
    const t0 = Date.now();
    await ouvrirDossier(s, GRAND);
    const ms = Date.now() - t0;
    const e = await s.executer(
      `return { lignes: document.querySelectorAll('#rows tr[data-id]').length, resume: document.getElementById('statSum').textContent, journal: window.__RT0.err };`,
    );
    assert.ok(e.lignes > 10 && e.lignes < 300, `only a window of rows is built (${e.lignes})`);
    assert.match(e.resume.replace(/\s/g, ''), /20[,.\u202f]?000/);
    assert.deepEqual(e.journal, []);
    assert.ok(ms < 20000, `opening took ${ms} ms`);
    // after the change of language made at start, each header holds one label
    const entetes = await s.executer(
      `return [...document.querySelectorAll('#listTable thead th')].map((th) => [th.textContent, th.querySelector('.lab').textContent]);`,
    );
    assert.deepEqual(
      entetes.map(([a]) => a),
      entetes.map(([, b]) => b),
    );
    assert.equal(entetes[0][0], 'Nom');

    // Scrolled a frame at a time, down, up and down faster: the rows built are always a run of
    // the sorted list, each row showing its own record (rows leaving the window serve the ones
    // entering it); after a pause the rows on screen show what the metadata service read.
    const coll = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });
    const tries = Array.from({ length: N }, (_, i) => nomGrand(i)).sort(coll.compare);
    const vues = await s.attendre(`
      const w = document.getElementById('listWrap');
      const images = (n, pas) => new Promise((fin) => {
        let k = 0;
        const f = () => { w.scrollTop += pas; if (++k < n) requestAnimationFrame(f); else requestAnimationFrame(() => fin()); };
        requestAnimationFrame(f);
      });
      const lignes = () => [...document.querySelectorAll('#rows tr[data-id]')].map((tr) => {
        const td = tr.querySelector('td.c-name');
        return { soi: tr.id === 'row-' + tr.dataset.id, nom: td.textContent, chemin: td.title };
      });
      const vues = [];
      for (const [n, pas] of [[40, 120], [25, -90], [30, 240], [1, 0]]) { await images(n, pas); vues.push(lignes()); }
      const haut = w.getBoundingClientRect();
      const aLecran = () => [...document.querySelectorAll('#rows tr[data-id]')].filter((tr) => { const b = tr.getBoundingClientRect(); return b.bottom > haut.top + 30 && b.top < haut.bottom; });
      for (let k = 0; k < 200 && !aLecran().every((tr) => tr.querySelector('td.c-duration').textContent !== '' && tr.querySelector('td.c-ext .canaux')?.textContent === 'M'); k++) await new Promise((f) => setTimeout(f, 50));
      vues.push(aLecran().map((tr) => tr.querySelector('td.c-name').textContent + ' ' + tr.querySelector('td.c-duration').textContent + ' ' + tr.querySelector('td.c-ext').textContent));
      return vues;`);
    assert.ok(vues.ok, JSON.stringify(vues));
    const apresPause = vues.ok.pop();
    for (const v of vues.ok) {
      const i0 = tries.indexOf(v[0]?.nom);
      assert.ok(i0 >= 0 && v.length > 10, `rows built: ${v.length}, first ${v[0]?.nom}`);
      v.forEach((l, j) => {
        assert.equal(l.nom, tries[i0 + j], `row ${j} after ${v[0].nom}`);
        assert.ok(l.soi && l.chemin === join(GRAND, l.nom), JSON.stringify(l));
      });
    }
    assert.ok(apresPause.length > 5 && apresPause.every((l) => /\.wav 0:00[.,]20 WAV M$/.test(l)), apresPause.join(' | '));

    await touche(s, 'End');
    assert.deepEqual(await choisies(s), ['piste 19999.wav']);
    await touche(s, 'Home');
    assert.deepEqual(await choisies(s), ['kick big room 1.wav']);

    await filtrer(s, 'kick -"big room"');
    const k = await noms(s);
    assert.equal(k.length, 20);
    assert.ok(
      k.every((n) => n.startsWith('kick hard')),
      k.join(),
    );
    // two terms: a pattern and a word with a joker, both required
    await filtrer(s, '*room 1?01*');
    const attendus = Array.from({ length: N }, (_, i) => nomGrand(i))
      .filter((n) => n.includes('room') && /1.01/.test(n))
      .sort(coll.compare);
    assert.deepEqual(await noms(s), attendus);
    await filtrer(s, '');
    assert.ok((await noms(s)).length > 10);

    // Selection by pattern: the dialog counts while the pattern is typed, Enter applies it,
    // the pattern is kept for the next time, Escape changes nothing.
    const dialogue = () =>
      s.executer(`const d = document.querySelector('[role="dialog"].motif');
      return d && { titre: d.querySelector('h2').textContent, motif: d.querySelector('input').value, compte: d.querySelector('.motif-compte').textContent, focus: document.activeElement === d.querySelector('input') };`);
    const dansDialogue = (key) =>
      s.executer(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true }));`, [key]);
    const statut = () => s.executer(`return document.getElementById('stat').textContent;`);
    await touche(s, 'Home');
    await touche(s, '+', { code: 'NumpadAdd', altKey: true });
    const d0 = await dialogue();
    assert.deepEqual(
      { ...d0, compte: d0?.compte.replace(/\D/g, '') },
      { titre: 'Choisir des fichiers par motif', motif: '*.wav', compte: String(N), focus: true },
    );
    await s.executer(`const i = document.querySelector('.motif input'); i.value = arguments[0]; i.dispatchEvent(new Event('input'));`, [
      'KICK hard*; *big room 1?01*',
    ]);
    assert.equal((await dialogue()).compte, '21 fichiers correspondent.');
    await dansDialogue('Enter');
    assert.equal(await dialogue(), null);
    assert.equal(await statut(), '21 fichiers ajoutés à la sélection.');
    assert.equal(await s.executer(`return document.activeElement.id;`), 'listTable');
    // shown alone, every kick is built: the selection is the pattern's files and the focused row
    const pris = Array.from({ length: N }, (_, i) => nomGrand(i)).filter((n) => /^kick hard|big room 1001\./.test(n) || n === 'kick big room 1.wav');
    await filtrer(s, 'kick');
    assert.deepEqual(await choisies(s), pris.sort(coll.compare));
    await filtrer(s, '');
    await touche(s, '-', { code: 'NumpadSubtract', altKey: true });
    assert.deepEqual(await dialogue(), {
      titre: 'Retirer des fichiers de la sélection',
      motif: 'KICK hard*; *big room 1?01*',
      compte: '21 fichiers correspondent.',
      focus: true,
    });
    await dansDialogue('Escape');
    assert.equal(await dialogue(), null);
    await touche(s, '-', { code: 'NumpadSubtract', altKey: true });
    await dansDialogue('Enter');
    assert.equal(await statut(), '21 fichiers retirés de la sélection.');
    assert.deepEqual(await choisies(s), ['kick big room 1.wav']);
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
    await s.executer(`document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));`);
    assert.equal(await s.executer(`return document.querySelector('.menu-liste');`), null);

    const montre = () => s.executer(`return document.querySelector('#tree [aria-current="true"]')?.title;`);
    const attendreMontre = (chemin) =>
      s.attendre(
        `
      for (let k = 0; k < 200; k++) {
        if (document.querySelector('#tree [aria-current="true"]')?.title === arguments[0] && document.querySelector('#rows tr[aria-selected="true"]')) return true;
        await new Promise((f) => setTimeout(f, 25));
      }
      return false;`,
        [chemin],
      );
    // Ctrl + Shift + wheel over the tree: the previous folder that has files, its first file chosen.
    // Sorted by name: that folder's files share one duration, and durations still arriving
    // would re-sort a duration order between the two reads below.
    // The chosen file plays, and these 0.2 s files follow on, the selection with them: the
    // first row selected once the folder shows is recorded as it happens.
    await trier('name');
    await s.executer(
      `
      window.__premiereChoisie = null;
      const obs = new MutationObserver(() => {
        if (window.__premiereChoisie !== null || document.querySelector('#tree [aria-current="true"]')?.title !== arguments[0]) return;
        const tr = document.querySelector('#rows tr[aria-selected="true"]');
        if (tr) { window.__premiereChoisie = tr.querySelector('td').textContent; obs.disconnect(); }
      });
      obs.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['aria-selected', 'aria-current'], childList: true });
      document.getElementById('tree').dispatchEvent(new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));`,
      [GRAND],
    );
    assert.deepEqual(await attendreMontre(GRAND), { ok: true });
    const premier = Array.from({ length: N }, (_, i) => nomGrand(i)).sort(new Intl.Collator('fr', { numeric: true, sensitivity: 'base' }).compare)[0];
    assert.equal(await s.executer(`return window.__premiereChoisie;`), premier);

    // A pasted path: its folder opens and the file is chosen; a pasted folder opens.
    const coller = (texte) =>
      s.executer(
        `
      document.activeElement?.blur();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', ctrlKey: true, bubbles: true, cancelable: true }));
      const dt = new DataTransfer();
      dt.setData('text/plain', arguments[0]);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));`,
        [texte],
      );
    await coller(`  "${TRI}/c.flac"\n`);
    assert.deepEqual(await attendreMontre(TRI), { ok: true });
    // The folder may show its last chosen rows for a moment, and its rows are rebuilt as it
    // loads, before the pasted file alone is chosen: wait for that whole selection.
    const seule = await s.attendre(`
      const lire = () => [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.querySelector('td').textContent);
      for (let k = 0; k < 400; k++) {
        if (lire().join('|') === 'c.flac') return lire();
        await new Promise((f) => setTimeout(f, 25));
      }
      return lire();`);
    assert.deepEqual(seule, { ok: ['c.flac'] });
    await coller(`${GRAND}/`);
    assert.deepEqual(
      await s.attendre(
        `for (let k = 0; k < 200 && document.querySelector('#tree [aria-current="true"]')?.title !== arguments[0]; k++) await new Promise((f) => setTimeout(f, 25)); return true;`,
        [GRAND],
      ),
      { ok: true },
    );
    assert.equal(await montre(), GRAND);
    // Backspace: the parent folder, then above the Music root the folder that holds it.
    const monte = async (chemin) => {
      await touche(s, 'Backspace');
      await s.attendre(
        `for (let k = 0; k < 200 && document.querySelector('#tree [aria-current="true"]')?.title !== arguments[0]; k++) await new Promise((f) => setTimeout(f, 25)); return true;`,
        [chemin],
      );
      return montre();
    };
    assert.equal(await monte(MUSIQUE), MUSIQUE);
    assert.equal(await monte(HOME), HOME);
    assert.deepEqual(await s.executer(`return window.__RT0.err;`), []);
  });
});

test('in a plain browser the picked folder is read, remembered, restored at the next start and forgotten when removed', async () => {
  const { adresse, fermer } = await servirPage();
  const c = await Chromium.ouvrir();
  try {
    // The page as a plain file: reduced mode, the empty state, no error.
    assert.equal(await c.aller(`file://${cheminPage()}`), true, 'start-up did not finish');
    assert.match(await c.evaluer(`document.getElementById('listEmpty').textContent`), /(Aucun dossier ouvert|No folder open)\./);
    assert.deepEqual(await c.evaluer(`window.__RT0.err`), []);
    // Favourites are folders of the disk: no favourites button outside the program.
    assert.equal(await c.evaluer(`getComputedStyle(document.getElementById('favBtn')).display`), 'none');

    // The system's picker answers a folder of the page's private storage.
    await c.avantChaquePage(`window.showDirectoryPicker = async (o) => {
      window.__options = o;
      return (await navigator.storage.getDirectory()).getDirectoryHandle('Sons');
    };`);
    assert.equal(await c.aller(adresse), true, 'start-up did not finish');
    await c.evaluer(`(async () => {
      const d = await (await navigator.storage.getDirectory()).getDirectoryHandle('Sons', { create: true });
      const ecrire = async (dir, nom) => { const w = await (await dir.getFileHandle(nom, { create: true })).createWritable(); await w.write(new Uint8Array(44)); await w.close(); };
      for (const nom of ['b.mp3', 'a.wav', 'notes.txt', '.wav']) await ecrire(d, nom);
      await ecrire(await d.getDirectoryHandle('Kicks', { create: true }), 'k.flac');
    })()`);
    const arbre = `[...document.querySelectorAll('#tree .noeud')].map((n) => n.querySelector('.n').textContent + ':' + n.querySelector('.cnt').textContent)`;
    const lignes = `[...document.querySelectorAll('#rows tr[data-id]')].map((tr) => tr.querySelector('td').textContent)`;
    const souvenirs = `new Promise((ok) => { const r = indexedDB.open('ulma', 1); r.onsuccess = () => { const q = r.result.transaction('dirs').objectStore('dirs').getAll(); q.onsuccess = () => ok(q.result.map((x) => ({ id: x.id, name: x.name, dossier: x.handle.kind }))); }; })`;
    const attendre = (js) =>
      c.evaluer(
        `(async () => { for (let k = 0; k < 200; k++) { const v = ${js}; if (v) return v; await new Promise((f) => setTimeout(f, 25)); } return null; })()`,
      );

    await c.evaluer(`document.getElementById('openDir').click()`);
    assert.deepEqual(await attendre(`(${lignes}).length === 2 && ${lignes}`), ['a.wav', 'b.mp3']);
    assert.deepEqual(await c.evaluer(arbre), ['Sons:3', 'Kicks:1']);
    assert.deepEqual(await c.evaluer(`window.__options`), { id: 'ulma', mode: 'read' });
    const s1 = await c.evaluer(souvenirs);
    assert.equal(s1.length, 1);
    assert.match(s1[0].id, /^h[0-9a-z]+$/);
    assert.deepEqual({ ...s1[0], id: 0 }, { id: 0, name: 'Sons', dossier: 'directory' });

    // Next start: the granted folder opens by itself; picking it again keeps one root and one record.
    assert.equal(await c.aller(adresse), true, 'start-up did not finish');
    assert.deepEqual(await attendre(`(${lignes}).length === 2 && ${lignes}`), ['a.wav', 'b.mp3']);
    await c.evaluer(`document.getElementById('openDir').click()`);
    assert.match(
      await attendre(`/Sons/.test(document.getElementById('stat').textContent) && document.getElementById('stat').textContent`),
      /(« Sons » est déjà dans la liste|“Sons” is already in the list)\./,
    );
    assert.deepEqual(await c.evaluer(arbre), ['Sons:3', 'Kicks:1']);
    assert.deepEqual(
      (await c.evaluer(souvenirs)).map((x) => x.id),
      [s1[0].id],
    );

    // Removed from the tree: forgotten, nothing comes back at the next start.
    await c.evaluer(`document.querySelector('#tree .noeud .retirer').click()`);
    assert.deepEqual(await attendre(`(${souvenirs}).then((l) => l.length === 0)`), true);
    assert.equal(await c.aller(adresse), true, 'start-up did not finish');
    assert.deepEqual(await c.evaluer(arbre), []);
    assert.deepEqual(await c.evaluer(`window.__RT0.err`), []);
    assert.deepEqual(c.erreurs, []);
  } finally {
    await c.fermer();
    fermer();
  }
});
