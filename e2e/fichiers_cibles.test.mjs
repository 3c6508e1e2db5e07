// Target folders and files dragged from the list in the real window: the label a real drag
// (xdotool under Xvfb) shows over a tree folder, a target and the section beside the
// targets, a closed folder that opens under a held drag, the drop onto a target; a
// target's settings popover, saved at each choice; the target list's height dragged by its
// top edge; an offline target seen again only while the section is unfolded.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { attendreEtat, fenetrePrincipale, ouvrirDossier as ouvrirEtAttendre, sessionProfilPropre } from './outils.mjs';
import { attendre } from './processus.mjs';
import { variable } from './webdriver.mjs';

let s;
let MUSIQUE;
const CAPTURES = '/tmp/ulma-cibles';

const D = (...p) => join(MUSIQUE, ...p);
const son = (chemin) => execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', chemin, 'synth', '2', 'sine', '440', 'vol', '0.2']);
const dossier = (d) => readdirSync(d).sort();

before(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  s = await sessionProfilPropre('cibles', {
    avant: (maison) => {
      MUSIQUE = join(maison, 'Music');
      for (const d of [['source'], ['arbre', 'sous'], ['cible'], ['reglee'], ['amovible']]) mkdirSync(D(...d), { recursive: true });
      // Enough folders after them for the tree to scroll.
      for (let i = 1; i <= 30; i++) mkdirSync(D(`zz${String(i).padStart(2, '0')}`));
      for (const f of [D('source', 'a.wav'), D('source', 'b.wav'), D('arbre', 'sous', 'c.wav')]) son(f);
    },
  });
  await s.attendreDemarrage();
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
});

after(async () => {
  await s?.fermer();
});

const ouvrirDossier = (chemin) => ouvrirEtAttendre(s, chemin, MUSIQUE);
const ouvrirVide = async (chemin) => {
  const r = await s.attendre(
    `for (let k = 0; k < 200; k++) {
      const b = [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === arguments[0]);
      if (!b) [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === arguments[1])?.querySelector('.pli:not(.ouvert)')?.click();
      else if (b.getAttribute('aria-current') !== 'true') b.click();
      else return true;
      await new Promise((f) => setTimeout(f, 50));
    }
    return false;`,
    [chemin, MUSIQUE],
  );
  assert.equal(r.ok, true, `${chemin} did not open`);
};

const attendreStat = (texte) => attendreEtat(s, `const etat = () => document.getElementById('stat').textContent;`, `e === ${JSON.stringify(texte)}`);
const reglages = () => s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}');`);

/** Adds the folder as a target with the section's "+". */
async function ajouterCible(chemin) {
  await ouvrirVide(chemin);
  await s.executer(`document.querySelector('#cibles .cibles-tete button[aria-label="Ajouter le dossier ouvert"]').click();`);
  await attendreStat(`« ${chemin.split('/').pop()} » ajouté aux dossiers cibles.`);
}

const xdo = (...a) => execFileSync('xdotool', a.map(String));
/**
 * The window gets the keyboard, as the one a drag starts from has on a desktop: with no
 * window manager the keys go to the window under the pointer, which during a drag can be the
 * drag's icon, and the view would never see Ctrl or Shift held.
 */
async function donnerClavier() {
  const id = await fenetrePrincipale(s.pid);
  assert.ok(id, 'no window');
  xdo('windowfocus', '--sync', id);
}
/** With the button down at `depart`: three 4 px steps, until the page shows the drag's band; the pointer's place. */
async function demarrerGlisser(depart) {
  let ici = depart;
  for (let k = 1; k <= 3; k++) {
    ici = { x: depart.x + 4 * k, y: depart.y };
    xdo('mousemove', ici.x, ici.y);
    await attendre(30);
  }
  await attendreEtat(s, `const etat = () => !document.getElementById('glisserBande').hidden;`, 'e');
  return ici;
}
/** The screen of the test's display, as it is now (a drag's icon included). */
const capture = (nom) =>
  execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-f', 'x11grab', '-i', variable('DISPLAY'), '-frames:v', '1', join(CAPTURES, nom)]);

