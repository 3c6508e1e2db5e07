// The page frame in the real window: which folder opens at start-up, what
// survives a restart, file names shown as text, the language switch and the
// language taken from the desktop's locale.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { Session, variable } from './webdriver.mjs';

const HOME = variable('HOME');
const MUSIQUE = join(HOME, 'Music');
const DONNEES = join(variable('XDG_DATA_HOME'), 'com.brisvanestudios.ulma');
const PROFIL = join(DONNEES, 'webview');
const CACHE = join(variable('XDG_CACHE_HOME'), 'com.brisvanestudios.ulma', 'webview');

/** A silent WAV of `secondes` at `chemin`. */
function wav(chemin, secondes = 1) {
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', chemin, 'trim', '0', String(secondes)]);
}

/** Forgets the web view's storage: the next start is a first one. */
function profilNeuf() {
  rmSync(PROFIL, { recursive: true, force: true });
  rmSync(CACHE, { recursive: true, force: true });
}

/** Starts the program and waits until the page's start-up is over. */
async function demarrer(options = {}) {
  const s = await Session.ouvrir(options);
  await s.attendreDemarrage();
  return s;
}

/** What the page shows: open folder, selected row, rows, language, status, journal. */
function etat(s) {
  return s.executer(`
    const courant = document.querySelector('#tree [aria-current="true"]');
    const choisie = document.querySelector('#rows tr[aria-selected="true"]');
    return {
      dossier: courant ? courant.title : null,
      choisie: choisie ? choisie.querySelector('td').title : null,
      lignes: [...document.querySelectorAll('#rows tr td:first-child')].map((td) => td.textContent),
      lang: document.documentElement.lang,
      stat: document.getElementById('stat').textContent,
      journal: window.__RT0.err,
    };`);
}

/** Every text the document translates, by key (the key's kind in front). */
function textes(s) {
  return s.executer(`
    const t = {};
    for (const e of document.querySelectorAll('[data-i18n]')) t['t:' + e.dataset.i18n] = e.textContent.trim();
    for (const e of document.querySelectorAll('[data-i18n-aria]')) t['a:' + e.dataset.i18nAria] = e.getAttribute('aria-label');
    for (const e of document.querySelectorAll('[data-i18n-title]')) t['i:' + e.dataset.i18nTitle] = e.title;
    for (const e of document.querySelectorAll('[data-i18n-ph]')) t['p:' + e.dataset.i18nPh] = e.placeholder;
    t.racines = [...document.querySelectorAll('#tree .noeud .n')].map((n) => n.textContent).join('|');
    return t;`);
}

async function choisirLangue(s, code) {
  await s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);
}

async function clicNoeud(s, chemin) {
  await s.executer(`[...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[0]).click();`, [chemin]);
  await s.attendre(
    `
    for (let k = 0; k < 100; k++) {
      const c = document.querySelector('#tree [aria-current="true"]');
      if (c && c.title === arguments[0]) return true;
      await new Promise((f) => setTimeout(f, 50));
    }
    return false;`,
    [chemin],
  );
}

