// The file operations in the real window: cut and paste with its undo, Delete with its
// 6-second grace and Ctrl + Z, a heart with three stars, the play queue, rename in place,
// target folders, and a deletion still waiting when the window closes.
//
// The session runs on a profile of its own, and each test works in folders of its own
// made before the start, with nothing playing when it begins: a failure leaves nothing
// that the next test depends on.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { attendreEtat, ouvrirDossier as ouvrirEtAttendre, accord as accordDans, sessionProfilPropre } from './outils.mjs';

let s;
let MAISON;
let MUSIQUE;
let CORBEILLE;

/** The folders of each test under ~/Music, and their files: [name, seconds]. */
const LONG = 300;
const JEUX = {
  couperA: [
    ['a1.wav', 8],
    ['a2.wav', 8],
    ['a3.wav', 8],
  ],
  couperB: [['b1.wav', 8]],
  // The played ones last far longer than a test, so playback never moves on by itself.
  grace: [
    ['a1.wav', LONG],
    ['a2.wav', LONG],
    ['a3.wav', LONG],
    ['a4.wav', LONG],
  ],
  notes: [
    ['a1.wav', 8],
    ['a2.wav', 8],
    ['a3.wav', 8],
  ],
  notesB: [['b1.wav', 8]],
  file: [
    ['a1.wav', LONG],
    ['a2.wav', LONG],
    ['a3.wav', LONG],
  ],
  renommer: [
    ['a1.wav', 8],
    ['a4.wav', 8],
  ],
  cible: [['b1.wav', 8]],
  source: [['a4.wav', 8]],
  arbreA: [['x.wav', 8]],
  arbreB: [['y.wav', 8]],
  fermer: [
    ['a1.wav', 8],
    ['a2.wav', 8],
    ['a3.wav', 8],
  ],
  epingle: [['e.wav', 8]],
};
const D = (jeu) => join(MUSIQUE, jeu);

/** A sine; 8 s files are 44.1 kHz stereo (their size is part of a stored rating), longer ones 8 kHz mono. */
const son = (chemin, secondes) =>
  execFileSync('sox', [
    '-n',
    '-r',
    secondes > 8 ? '8000' : '44100',
    '-c',
    secondes > 8 ? '1' : '2',
    '-b',
    '16',
    chemin,
    'synth',
    String(secondes),
    'sine',
    '440',
    'vol',
    '0.2',
  ]);

/** The original paths of what the Trash holds, sorted. */
const corbeille = () => {
  const infos = join(CORBEILLE, 'info');
  if (!existsSync(infos)) return [];
  return readdirSync(infos)
    .map((n) => /^Path=(.*)$/m.exec(readFileSync(join(infos, n), 'utf8'))?.[1])
    .filter(Boolean)
    .map((c) => decodeURIComponent(c))
    .sort();
};
const dossier = (d) => readdirSync(d).sort();

before(async () => {
  s = await sessionProfilPropre('operations', {
    avant: (maison) => {
      MAISON = maison;
      MUSIQUE = join(maison, 'Music');
      // Two more quick-access roots for the removal and order tests.
      for (const d of ['Documents', 'Videos']) mkdirSync(join(maison, d));
      CORBEILLE = join(maison, '.local', 'share', 'Trash');
      for (const [jeu, fichiers] of Object.entries(JEUX)) {
        mkdirSync(D(jeu), { recursive: true });
        for (const [n, secondes] of fichiers) son(join(D(jeu), n), secondes);
      }
    },
  });
  await s.attendreDemarrage();
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
});

after(async () => {
  await s?.fermer();
});

const ouvrirDossier = (chemin) => ouvrirEtAttendre(s, chemin, MUSIQUE);

const ETAT = `
  const etat = () => {
    const nom = (tr) => tr.querySelector('td.c-name').firstChild?.nodeType === 3 ? tr.querySelector('td.c-name').firstChild.data : tr.querySelector('td.c-name').childNodes[1]?.data;
    const tr = document.querySelector('#rows tr.en-cours');
    return {
      dossier: document.querySelector('#tree [aria-current="true"]')?.title ?? null,
      lignes: [...document.querySelectorAll('#rows tr[data-id]')].map(nom),
      choisies: [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map(nom).sort(),
      joue: tr ? nom(tr) : null,
      titre: document.getElementById('trkName').textContent,
      lecture: document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause',
      stat: document.getElementById('stat').textContent,
      resume: document.getElementById('statSum')?.title ?? null,
      bulle: [...document.querySelectorAll('#toast button')].map((b) => b.textContent),
      file: [...document.querySelectorAll('#fileAttente .file-entree b')].map((b) => b.textContent),
      actif: document.activeElement?.id ?? null,
    };
  };`;