/** The screen point of an element's spot (fractions of its box) found by `choix` in the page. */
async function point(choix, fx = 0.3, fy = 0.5) {
  const c = await s.executer(
    `const e = (${choix})();
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: r.left + r.width * arguments[0] + outerWidth - innerWidth, y: r.top + r.height * arguments[1] + outerHeight - innerHeight };`,
    [fx, fy],
  );
  assert.ok(c, `nothing found by ${choix}`);
  const f = await s.rectangle();
  return { x: Math.round(f.x + c.x), y: Math.round(f.y + c.y) };
}

/** Moves the pointer to `p` in steps, as a hand does. */
async function aller(depuis, p, pas = 8) {
  for (let k = 1; k <= pas; k++) {
    xdo('mousemove', Math.round(depuis.x + ((p.x - depuis.x) * k) / pas), Math.round(depuis.y + ((p.y - depuis.y) * k) / pas));
    await attendre(40);
  }
  return p;
}

/** The drag's label while it shows, else null. */
const etiquette = () => s.executer(`return document.getElementById('depotEtiquette')?.textContent ?? null;`);
async function attendreEtiquette(texte, ici) {
  let t = null;
  for (let k = 0; k < 60 && t !== texte; k++) {
    // Small moves keep the drag-over events coming, as a hand held still does.
    xdo('mousemove', ici.x + (k % 2), ici.y);
    await attendre(50);
    t = await etiquette();
  }
  assert.equal(t, texte);
}

const ligneArbre = (chemin) => `() => [...document.querySelectorAll('#tree .noeud')].find((l) => l.title === ${JSON.stringify(chemin)})`;
const ligneCible = (chemin) => `() => [...document.querySelectorAll('#cibles .cible-ligne')].find((l) => l.dataset.chemin === ${JSON.stringify(chemin)})`;

test('with no target yet: the empty line and its tooltip; folded, the header opens it for this time only and the stored choice stays folded', async () => {
  const lire = () =>
    s.executer(`const b = document.querySelector('#cibles .cibles-tete button');
      const v = document.querySelector('#cibles .cibles-vide');
      return { ouvert: b.getAttribute('aria-expanded'), cache: document.querySelector('#cibles .cibles-liste').hidden, vide: v?.textContent ?? null, titre: v?.title ?? null };`);
  const plier = () => s.executer(`document.querySelector('#cibles .cibles-tete button').click();`);
  const vide = { vide: 'Aucun dossier cible', titre: 'Ajoutez ici les dossiers où vous copiez ou déplacez souvent des fichiers (bouton +).' };
  assert.deepEqual(await lire(), { ouvert: 'true', cache: false, ...vide });
  const etapes = [
    ['folded, stored', 'false', true, false],
    ['opened for this time', 'true', false, false],
    ['folded again', 'false', true, false],
    // Left open for this time: the next tests add targets into it.
    ['opened for this time again', 'true', false, false],
  ];
  for (const [quoi, ouvert, cache, stocke] of etapes) {
    await plier();
    assert.deepEqual(await lire(), { ouvert, cache, ...vide }, quoi);
    assert.equal((await reglages()).ldcOuvert, stocke, quoi);
  }
});