async function avec(options, corps) {
  const s = await demarrer(options);
  try {
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

mkdirSync(join(MUSIQUE, 'Album'), { recursive: true });
mkdirSync(join(HOME, 'Ailleurs'), { recursive: true });
wav(join(MUSIQUE, 'a.wav'));
wav(join(MUSIQUE, 'Album', 'piste 2.wav'));
wav(join(MUSIQUE, 'Album', 'piste 10.wav'));
wav(join(HOME, 'Ailleurs', 'lancé.wav'));
wav(join(MUSIQUE, 'long.wav'), 30);

test('a fresh profile opens the Music folder and selects its first file', async () => {
  profilNeuf();
  await avec({}, async (s) => {
    const e = await etat(s);
    assert.equal(e.dossier, MUSIQUE);
    assert.equal(e.choisie, join(MUSIQUE, 'a.wav'));
    assert.deepEqual(e.journal, []);
  });
});

test('the last folder reopens and the settings survive a restart', async () => {
  profilNeuf();
  const album = join(MUSIQUE, 'Album');
  await avec({}, async (s) => {
    await clicNoeud(s, album);
    await choisirLangue(s, 'ja');
    const e = await etat(s);
    assert.equal(e.dossier, album);
    assert.deepEqual(e.lignes, ['piste 2.wav', 'piste 10.wav'], 'names sort with numbers in order');
  });
  await avec({}, async (s) => {
    const e = await etat(s);
    assert.equal(e.dossier, album);
    assert.equal(e.lang, 'ja');
  });
});

test('a launch request beats the resume record', async () => {
  profilNeuf();
  await avec({}, async (s) => {
    // The page writes the record of the file it loaded at start; the one written here must come after it.
    const propre = await s.attendre(
      `
      for (let k = 0; k < 200; k++) {
        const t = await window.ulmaCoquille.noyau.invoquer('reprise_lire', {});
        if (t && JSON.parse(t).chemin === arguments[0]) return true;
        await new Promise((f) => setTimeout(f, 50));
      }
      return false;`,
      [join(MUSIQUE, 'a.wav')],
    );
    assert.deepEqual(propre, { ok: true }, 'the page records the file it loaded');
  });
  // Written once the program has ended: an open page records its own track again when it closes.
  writeFileSync(join(DONNEES, 'reprise.json'), JSON.stringify({ v: 1, chemin: join(MUSIQUE, 'long.wav'), t: 3 }));
  await avec({}, async (s) => {
    assert.equal((await etat(s)).choisie, join(MUSIQUE, 'long.wav'), 'without a launch request the resume record applies');
  });
  const lance = join(HOME, 'Ailleurs', 'lancé.wav');
  await avec({ args: [lance] }, async (s) => {
    const e = await etat(s);
    assert.equal(e.dossier, join(HOME, 'Ailleurs'));
    assert.equal(e.choisie, lance);
  });
});

test('a file name with markup shows as text and runs nothing', async () => {
  profilNeuf();
  const nom = '<img src=x onerror=alert(1)>.flac';
  writeFileSync(join(MUSIQUE, nom), '');
  try {
    await avec({}, async (s) => {
      const e = await etat(s);
      assert.ok(e.lignes.includes(nom), JSON.stringify(e.lignes));
      const dom = await s.executer(`return { img: document.querySelectorAll('body img').length, alerte: null };`);
      assert.equal(dom.img, 0);
    });
  } finally {
    rmSync(join(MUSIQUE, nom), { force: true });
  }
});

const CLE_ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Presses and releases keys (WebDriver key values) one after the other. */
function touches(s, ...valeurs) {
  const actions = valeurs.flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

test('a small window scrolls the document; a click hides the focus rings until a key that is not a modifier', async () => {
  await avec({}, async (s) => {
    await s.commande('POST', '/window/rect', { width: 600, height: 400 });
    const taille = await s.attendre(`
      for (let k = 0; k < 100 && innerWidth > 600; k++) await new Promise((f) => setTimeout(f, 50));
      return { l: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight, iw: innerWidth };`);
    assert.ok(taille.ok.iw <= 600, JSON.stringify(taille));
    assert.ok(taille.ok.l >= 640 && taille.ok.h >= 480, JSON.stringify(taille));

    const souris = () => s.executer(`return document.documentElement.classList.contains('souris');`);
    const bouton = await s.commande('POST', '/element', { using: 'css selector', value: '#treeBtn' });
    await s.commande('POST', `/element/${bouton[CLE_ELEMENT]}/click`, {});
    assert.equal(await souris(), true);
    await touches(s, '\uE008');
    assert.equal(await souris(), true, 'Shift alone brings the rings back');
    await touches(s, '\uE004');
    assert.equal(await souris(), false);
    await s.commande('POST', `/element/${bouton[CLE_ELEMENT]}/click`, {});
  });
});

/** The open folder once it is `chemin` (null when it did not become it). */
function attendreDossier(s, chemin) {
  return s.attendre(
    `
    for (let k = 0; k < 100; k++) {
      const c = document.querySelector('#tree [aria-current="true"]');
      if (c && c.title === arguments[0]) return c.title;
      await new Promise((f) => setTimeout(f, 50));
    }
    return null;`,
    [chemin],
  );
}

test('Alt+arrows move in the folder history; a favourite is pinned and stays after a restart', async () => {
  profilNeuf();
  const album = join(MUSIQUE, 'Album');
  await avec({}, async (s) => {
    await clicNoeud(s, album);
    await s.executer(`document.body.focus();`);
    await s.commande('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'k',
          actions: [
            { type: 'keyDown', value: '\uE00A' },
            { type: 'keyDown', value: '\uE012' },
            { type: 'keyUp', value: '\uE012' },
            { type: 'keyUp', value: '\uE00A' },
          ],
        },
      ],
    });
    assert.deepEqual(await attendreDossier(s, MUSIQUE), { ok: MUSIQUE }, 'Alt+Left goes back');
    await s.commande('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'k',
          actions: [
            { type: 'keyDown', value: '\uE00A' },
            { type: 'keyDown', value: '\uE014' },
            { type: 'keyUp', value: '\uE014' },
            { type: 'keyUp', value: '\uE00A' },
          ],
        },
      ],
    });
    assert.deepEqual(await attendreDossier(s, album), { ok: album }, 'Alt+Right goes forward');

    await s.executer(`document.getElementById('favBtn').click();`);
    const apres = await s.executer(`
      const b = document.getElementById('favBtn');
      return { presse: b.getAttribute('aria-pressed'), stat: document.getElementById('stat').textContent,
               favs: [...document.querySelectorAll('#tree .groupe')].map((g) => g.innerText.replace(/\\s+/g, ' ').trim()) };`);
    assert.equal(apres.presse, 'true');
    assert.match(apres.stat, /Album/);
    assert.match(apres.favs[0], /Album/);
  });
  await avec({}, async (s) => {
    const r = await s.executer(`return document.querySelector('#tree .groupe .noeud').title;`);
    assert.equal(r, album, 'the favourite comes first after a restart');
  });
});

