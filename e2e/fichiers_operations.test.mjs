// The file operations in the real window, on folders of the test's own home: cut and
// paste with its undo, Delete with its 6-second grace and Ctrl + Z, a heart with three
// stars, the play queue, and a deletion still waiting when the window closes.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { attendreEtat, ouvrirDossier as ouvrirEtAttendre, accord as accordDans, sessionEnFrancais } from './outils.mjs';
import { variable } from './webdriver.mjs';

const MUSIQUE = join(variable('HOME'), 'Music');
const A = join(MUSIQUE, 'Operations A');
const B = join(MUSIQUE, 'Operations B');
const CORBEILLE = join(variable('XDG_DATA_HOME'), 'Trash', 'files');

let s;

const son = (chemin, secondes = 8) =>
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', chemin, 'synth', String(secondes), 'sine', '440', 'vol', '0.2']);

const corbeille = () => (existsSync(CORBEILLE) ? readdirSync(CORBEILLE).sort() : []);
const dossier = (d) => readdirSync(d).sort();

before(async () => {
  for (const d of [A, B]) {
    rmSync(d, { recursive: true, force: true });
    mkdirSync(d, { recursive: true });
  }
  for (const n of ['a1.wav', 'a2.wav', 'a3.wav', 'a4.wav']) son(join(A, n));
  son(join(B, 'b1.wav'));
  rmSync(CORBEILLE, { recursive: true, force: true });
  s = await sessionEnFrancais();
});

after(async () => {
  await s?.fermer();
  for (const d of [A, B]) rmSync(d, { recursive: true, force: true });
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
      bulle: [...document.querySelectorAll('#toast button')].map((b) => b.textContent),
      file: [...document.querySelectorAll('#fileAttente .file-entree b')].map((b) => b.textContent),
    };
  };`;

const attendre = (condition, ms) => attendreEtat(s, ETAT, condition, ms);

const accord = (...valeurs) => accordDans(s, ...valeurs);
const CTRL = '\uE009';
const SUPPR = '\uE017';

/** Selects the rows of these names (a click, then Ctrl + clicks) and focuses the list. */
async function choisir(...noms) {
  await s.executer(`
    const lignes = [...document.querySelectorAll('#rows tr[data-id]')];
    const trouver = (n) => lignes.find((tr) => tr.querySelector('td.c-name').textContent.startsWith(n));
    arguments[0].forEach((n, i) => trouver(n).querySelector('td.c-name').dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: i > 0, detail: 2 })));
    document.getElementById('listTable').focus();`, [noms]);
  await attendre(`e.choisies.join() === ${JSON.stringify([...noms].sort().join())}`);
}

/** Presses "Annuler" in the status bubble. */
const annuler = () => s.executer(`[...document.querySelectorAll('#toast button')].find((b) => b.textContent === 'Annuler').click();`);

test('cut two files, paste them in another folder, then "Annuler" moves both back', async () => {
  await ouvrirDossier(A);
  await choisir('a1.wav', 'a2.wav');
  await accord(CTRL, 'x');
  await attendre(`e.stat === '2 fichiers coupés : collez-les dans un autre dossier (Ctrl + V).'`);
  await ouvrirDossier(B);
  await s.executer(`document.getElementById('listTable').focus();`);
  await accord(CTRL, 'v');
  await attendre(`e.lignes.join() === 'a1.wav,a2.wav,b1.wav' && e.bulle.includes('Annuler')`);
  assert.deepEqual(dossier(B), ['a1.wav', 'a2.wav', 'b1.wav']);
  assert.deepEqual(dossier(A), ['a3.wav', 'a4.wav']);
  await annuler();
  await attendre(`e.lignes.join() === 'b1.wav'`);
  assert.deepEqual(dossier(A), ['a1.wav', 'a2.wav', 'a3.wav', 'a4.wav']);
  assert.deepEqual(dossier(B), ['b1.wav']);
});

test('Delete on the playing row, then Ctrl + Z within 6 s: the row comes back and nothing reaches the Trash', async () => {
  await ouvrirDossier(A);
  await choisir('a4.wav');
  await s.executer(`document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await attendre(`e.joue === 'a4.wav' && e.lecture`);
  await accord(SUPPR);
  // The row before the deleted last one plays instead.
  await attendre(`!e.lignes.includes('a4.wav') && e.stat === '« a4.wav » part à la Corbeille.' && e.joue === 'a3.wav'`);
  await accord(CTRL, 'z');
  const r = await attendre(`e.lignes.includes('a4.wav') && e.stat === '« a4.wav » reste à sa place.'`);
  assert.deepEqual(r.choisies, ['a4.wav']);
  // Past the grace delay nothing goes either.
  await s.attendre(`await new Promise((f) => setTimeout(f, 6500)); return true;`);
  assert.deepEqual(corbeille(), []);
  assert.ok(dossier(A).includes('a4.wav'));
});