test('a real drag of a list row: its label over a tree folder, a target and beside the targets; a held folder opens; the drop copies to the target', async () => {
  await ajouterCible(D('cible'));
  await ouvrirDossier(D('source'));
  const arbre = D('arbre');
  assert.equal(await s.executer(`return (${ligneArbre(arbre)})()?.getAttribute('aria-expanded') ?? 'no sub-folders listed yet';`), 'no sub-folders listed yet');

  const depart = await point(`() => [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.textContent.includes('a.wav'))`, 0.25);
  const survolee = () => s.executer(`return !!document.querySelector('#rows tr[data-id]:hover')?.textContent.includes('a.wav');`);
  let dessus = false;
  for (let k = 0; k < 100 && !dessus; k++) {
    xdo('mousemove', depart.x + (k % 2), depart.y);
    dessus = await survolee();
    if (!dessus) await attendre(50);
  }
  assert.ok(dessus, 'the page did not see the pointer over the row');
  await donnerClavier();
  await s.executer(
    `window.__temps = {};
     new MutationObserver(() => {
       const t = performance.now();
       if (!window.__temps.etiquette && document.getElementById('depotEtiquette')?.textContent.includes('« arbre »')) window.__temps.etiquette = t;
       if (!window.__temps.ouvert && (${ligneArbre(arbre)})()?.getAttribute('aria-expanded') === 'true') window.__temps.ouvert = t;
     }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`,
  );
  xdo('mousedown', 1);
  try {
    let ici = await demarrerGlisser(depart);

    // Over a closed tree folder: a move, and held there it opens, listed first.
    ici = await aller(ici, await point(ligneArbre(arbre), 0.5));
    await attendreEtiquette('Déplacer dans « arbre » (Ctrl : copier)', ici);
    // Held still (the view sends no drag-over event then): from the first drag-over event on
    // the folder (its label) to its opening, as the page saw them.
    let ouvert = null;
    for (let k = 0; k < 60 && ouvert !== 'true'; k++) {
      await attendre(50);
      ouvert = await s.executer(`return (${ligneArbre(arbre)})()?.getAttribute('aria-expanded') ?? null;`);
    }
    const temps = await s.executer('return window.__temps;');
    assert.ok(temps.ouvert - temps.etiquette >= 780, JSON.stringify(temps));
    assert.equal(ouvert, 'true', 'the held folder did not open');
    assert.equal(await s.executer(`return !!(${ligneArbre(D('arbre', 'sous'))})();`), true);

    // Over the target: a copy; beside it, in the section: where to drop.
    ici = await aller(ici, await point(ligneCible(D('cible')), 0.5));
    await attendreEtiquette('Copier dans « cible » (Maj : déplacer)', ici);
    // Held still, the label stays.
    await attendre(1200);
    assert.equal(await etiquette(), 'Copier dans « cible » (Maj : déplacer)');
    // Shift held: a move.
    xdo('keydown', 'shift');
    try {
      await attendreEtiquette('Déplacer dans « cible »', ici);
    } finally {
      xdo('keyup', 'shift');
    }
    await attendreEtiquette('Copier dans « cible » (Maj : déplacer)', ici);
    execFileSync('ffmpeg', [
      '-nostdin',
      '-loglevel',
      'error',
      '-y',
      '-f',
      'x11grab',
      '-i',
      variable('DISPLAY'),
      '-frames:v',
      '1',
      join(CAPTURES, 'etiquette.png'),
    ]);
    ici = await aller(ici, await point(`() => document.querySelector('#cibles .cibles-tete strong')`, 0.5));
    await attendreEtiquette('Lâchez sur un dossier cible', ici);
    // Over the file list: no label, gone with the hover.
    ici = await aller(ici, await point(`() => document.getElementById('listWrap')`, 0.5, 0.5));
    await attendreEtat(s, `const etat = () => document.getElementById('depotEtiquette');`, 'e === null', 3000);
    // Held still within 24 px of the tree's bottom edge: the tree scrolls on, then stops at its end.
    const defile = () => s.executer(`const t = document.getElementById('tree'); return { haut: t.scrollTop, max: t.scrollHeight - t.clientHeight };`);
    const d0 = await defile();
    assert.ok(d0.max > 100, JSON.stringify(d0));
    ici = await aller(ici, await point(`() => document.getElementById('tree')`, 0.5, 0.99));
    await attendreEtat(
      s,
      `const etat = () => { const t = document.getElementById('tree'); return t.scrollTop >= t.scrollHeight - t.clientHeight - 1; };`,
      'e',
      5000,
    );
    // Out of the edge zone, it scrolls no more.
    ici = await aller(ici, await point(`() => document.getElementById('tree')`, 0.5, 0.5), 2);
    const d1 = await defile();
    await attendre(300);
    assert.equal((await defile()).haut, d1.haut);
    // Back on the target, released: the file is copied there.
    ici = await aller(ici, await point(ligneCible(D('cible')), 0.5));
    await attendreEtiquette('Copier dans « cible » (Maj : déplacer)', ici);
  } finally {
    xdo('mouseup', 1);
  }
  await attendreStat('« a.wav » copié dans « cible ».');
  assert.deepEqual(dossier(D('cible')), ['a.wav']);
  assert.deepEqual(dossier(D('source')), ['a.wav', 'b.wav']);
  // The label left with the drag.
  await attendreEtat(s, `const etat = () => document.getElementById('depotEtiquette');`, 'e === null', 2000);
});