/** Alt + an arrow key (WebDriver key values). */
function altFleche(s, fleche) {
  return s.commande('POST', '/actions', {
    actions: [
      {
        type: 'key',
        id: 'k',
        actions: [
          { type: 'keyDown', value: '\uE00A' },
          { type: 'keyDown', value: fleche },
          { type: 'keyUp', value: fleche },
          { type: 'keyUp', value: '\uE00A' },
        ],
      },
    ],
  });
}

/** Marks the folder history's last step: `pasApres` then waits for the one a key starts. */
function marquerPas(s) {
  return s.executer(`window.__pasAvant = window.__ulmaCadre.dernierPas(); return true;`);
}

/**
 * The result of the history step started since `marquerPas` ({ok: opened}), waited for at
 * most 20 s: {erreur} when no step started or it did not settle, with the bridge calls
 * still waiting, well before the session's script time-out.
 */
function pasApres(s) {
  return s.attendre(`
    const fin = Date.now() + 20000;
    let pas = window.__ulmaCadre.dernierPas();
    while (pas === window.__pasAvant && Date.now() < fin) {
      await new Promise((f) => setTimeout(f, 50));
      pas = window.__ulmaCadre.dernierPas();
    }
    if (pas === window.__pasAvant) throw 'no step in the history started';
    const delai = new Promise((f) => setTimeout(() => f('délai'), Math.max(fin - Date.now(), 0)));
    const r = await Promise.race([pas, delai]);
    if (r === 'délai') throw 'the step did not settle; bridge calls waiting: ' + window.__ulma.invEnAttente();
    return r;`);
}

test('going back to a folder deleted meanwhile drops it from the history and stays', async () => {
  profilNeuf();
  const passage = join(MUSIQUE, 'Passage');
  const album = join(MUSIQUE, 'Album');
  mkdirSync(passage, { recursive: true });
  await avec({}, async (s) => {
    await attendreDossier(s, MUSIQUE);
    await clicNoeud(s, passage);
    await clicNoeud(s, album);
    rmSync(passage, { recursive: true });
    await s.executer(`document.body.focus();`);
    await marquerPas(s);
    await altFleche(s, '\uE012');
    assert.deepEqual(await pasApres(s), { ok: false });
    assert.equal((await etat(s)).dossier, album, 'stays where it was');
    await marquerPas(s);
    await altFleche(s, '\uE012');
    assert.deepEqual(await pasApres(s), { ok: true }, 'the next step back skips the deleted folder');
    assert.deepEqual(await attendreDossier(s, MUSIQUE), { ok: MUSIQUE });
  });
});