const attendre = (condition, ms) => attendreEtat(s, ETAT, condition, ms);

const accord = (...valeurs) => accordDans(s, ...valeurs);
const CTRL = '\uE009';
const SUPPR = '\uE017';

/** Selects the rows of these names (a click, then Ctrl + clicks) and focuses the list. */
async function choisir(...noms) {
  await s.executer(
    `
    const lignes = [...document.querySelectorAll('#rows tr[data-id]')];
    const trouver = (n) => lignes.find((tr) => tr.querySelector('td.c-name').textContent.startsWith(n));
    arguments[0].forEach((n, i) => trouver(n).querySelector('td.c-name').dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: i > 0, detail: 2 })));
    document.getElementById('listTable').focus();`,
    [noms],
  );
  await attendre(`e.choisies.join() === ${JSON.stringify([...noms].sort().join())} && e.actif === 'listTable'`);
}

// Each test starts with nothing playing (a file that plays on would move the selection
// to the next row when it ends) and no menu open.
beforeEach(async () => {
  if (!s) return;
  await s.executer(`document.getElementById('stopBtn').click();
    document.getElementById('gripMenu')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  await attendre('!e.lecture');
});

/** Presses "Annuler" in the status bubble. */
const annuler = () => s.executer(`[...document.querySelectorAll('#toast button')].find((b) => b.textContent === 'Annuler').click();`);

test('cut two files, paste them in another folder, then "Annuler" moves both back', async () => {
  const [A, B] = [D('couperA'), D('couperB')];
  await ouvrirDossier(A);
  await choisir('a1.wav', 'a2.wav');
  await accord(CTRL, 'x');
  await attendre(`e.stat === '2 fichiers coupés : collez-les dans un autre dossier (Ctrl + V).'`);
  await ouvrirDossier(B);
  await s.executer(`document.getElementById('listTable').focus();`);
  await accord(CTRL, 'v');
  await attendre(`e.lignes.join() === 'a1.wav,a2.wav,b1.wav' && e.bulle.includes('Annuler')`);
  assert.deepEqual(dossier(B), ['a1.wav', 'a2.wav', 'b1.wav']);
  assert.deepEqual(dossier(A), ['a3.wav']);
  await annuler();
  await attendre(`e.lignes.join() === 'b1.wav'`);
  assert.deepEqual(dossier(A), ['a1.wav', 'a2.wav', 'a3.wav']);
  assert.deepEqual(dossier(B), ['b1.wav']);
});

test('Delete on the playing row, then Ctrl + Z within 6 s: the row comes back and nothing reaches the Trash', async () => {
  const A = D('grace');
  await ouvrirDossier(A);
  await choisir('a4.wav');
  await s.executer(`document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await attendre(`e.joue === 'a4.wav' && e.lecture && e.actif === 'listTable'`);
  await accord(SUPPR);
  // The row before the deleted last one plays instead.
  await attendre(`!e.lignes.includes('a4.wav') && e.stat === '« a4.wav » part à la Corbeille.' && e.joue === 'a3.wav'`);
  await accord(CTRL, 'z');
  const r = await attendre(`e.lignes.includes('a4.wav') && e.stat === '« a4.wav » reste à sa place.'`);
  assert.deepEqual(r.choisies, ['a4.wav']);
  // Past the grace delay nothing goes either.
  await s.attendre(`await new Promise((f) => setTimeout(f, 6500)); return true;`);
  assert.deepEqual(
    corbeille().filter((c) => c.startsWith(`${A}/`)),
    [],
  );
  assert.deepEqual(dossier(A), ['a1.wav', 'a2.wav', 'a3.wav', 'a4.wav']);
});

test('a heart and three stars are stored as 11; Ctrl + D then Ctrl + 3 on the focused row do the same', async () => {
  const [A, B] = [D('notes'), D('notesB')];
  await ouvrirDossier(A);
  await choisir('a2.wav');
  const cle = join(A, 'a2.wav');
  const cliquer = () =>
    s.executer(`
    const td = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td.c-name').textContent.startsWith('a2.wav')).querySelector('td.c-note');
    td.querySelector('[data-nt="c"]').click();
    td.querySelector('[data-nt="3"]').click();`);
  const stocke = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:notes') ?? '{}')[arguments[0]] ?? null;`, [cle]);
  await cliquer();
  assert.deepEqual(await stocke(), [11, cle, 1411244]);
  await cliquer();
  assert.equal(await stocke(), null);
  // The keys go to the selection: still a2.wav alone, the list focused.
  await attendre(`e.choisies.join() === 'a2.wav' && e.actif === 'listTable'`);
  await accord(CTRL, 'd');
  await attendre(`e.stat === '« a2.wav » ajouté à vos coups de cœur.'`);
  await accord(CTRL, '3');
  await attendre(`e.stat === '« a2.wav » : 3 étoiles.'`);
  assert.deepEqual(await stocke(), [11, cle, 1411244]);
  // The hearts view lists it wherever it lies, and opening a folder leaves the view.
  await ouvrirDossier(B);
  await s.executer(`document.getElementById('coeurBtn').click();`);
  await attendre(`e.lignes.join() === 'a2.wav'`);
  await ouvrirDossier(A);
  await attendre(`e.lignes.join() === 'a1.wav,a2.wav,a3.wav'`);
});

/** Opens the list menu on the row `nom` (selecting it) and presses "Ajouter à la file d’attente". */
async function mettreEnFile(nom) {
  await choisir(nom);
  await s.executer(
    `document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 50, clientY: 50 }));`,
  );
  await s.executer(`[...document.querySelectorAll('#gripMenu button')].find((b) => b.textContent.includes('Ajouter à la file d’attente')).click();`);
  await attendre(`e.file.join() === ${JSON.stringify(nom)}`);
}

test('a queued file plays next, and leaves the queue when it goes to the Trash', async () => {
  const A = D('file');
  await ouvrirDossier(A);
  await mettreEnFile('a3.wav');
  // The summary counts the queue.
  await attendre(`e.resume?.endsWith(' · 1 en attente')`);
  await choisir('a1.wav');
  await s.executer(`document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await attendre(`e.joue === 'a1.wav'`);
  await s.executer(`document.getElementById('nextBtn').click();`);
  const e = await attendre(`e.joue === 'a3.wav' && e.file.length === 0`);
  assert.equal(e.titre, 'a3.wav');
  // Queued again, then sent to the Trash: it leaves the queue at once.
  await mettreEnFile('a3.wav');
  await s.executer(`document.getElementById('listTable').focus();`);
  await attendre(`e.actif === 'listTable' && e.choisies.join() === 'a3.wav'`);
  await accord(SUPPR);
  await attendre(`!e.lignes.includes('a3.wav') && e.file.length === 0`);
  await s.attendre(`await new Promise((f) => setTimeout(f, 6500)); return true;`);
  assert.deepEqual(
    corbeille().filter((c) => c.startsWith(`${A}/`)),
    [join(A, 'a3.wav')],
  );
});

/** Types `texte` key by key into the focused element. */
function taper(texte) {
  const actions = [...texte].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

test('F2 renames in place: a colon typed is removed at once, "Annuler" gives the old name back', async () => {
  const A = D('renommer');
  await ouvrirDossier(A);
  await choisir('a4.wav');
  await accord('\uE032');
  await s.attendre(
    `for (let k = 0; k < 800 && document.activeElement?.classList.contains('ren-champ') !== true; k++) await new Promise((f) => setTimeout(f, 25)); return true;`,
  );
  await taper('x:y');
  await attendre(`e.stat.startsWith('Ces signes sont interdits sur certains systèmes dans un nom :')`);
  assert.equal(await s.executer(`return document.querySelector('.ren-champ').value;`), 'xy');
  await accord('\uE007');
  await attendre(`e.lignes.includes('xy.wav') && e.stat === ${JSON.stringify("« a4.wav » s'appelle maintenant « xy.wav ».")}`);
  assert.deepEqual(dossier(A), ['a1.wav', 'xy.wav']);
  await annuler();
  await attendre(`e.lignes.includes('a4.wav') && e.stat === ${JSON.stringify("Nom d'avant remis : « a4.wav ».")}`);
  assert.deepEqual(dossier(A), ['a1.wav', 'a4.wav']);
});

/** The paths of the "Dossiers cibles" rows, in order. */
const cibles = () => s.executer(`return [...document.querySelectorAll('#cibles .cible-ligne')].map((l) => l.dataset.chemin);`);

test('a target folder added with "+" receives a copy of the chosen file from its menu', async () => {
  const [B, A] = [D('cible'), D('source')];
  await ouvrirDossier(B);
  await s.executer(`document.querySelector('#cibles .cibles-tete button[aria-label="Ajouter le dossier ouvert"]').click();`);
  await attendre(`e.stat === '« cible » ajouté aux dossiers cibles.'`);
  await ouvrirDossier(A);
  await choisir('a4.wav');
  const i = (await cibles()).indexOf(B);
  assert.ok(i >= 0);
  // The left click that ends the press opening a menu (a mouse click at once) is swallowed;
  // the keyboard's click (detail 0) goes through.
  const avale = await s.executer(
    `document.querySelectorAll('#cibles .cible-ligne')[arguments[0]].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 20 }));
     const t = performance.now();
     const b = [...document.querySelectorAll('#gripMenu button')].find((x) => x.textContent.includes('Copier ici les fichiers choisis'));
     b.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, detail: 1 }));
     return { ouvert: document.getElementById('gripMenu') !== null, vite: performance.now() - t < 300 };`,
    [i],
  );
  if (avale.vite) assert.equal(avale.ouvert, true);
  await s.executer(`[...document.querySelectorAll('#gripMenu button')].find((b) => b.textContent.includes('Copier ici les fichiers choisis')).click();`);
  await attendre(`e.stat === '« a4.wav » copié dans « cible ».'`);
  assert.deepEqual(dossier(B), ['a4.wav', 'b1.wav']);
  assert.deepEqual(dossier(A), ['a4.wav']);
});

test('a tree folder dragged onto "Dossiers cibles" becomes a target; Alt + arrows move a pinned folder among the favourites', async () => {
  const [A, B] = [D('arbreA'), D('arbreB')];
  await ouvrirDossier(A);
  await choisir('x.wav');
  const avant = await cibles();
  const etiquette = await s.executer(
    `const ligne = [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === arguments[0]);
     const a = ligne.getBoundingClientRect();
     const c = document.getElementById('cibles').getBoundingClientRect();
     const o = { bubbles: true, button: 0, buttons: 1, pointerId: 1, isPrimary: true };
     ligne.querySelector('.n').dispatchEvent(new PointerEvent('pointerdown', { ...o, clientX: a.left + 40, clientY: a.top + 4 }));
     dispatchEvent(new PointerEvent('pointermove', { ...o, clientX: a.left + 40, clientY: a.top + 9 }));
     const court = document.querySelector('.ldc-etiquette');
     dispatchEvent(new PointerEvent('pointermove', { ...o, clientX: c.left + 30, clientY: c.top + 8 }));
     const texte = document.querySelector('.ldc-etiquette')?.textContent ?? null;
     dispatchEvent(new PointerEvent('pointerup', { ...o, clientX: c.left + 30, clientY: c.top + 8 }));
     return { court: court !== null, texte, reste: document.querySelector('.ldc-etiquette') !== null };`,
    [A],
  );
  // 5 px is a click, not yet a drag.
  assert.deepEqual(etiquette, { court: false, texte: 'Lâchez pour ajouter « arbreA » aux dossiers cibles', reste: false });
  await attendre(`e.stat === '« arbreA » ajouté aux dossiers cibles.'`);
  assert.deepEqual(await cibles(), [...avant, A]);
  // The tree folder's menu knows it is one now.
  await s.executer(
    `const ligne = [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === arguments[0]);
     ligne.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));`,
    [A],
  );
  const menuArbre = await s.executer(`return [...document.querySelectorAll('#gripMenu button')].map((b) => [b.textContent, b.disabled]);`);
  assert.deepEqual(
    menuArbre.find(([t]) => t.startsWith('Déjà')),
    ['Déjà un dossier cible', true],
    JSON.stringify(menuArbre),
  );
  assert.ok(
    menuArbre.some(([t, off]) => t.startsWith('Montrer dans le gestionnaire de fichiers') && !off),
    JSON.stringify(menuArbre),
  );
  await s.executer(
    `document.querySelector('#gripMenu button')?.closest('#gripMenu').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`,
  );
  // A target's menu opened near the bottom edge opens upwards, mirrored: its first line is nearest the pointer.
  const bas = await s.executer(
    `document.querySelector('#cibles .cible-ligne').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: innerHeight - 12 }));
     const m = document.getElementById('gripMenu');
     const r = m.getBoundingClientRect();
     const lignes = [...m.querySelectorAll('button.mitem')].map((b) => b.textContent);
     const res = { dedans: r.top >= 7.5 && r.bottom <= innerHeight - 7.5, dernier: lignes.at(-1), focus: document.activeElement?.textContent ?? null };
     m.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
     return res;`,
  );
  // x.wav is chosen: copying is enabled, and it is the line at the pointer.
  assert.deepEqual(bas, { dedans: true, dernier: 'Copier ici les fichiers choisis', focus: 'Copier ici les fichiers choisis' });

  // Two pinned folders, A then B; B moved up by the keyboard, then the move undone.
  const favs = () => s.executer(`return (JSON.parse(localStorage.getItem('ulma:settings') || '{}').favs ?? []).map((f) => f.path);`);
  const rangee = () => s.executer(`return [...document.querySelectorAll('#tree .groupe')][0].querySelectorAll(':scope > .noeud[data-cle]').length;`);
  await s.executer(`document.getElementById('favBtn').click();`);
  await ouvrirDossier(B);
  await s.executer(`document.getElementById('favBtn').click();`);
  assert.deepEqual(await favs(), [A, B]);
  assert.equal(await rangee(), 2);
  await s.executer(
    `const fav = [...document.querySelectorAll('#tree .noeud[data-cle]')].find((l) => l.title === arguments[0]);
     fav.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
     document.getElementById('tree').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', altKey: true, bubbles: true, cancelable: true }));`,
    [B],
  );
  assert.deepEqual(await favs(), [B, A]);
  await attendre(`e.stat === '« arbreB » déplacé.'`);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#tree .groupe')][0].querySelectorAll(':scope > .noeud[data-cle]')[0].title;`), B);
  await s.executer(`document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));`);
  assert.deepEqual(await favs(), [A, B]);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#tree .groupe')][0].querySelectorAll(':scope > .noeud[data-cle]')[0].title;`), A);
});