test('two chosen rows dragged onto a tree folder with Ctrl held are both copied there', async () => {
  await ouvrirDossier(D('source'));
  const SOUS = D('arbre', 'sous');
  // b.wav chosen with a click, a.wav added with Ctrl: the drag carries both. (Clicks right
  // after the end of a drag are swallowed: tried again until both are chosen.)
  const r = await s.attendre(
    `for (let k = 0; k < 60; k++) {
       const lignes = [...document.querySelectorAll('#rows tr[data-id]')];
       const trouver = (n) => lignes.find((tr) => tr.querySelector('td.c-name').textContent.startsWith(n));
       ['b.wav', 'a.wav'].forEach((n, i) => trouver(n).querySelector('td.c-name').dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: i > 0, detail: 2 })));
       if (document.querySelectorAll('#rows tr[aria-selected="true"]').length === 2) return true;
       await new Promise((f) => setTimeout(f, 50));
     }
     return false;`,
  );
  assert.equal(r.ok, true, 'the two rows were not chosen');
  // The folder's row shows: its parent unfolded.
  await s.executer(`const l = (${ligneArbre(D('arbre'))})(); if (l.getAttribute('aria-expanded') !== 'true') l.querySelector('.pli').click();`);
  await attendreEtat(s, `const etat = () => !!(${ligneArbre(SOUS)})();`, 'e');
  await s.executer(`(${ligneArbre(SOUS)})().scrollIntoView({ block: 'center' });`);
  const depart = await point(`() => [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.textContent.includes('b.wav'))`, 0.25);
  let dessus = false;
  for (let k = 0; k < 100 && !dessus; k++) {
    xdo('mousemove', depart.x + (k % 2), depart.y);
    dessus = await s.executer(`return !!document.querySelector('#rows tr[data-id]:hover')?.textContent.includes('b.wav');`);
    if (!dessus) await attendre(50);
  }
  assert.ok(dessus, 'the page did not see the pointer over the row');
  await donnerClavier();
  xdo('mousedown', 1);
  let ctrl = false;
  let ici = depart;
  try {
    ici = await demarrerGlisser(depart);
    ici = await aller(ici, await point(ligneArbre(SOUS), 0.5));
    await attendreEtiquette('Déplacer dans « sous » (Ctrl : copier)', ici);
    xdo('keydown', 'ctrl');
    ctrl = true;
    await attendreEtiquette('Copier dans « sous »', ici);
    // The drag source settles the new action on its next position: two more steps, then the
    // release (a loaded desktop may take the first step before the new action).
    xdo('mousemove', ici.x + 1, ici.y);
    await attendre(250);
    xdo('mousemove', ici.x, ici.y);
    await attendre(250);
  } finally {
    xdo('mouseup', 1);
    // Ctrl stays held until the drop was handled, as a hand lets it go after the button.
    for (let k = 0; k < 40; k++) {
      const stat = await s.executer(`return document.getElementById('stat').textContent;`);
      if (!stat.includes('en cours de glisser')) break;
      await attendre(100);
    }
    if (ctrl) xdo('keyup', 'ctrl');
  }
  await attendreStat('2 fichiers copiés dans « sous ».');
  assert.deepEqual(dossier(SOUS), ['a.wav', 'b.wav', 'c.wav']);
  assert.deepEqual(dossier(D('source')), ['a.wav', 'b.wav']);
});