test('a heart and three stars are stored as 11; Ctrl + D then Ctrl + 3 on the focused row do the same', async () => {
  await ouvrirDossier(A);
  await choisir('a2.wav');
  const cle = join(A, 'a2.wav');
  await s.executer(`
    const td = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td.c-name').textContent.startsWith('a2.wav')).querySelector('td.c-note');
    td.querySelector('[data-nt="c"]').click();
    td.querySelector('[data-nt="3"]').click();`);
  const stocke = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:notes') ?? '{}')[arguments[0]] ?? null;`, [cle]);
  assert.deepEqual(await stocke(), [11, cle, 1411244]);
  await s.executer(`
    const td = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td.c-name').textContent.startsWith('a2.wav')).querySelector('td.c-note');
    td.querySelector('[data-nt="c"]').click();
    td.querySelector('[data-nt="3"]').click();`);
  assert.equal(await stocke(), null);
  await accord(CTRL, 'd');
  await accord(CTRL, '3');
  await attendre(`e.stat === '« a2.wav » : 3 étoiles.'`);
  assert.deepEqual(await stocke(), [11, cle, 1411244]);
  // The hearts view lists it wherever it lies, and opening a folder leaves the view.
  await ouvrirDossier(B);
  await s.executer(`document.getElementById('coeurBtn').click();`);
  await attendre(`e.lignes.join() === 'a2.wav'`);
  await ouvrirDossier(A);
  await attendre(`e.lignes.join() === 'a1.wav,a2.wav,a3.wav,a4.wav'`);
});