test('tree roots: Delete removes one into its tray and Ctrl + Z brings it back; "Remettre", "Ordre d’origine"; unpinning is undoable', async () => {
  const DOCS = join(MAISON, 'Documents');
  const cfgDe = (cle) => s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}')[arguments[0]] ?? null;`, [cle]);
  const RACINES = `
    const etat = () => {
      const sec = [...document.querySelectorAll('#tree .groupe')].find((g) => g.querySelector(':scope > .noeud[title=' + JSON.stringify(${JSON.stringify(DOCS)}) + ']') || g.querySelector('.rac-ajouter[data-sec="quick"], .rac-origine[data-sec="quick"]'));
      return {
        racines: sec ? [...sec.querySelectorAll(':scope > .noeud[data-cle]')].map((l) => l.title) : [],
        plus: sec?.querySelector('.rac-ajouter')?.textContent ?? null,
        origine: !!sec?.querySelector('.rac-origine'),
        remettre: [...(sec?.querySelectorAll('.rac-remettre') ?? [])].map((b) => [b.textContent, b.title]),
        stat: document.getElementById('stat').textContent,
        bulle: [...document.querySelectorAll('#toast button')].map((b) => b.textContent),
      };
    };`;
  const racines = (condition) => attendreEtat(s, RACINES, condition);
  // The tree takes the focus first: Delete elsewhere would reach the list.
  const touche = (key, o = {}) =>
    s.executer(
      `document.getElementById('tree').focus(); document.getElementById('tree').dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }));`,
      [key, o],
    );
  const historique = (key, shift = false) =>
    s.executer(
      `document.body.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, shiftKey: arguments[1], bubbles: true, cancelable: true }));`,
      [key, shift],
    );
  const marquer = (chemin) =>
    s.executer(
      `[...document.querySelectorAll('#tree .noeud[data-cle]')].find((l) => l.title === arguments[0]).dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`,
      [chemin],
    );
  await ouvrirDossier(D('epingle'));
  const depart = await racines(`e.racines.includes(${JSON.stringify(DOCS)})`);
  assert.equal(depart.origine, false);

  // Removed by Delete on the marked root, then put back by Ctrl + Z, removed again by Ctrl + Y.
  await marquer(DOCS);
  await touche('Delete');
  let e = await racines(`!e.racines.includes(${JSON.stringify(DOCS)}) && e.stat === '« Documents » retiré.'`);
  assert.ok(e.bulle.includes('Annuler'));
  assert.equal(e.plus, '+ Ajouter (1)');
  assert.equal(e.origine, true);
  assert.deepEqual(await cfgDe('racRetirees'), [DOCS]);
  await historique('z');
  e = await racines(`e.racines.includes(${JSON.stringify(DOCS)})`);
  assert.deepEqual(e.racines, depart.racines);
  assert.equal(e.plus, null);
  assert.equal(await cfgDe('racRetirees'), null);
  await historique('y');
  await racines(`!e.racines.includes(${JSON.stringify(DOCS)}) && e.plus === '+ Ajouter (1)'`);

  // The tray of the section, then "Remettre": back at the end of its section.
  await s.executer(`document.querySelector('#tree .rac-ajouter[data-sec="quick"]').click();`);
  e = await racines(`e.remettre.length === 1`);
  assert.deepEqual(e.remettre, [['Remettre Documents', DOCS]]);
  await s.executer(`document.querySelector('#tree .rac-remettre').click();`);
  e = await racines(`e.racines.at(-1) === ${JSON.stringify(DOCS)} && e.stat === '« Documents » ajouté.'`);
  assert.equal(e.plus, null);

  // Moved first by Alt + Home: "Ordre d’origine" gives the system's order back.
  await marquer(DOCS);
  await touche('Home', { altKey: true });
  e = await racines(`e.racines[0] === ${JSON.stringify(DOCS)} && e.origine`);
  await s.executer(`document.querySelector('#tree .rac-origine[data-sec="quick"]').click();`);
  e = await racines(`!e.origine && e.stat === 'Ordre d’origine rétabli.'`);
  assert.deepEqual(e.racines, depart.racines);

  // Unpinning by the star of the list header enters the history, with "Annuler".
  const E = D('epingle');
  const favs = async () => ((await cfgDe('favs')) ?? []).map((f) => f.path);
  await ouvrirDossier(E);
  await s.executer(`document.getElementById('favBtn').click();`);
  await racines(`e.stat === '« epingle » ajouté aux favoris.'`);
  assert.ok((await favs()).includes(E));
  await s.executer(`document.getElementById('favBtn').click();`);
  e = await racines(`e.stat === '« epingle » retiré des favoris.' && e.bulle.includes('Annuler')`);
  assert.ok(!(await favs()).includes(E));
  assert.deepEqual(((await cfgDe('favsRetires')) ?? []).map((f) => f.path).at(-1), E);
  await historique('z');
  await s.attendre(
    `for (let k = 0; k < 400 && !(JSON.parse(localStorage.getItem('ulma:settings') || '{}').favs ?? []).some((f) => f.path === arguments[0]); k++) await new Promise((f) => setTimeout(f, 50)); return true;`,
    [E],
  );
  assert.ok((await favs()).includes(E));
  assert.ok(
    await s.executer(
      `return [...document.querySelectorAll('#tree .noeud[data-cle]')].some((l) => l.title === arguments[0] && l.closest('.groupe') === document.querySelector('#tree .groupe'));`,
      [E],
    ),
  );
});

test('closing the window 3 s after Delete still sends the files to the Trash', async () => {
  const A = D('fermer');
  await ouvrirDossier(A);
  await choisir('a1.wav', 'a2.wav');
  await accord(SUPPR);
  await attendre(`!e.lignes.includes('a1.wav') && !e.lignes.includes('a2.wav')`);
  await s.attendre(`await new Promise((f) => setTimeout(f, 3000)); return true;`);
  await s.fermer();
  s = undefined;
  assert.deepEqual(
    corbeille().filter((c) => c.startsWith(`${A}/`)),
    [join(A, 'a1.wav'), join(A, 'a2.wav')],
  );
  assert.deepEqual(dossier(A), ['a3.wav']);
});