test('a target\'s "…" popover: WAV at 96 kHz, 32-bit float, mono and "Remplacer" are each saved at once; Escape closes it; "Retirer la cible" removes it', async () => {
  const R = D('reglee');
  await ajouterCible(R);
  const lire = async () => (await reglages()).ldCibles.find((c) => c.chemin === R);
  const pop = () =>
    s.executer(`const p = document.getElementById('ciblePop');
      return p ? { titre: p.querySelector('strong').textContent, choisis: [...p.querySelectorAll('button[aria-pressed="true"]')].map((b) => b.textContent),
        boutons: [...p.querySelectorAll('button[aria-pressed]')].map((b) => b.textContent), note: p.querySelector('.ldc-note').textContent, focus: p.contains(document.activeElement) } : null;`);
  const choisir = (texte) => s.executer(`[...document.querySelectorAll('#ciblePop button')].find((b) => b.textContent === arguments[0]).click();`, [texte]);
  assert.equal(
    await s.executer(`return (${ligneCible(R)})().title;`),
    `${R} · Clic : ouvrir le dossier · Clic droit : copier ou déplacer ici les fichiers choisis`,
  );
  const ordre = async () => (await reglages()).ldCibles.map((c) => c.chemin);
  const avant = await ordre();
  await s.executer(`(${ligneCible(R)})().querySelector('.cible-opt').click();`);
  assert.deepEqual(await pop(), {
    titre: 'Dossier cible « reglee »',
    choisis: ['Tels quels', 'Garder les deux (renommer)'],
    boutons: ['Tels quels', 'Convertis en WAV', 'Garder les deux (renommer)', 'Remplacer', 'Laisser de côté'],
    note: 'Les fichiers déposés ici sont copiés tels quels ; avec Maj, ils sont déplacés.',
    focus: true,
  });
  const etapes = [
    ['Convertis en WAV', { wav: true, freq: 48000, bits: 24, mono: false, conflit: 'renommer' }],
    ['96 kHz', { wav: true, freq: 96000, bits: 24, mono: false, conflit: 'renommer' }],
    ['32 bits flottants', { wav: true, freq: 96000, bits: 32, mono: false, conflit: 'renommer' }],
    ['Mono', { wav: true, freq: 96000, bits: 32, mono: true, conflit: 'renommer' }],
    ['Remplacer', { wav: true, freq: 96000, bits: 32, mono: true, conflit: 'remplacer' }],
  ];
  for (const [texte, attendu] of etapes) {
    await choisir(texte);
    const { wav, freq, bits, mono, conflit } = await lire();
    assert.deepEqual({ wav, freq, bits, mono, conflit }, attendu, texte);
  }
  const p = await pop();
  assert.deepEqual(p.choisis, ['Convertis en WAV', '96 kHz', '32 bits flottants', 'Mono', 'Remplacer']);
  assert.deepEqual(p.boutons.slice(2, 9), ['44,1 kHz', '48 kHz', '88,2 kHz', '96 kHz', '16 bits', '24 bits', '32 bits flottants']);
  assert.equal(p.note, 'Les fichiers déposés ici sont convertis en WAV et l’original reste à sa place ; avec Maj, l’original part à la Corbeille.');
  assert.equal(await s.executer(`return (${ligneCible(R)})().querySelector('small').textContent;`), 'WAV 96 kHz · 32 bits flottants · Mono · Remplacer');
  capture('popover.png');
  await s.executer(`document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));`);
  assert.equal(await pop(), null);
  assert.equal(await s.executer(`return document.activeElement?.classList.contains('cible-opt') ?? false;`), true);
  // Back to the files as they are: the WAV choices leave the popover.
  await s.executer(`(${ligneCible(R)})().querySelector('.cible-opt').click();`);
  await choisir('Tels quels');
  assert.deepEqual((await pop()).boutons, ['Tels quels', 'Convertis en WAV', 'Garder les deux (renommer)', 'Remplacer', 'Laisser de côté']);
  const rmT = 'Retirer ce dossier des dossiers cibles (rien n’est supprimé du disque)';
  assert.equal(await s.executer(`return document.querySelector('#ciblePop .ldc-retirer').title;`), rmT);
  await choisir('Retirer la cible');
  await attendreStat('« reglee » retiré des dossiers cibles.');
  assert.equal(await pop(), null);
  assert.equal(await lire(), undefined);
  // "Annuler" puts it back at its place; then its cross removes it for good.
  const annuler = await s.executer(`const b = [...document.querySelectorAll('#toast button')].find((x) => x.textContent === 'Annuler');
    b?.click();
    return b?.title ?? null;`);
  assert.equal(annuler, 'Remettre « reglee » à sa place dans les dossiers cibles (Ctrl + Z)');
  assert.deepEqual(await ordre(), avant);
  assert.equal(await s.executer(`return (${ligneCible(R)})()?.querySelector('.lk-croix')?.title ?? null;`), rmT);
  await s.executer(`(${ligneCible(R)})().querySelector('.lk-croix').click();`);
  await attendreStat('« reglee » retiré des dossiers cibles.');
  assert.equal(await lire(), undefined);
});