test('a queued file plays next, and leaves the queue when it goes to the Trash', async () => {
  await ouvrirDossier(A);
  await choisir('a3.wav');
  await s.executer(`document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 50, clientY: 50 }));`);
  await s.executer(`[...document.querySelectorAll('#gripMenu button')].find((b) => b.textContent.includes('Ajouter à la file d’attente')).click();`);
  await attendre(`e.file.join() === 'a3.wav'`);
  await choisir('a1.wav');
  await s.executer(`document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await attendre(`e.joue === 'a1.wav'`);
  await s.executer(`document.getElementById('nextBtn').click();`);
  const e = await attendre(`e.joue === 'a3.wav' && e.file.length === 0`);
  assert.equal(e.titre, 'a3.wav');
  // Queued again, then sent to the Trash: it leaves the queue at once.
  await s.executer(`document.querySelector('#rows tr[aria-selected="true"] td.c-name').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 50, clientY: 50 }));`);
  await s.executer(`[...document.querySelectorAll('#gripMenu button')].find((b) => b.textContent.includes('Ajouter à la file d’attente')).click();`);
  await attendre(`e.file.join() === 'a3.wav'`);
  await accord(SUPPR);
  await attendre(`!e.lignes.includes('a3.wav') && e.file.length === 0`);
  await attendre(`e.stat === '« a3.wav » est dans la Corbeille.' || !e.lignes.includes('a3.wav')`);
  await s.attendre(`await new Promise((f) => setTimeout(f, 6500)); return true;`);
  assert.deepEqual(corbeille(), ['a3.wav']);
});

/** Types `texte` key by key into the focused element. */
function taper(texte) {
  const actions = [...texte].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

test('F2 renames in place: a colon typed is removed at once, "Annuler" gives the old name back', async () => {
  await ouvrirDossier(A);
  await choisir('a4.wav');
  await accord('\uE032');
  await s.attendre(`for (let k = 0; k < 200 && !document.querySelector('.ren-champ'); k++) await new Promise((f) => setTimeout(f, 25)); return true;`);
  await taper('x:y');
  await attendre(`e.stat.startsWith('Ces signes sont interdits sur certains systèmes dans un nom :')`);
  assert.equal(await s.executer(`return document.querySelector('.ren-champ').value;`), 'xy');
  await accord('\uE007');
  await attendre(`e.lignes.includes('xy.wav') && e.stat === ${JSON.stringify("« a4.wav » s'appelle maintenant « xy.wav ».")}`);
  assert.deepEqual(dossier(A), ['a1.wav', 'a2.wav', 'xy.wav']);
  await annuler();
  await attendre(`e.lignes.includes('a4.wav') && e.stat === ${JSON.stringify("Nom d'avant remis : « a4.wav ».")}`);
  assert.deepEqual(dossier(A), ['a1.wav', 'a2.wav', 'a4.wav']);
});

test('a target folder added with "+" receives a copy of the chosen file from its menu', async () => {
  await ouvrirDossier(B);
  await s.executer(`document.querySelector('#cibles .cibles-tete button[aria-label="Ajouter le dossier ouvert"]').click();`);
  await attendre(`e.stat === '« Operations B » ajouté aux dossiers cibles.'`);
  await ouvrirDossier(A);
  await choisir('a4.wav');
  await s.executer(`document.querySelector('#cibles .cible-ligne').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 20 }));`);
  await s.executer(`[...document.querySelectorAll('#gripMenu button')].find((b) => b.textContent.includes('Copier ici les fichiers choisis')).click();`);
  await attendre(`e.stat === '« a4.wav » copié dans « Operations B ».'`);
  assert.deepEqual(dossier(B), ['b1.wav', 'a4.wav'].sort());
  assert.ok(dossier(A).includes('a4.wav'));
});

test('a tree folder dragged onto "Dossiers cibles" becomes a target; Alt + arrows move a pinned folder among the favourites', async () => {
  await ouvrirDossier(A);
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
  assert.deepEqual(etiquette, { court: false, texte: 'Lâchez pour ajouter « Operations A » aux dossiers cibles', reste: false });
  await attendre(`e.stat === '« Operations A » ajouté aux dossiers cibles.'`);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#cibles .cible-ligne')].map((l) => l.dataset.chemin);`), [B, A]);
  // The tree folder's menu knows it is one now.
  await s.executer(
    `const ligne = [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === arguments[0]);
     ligne.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));`,
    [A],
  );
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#gripMenu button')].map((b) => [b.textContent, b.disabled]);`), [['Déjà un dossier cible', true]]);
  await s.executer(`document.querySelector('#gripMenu button')?.closest('#gripMenu').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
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
  // a4.wav is still chosen: copying is enabled, and it is the line at the pointer.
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
  await attendre(`e.stat === '« Operations B » déplacé.'`);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#tree .groupe')][0].querySelectorAll(':scope > .noeud[data-cle]')[0].title;`), B);
  await s.executer(`document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));`);
  assert.deepEqual(await favs(), [A, B]);
  assert.deepEqual(await s.executer(`return [...document.querySelectorAll('#tree .groupe')][0].querySelectorAll(':scope > .noeud[data-cle]')[0].title;`), A);
});

test('closing the window 3 s after Delete still sends the files to the Trash', async () => {
  await ouvrirDossier(A);
  await choisir('a1.wav', 'a2.wav');
  await accord(SUPPR);
  await attendre(`!e.lignes.includes('a1.wav') && !e.lignes.includes('a2.wav')`);
  await s.attendre(`await new Promise((f) => setTimeout(f, 3000)); return true;`);
  await s.fermer();
  s = undefined;
  assert.deepEqual(corbeille(), ['a1.wav', 'a2.wav', 'a3.wav']);
  assert.deepEqual(dossier(A), ['a4.wav']);
});