test('the journal folds 1,000 identical uncaught errors into one entry and keeps the 60 latest', async () => {
  await avec({}, async (s) => {
    const r = await s.attendre(`
      const avant = window.__RT0.err.length;
      for (let k = 0; k < 1000; k++) setTimeout(() => { throw new Error('pareil'); });
      await new Promise((f) => setTimeout(f));
      const pareil = window.__RT0.err.filter((e) => /pareil/.test(e.m));
      for (let k = 0; k < 61; k++) console.error('distinct', k);
      const err = window.__RT0.err;
      return { avant, pareil, n: err.length, premier: err[0].m, dernier: err[err.length - 1].m };`);
    assert.equal(r.ok.pareil.length, 1, JSON.stringify(r.ok.pareil));
    assert.equal(r.ok.pareil[0].n, 1000);
    assert.match(r.ok.pareil[0].s, /:\d+:\d+$/);
    assert.equal(r.ok.n, 60);
    assert.equal(r.ok.premier, 'distinct 1');
    assert.equal(r.ok.dernier, 'distinct 60');
  });
});

const absente = (r) => typeof r?.erreur === 'string' && /^Command \S+ not found$/.test(r.erreur);

test('switching French → Japanese → German changes every text at once and leaves playback alone', async (t) => {
  profilNeuf();
  await avec({}, async (s) => {
    await choisirLangue(s, 'fr');
    const fr = await textes(s);
    const long = join(MUSIQUE, 'long.wav');
    const charge = await s.invoquer('moteur_charger', { chemin: long });
    const moteur = !absente(charge);
    if (moteur) {
      assert.ok(!('erreur' in charge), JSON.stringify(charge));
      assert.ok(!('erreur' in (await s.invoquer('moteur_lire', {}))));
    }
    const avant = moteur ? (await s.invoquer('moteur_etat')).ok : null;
    const dossierAvant = (await etat(s)).dossier;

    await choisirLangue(s, 'ja');
    const ja = await textes(s);
    assert.equal((await etat(s)).stat, '言語：日本語。');
    await choisirLangue(s, 'de');
    const de = await textes(s);
    const e = await etat(s);
    assert.equal(e.stat, 'Sprache: Deutsch.');
    assert.equal(e.lang, 'de');
    assert.equal(e.dossier, dossierAvant);

    for (const [cle, texte] of Object.entries(fr)) {
      assert.notEqual(ja[cle], texte, `${cle} still shows the French "${texte}" in Japanese`);
      assert.notEqual(de[cle], ja[cle], `${cle} still shows the Japanese "${ja[cle]}" in German`);
    }
    assert.match(de.racines, /Musik/);

    assert.ok(moteur, 'playback was not running before the language switch');
    const apres = (await s.invoquer('moteur_etat')).ok;
    assert.equal(apres.chemin, avant.chemin);
    assert.equal(apres.lecture, true);
    assert.ok(apres.position >= avant.position, `${apres.position} < ${avant.position}`);
    await s.invoquer('moteur_arreter', {});
  });
});

/** A launcher that starts the program with another locale. */
function lanceur(locale) {
  const dossier = mkdtempSync(join(variable('ULMA_ENV_ESSAI'), 'lanceur-'));
  const script = join(dossier, 'ulma');
  writeFileSync(script, `#!/bin/sh\nLANG=${locale} LC_ALL= LC_MESSAGES= LANGUAGE= exec "${variable('ULMA_BINAIRE')}" "$@"\n`);
  chmodSync(script, 0o755);
  return script;
}

for (const [locale, attendu] of [
  ['pt_PT.UTF-8', 'pt-BR'],
  ['zh_CN.UTF-8', 'en'],
]) {
  test(`LANG=${locale} starts in ${attendu}`, async (t) => {
    profilNeuf();
    await avec({ binaire: lanceur(locale) }, async (s) => {
      const { lang } = await etat(s);
      const vue = await s.executer(`const a = window.ulmaCoquille.application || {}; return { langues: a.langues || null, nav: navigator.languages };`);
      assert.equal(lang, attendu, `desktop languages ${JSON.stringify(vue.langues)}, navigator ${JSON.stringify(vue.nav)}`);
    });
  });
}