test("the target list's height: dragged by the top edge within its bounds and kept, Escape puts it back, a double-click makes it automatic", async () => {
  const h = () => s.executer(`return Math.round(document.querySelector('#cibles .cibles-liste').getBoundingClientRect().height);`);
  /** A drag of the top edge by `dy` px (negative: upwards), ended by a release or by Escape. */
  const tirer = (dy, echap = false) =>
    s.executer(
      `const b = document.querySelector('#cibles .cibles-rz');
       const r = b.getBoundingClientRect();
       const o = { bubbles: true, button: 0, buttons: 1, pointerId: 1, isPrimary: true, clientX: r.left + 20 };
       b.dispatchEvent(new PointerEvent('pointerdown', { ...o, clientY: r.top + 3 }));
       dispatchEvent(new PointerEvent('pointermove', { ...o, clientY: r.top + 3 + arguments[0] / 2 }));
       dispatchEvent(new PointerEvent('pointermove', { ...o, clientY: r.top + 3 + arguments[0] }));
       const pendant = Math.round(document.querySelector('#cibles .cibles-liste').getBoundingClientRect().height);
       if (arguments[1]) dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
       dispatchEvent(new PointerEvent('pointerup', { ...o, buttons: 0, clientY: r.top + 3 + arguments[0] }));
       return pendant;`,
      [dy, echap],
    );
  const panneau = await s.executer(`return document.getElementById('tree').parentElement.clientHeight;`);
  const auto = await h();
  assert.equal(await tirer(-80), auto + 80);
  assert.equal(await h(), auto + 80);
  assert.equal((await reglages()).ldcH, auto + 80);
  // Escape during a drag: the height it had, nothing saved.
  assert.equal(await tirer(-40, true), auto + 120);
  assert.equal(await h(), auto + 80);
  assert.equal((await reglages()).ldcH, auto + 80);
  // The bounds: at least 44 px, at most the pane less 120 px.
  await tirer(2000);
  assert.equal(await h(), 44);
  await tirer(-5000);
  assert.equal(await h(), Math.max(60, panneau - 120));
  // Kept through a redraw (the language), then automatic again.
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'en'; l.dispatchEvent(new Event('change'));`);
  assert.equal(await h(), Math.max(60, panneau - 120));
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  await s.executer(`document.querySelector('#cibles .cibles-rz').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`);
  assert.equal(await h(), auto);
  assert.equal((await reglages()).ldcH, null);
});

test('a target whose folder goes away is seen offline within 5 s, and seen again only once the section is unfolded', async () => {
  const A = D('amovible');
  await ajouterCible(A);
  const hors = () => s.executer(`return (${ligneCible(A)})()?.classList.contains('hors') ?? null;`);
  assert.equal(await hors(), false);
  renameSync(A, `${A}.parti`);
  try {
    await attendreEtat(s, `const etat = () => (${ligneCible(A)})()?.classList.contains('hors');`, 'e === true', 7000);
    assert.equal(await s.executer(`return (${ligneCible(A)})().querySelector('small').textContent;`), 'Hors ligne');
    // Folded: no reading while the folder is back.
    await s.executer(`document.querySelector('#cibles .cibles-tete button').click();`);
    assert.equal(await s.executer(`return document.querySelector('#cibles .cibles-liste').hidden;`), true);
  } finally {
    renameSync(`${A}.parti`, A);
  }
  await attendre(6500);
  assert.equal(await hors(), true);
  await s.executer(`document.querySelector('#cibles .cibles-tete button').click();`);
  await attendreEtat(s, `const etat = () => (${ligneCible(A)})()?.classList.contains('hors');`, 'e === false', 3000);
});
