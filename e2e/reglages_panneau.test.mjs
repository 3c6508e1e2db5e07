// The settings panel in the real window: its categories, the search through labels and
// keywords (also in Japanese with English words), the dropout journal list; the themes
// and their colours; the desktop's dark setting followed under the automatic theme; the
// page-wide wheel on sliders; the slices' key labels of the display's layout, also in the
// shortcuts help; the focus rules of buttons and checkboxes.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { dossierDeSinus, ouvrirDossier } from './outils.mjs';
import { lancer } from './processus.mjs';
import { Session, variable } from './webdriver.mjs';

/** Sets the interface language through its list, as the user does. */
const langue = (s, code) => s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);

const CLE_ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
/** A trusted click (or typing) on the first element matching `css`, through the driver. */
async function element(s, css) {
  const r = await s.commande('POST', '/element', { using: 'css selector', value: css });
  return r[CLE_ELEMENT];
}

/** Types a query in the settings search and reads the results and the title. */
const chercher = (s, q) =>
  s.executer(
    `const c = document.getElementById('setSearch'); c.value = arguments[0]; c.dispatchEvent(new Event('input'));
     const res = [...document.querySelectorAll('#settings .lo-res')].map((b) => ({ cat: b.dataset.cat, titre: b.title }));
     return { res, titre: document.querySelector('#settings .lo-titre').textContent };`,
    [q],
  );

const HOME = variable('HOME');
const dossier = join(HOME, 'Music', 'Journal');
dossierDeSinus(dossier, [['Secret morceau.wav', 1]]);

/** The root's resolved tokens, the colour buttons and the stored colours. */
const couleurs = (s) =>
  s.executer(`
    const st = getComputedStyle(document.documentElement);
    const v = (t) => st.getPropertyValue(t).trim().toLowerCase();
    const b = (id) => document.getElementById(id).value;
    const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
    return { accent: v('--accent'), bg: v('--bg'), surAccent: v('--on-accent'), danger: v('--danger'),
      boutons: ['headPick', 'playA', 'playB', 'waveA', 'waveB', 'volA', 'volB'].map(b),
      cfg: ['skin', 'accent', 'playA', 'playB', 'waveA', 'waveB'].map((k) => c[k] ?? null) };`);

const theme = (s, id) => s.executer(`document.querySelector('#skinSeg > button[data-v="' + arguments[0] + '"]').click();`, [id]);

/** The GTK theme of the display, served over XSETTINGS as a desktop does; `changer` switches it. */
function themeGtk(nom) {
  const conf = join(variable('ULMA_ENV_ESSAI'), 'xsettingsd.conf');
  writeFileSync(conf, `Net/ThemeName "${nom}"\n`);
  const p = lancer('xsettingsd', ['-c', conf], { stdio: 'ignore' });
  return {
    changer(autre) {
      writeFileSync(conf, `Net/ThemeName "${autre}"\n`);
      p.kill('SIGHUP');
    },
  };
}

test('settings: themes and colours, categories, search, dropout journal', async () => {
  const s = await Session.ouvrir({});
  try {
    await s.attendreDemarrage();
    await langue(s, 'fr');
    // The display's layout is US QWERTY: the slices' keys show its letters, never AZERTY ones.
    assert.deepEqual(await s.executer(`return { q: window.ulmaCoquille.clavier.KeyQ, t: window.__ulmaCadre.tranches() };`), {
      q: 'Q',
      t: ['Q', 'W', 'T', 'Y', 'U', 'I', 'A', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'B'],
    });

    // A fresh profile: Graphite with the brand accent and gradients.
    const frais = await couleurs(s);
    assert.equal(frais.accent, '#f240a8');
    assert.equal(frais.bg, '#0f1216');
    assert.deepEqual(frais.boutons, ['#f240a8', '#f5ac4d', '#6f1282', '#6546a0', '#2d76ae', '#5aa9bf', '#f240a8']);
    // Océan gives its palette; Nuit after it empties the five, so its own accent shows.
    await theme(s, 'ocean');
    const ocean = await couleurs(s);
    assert.deepEqual(ocean.cfg, ['ocean', '#3fd0c9', '#7ef0d8', '#2a6fdb', '#1f5f73', '#2a8aa6']);
    assert.equal(ocean.accent, '#3fd0c9');
    await theme(s, 'nuit');
    const nuit = await couleurs(s);
    assert.deepEqual(nuit.cfg, ['nuit', null, null, null, null, null]);
    assert.equal(nuit.accent, '#9fc1ff');
    assert.equal(nuit.surAccent, '#14110c');
    await theme(s, 'braise');
    assert.equal((await couleurs(s)).surAccent, '#14110c');
    await theme(s, 'lin');
    const lin = await couleurs(s);
    assert.equal(lin.surAccent, '#ffffff');
    assert.equal(lin.bg, '#d8d1c4');

    // Typed colour codes: "f2a" reads as #ff22aa and is stored; five digits stay framed and revert.
    const code = await s.executer(`
      const f = document.querySelector('input.col-hex[data-pour="headPick"]');
      f.focus();
      f.value = 'f2a'; f.dispatchEvent(new Event('input'));
      f.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      const apres = { champ: f.value, bouton: document.getElementById('headPick').value, cfg: JSON.parse(localStorage.getItem('ulma:settings')).accent };
      f.value = 'f2a4c'; f.dispatchEvent(new Event('input'));
      const rouge = f.classList.contains('invalide');
      f.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      return { ...apres, rouge, revenu: f.value, encore: f.classList.contains('invalide') };`);
    assert.deepEqual(code, { champ: '#ff22aa', bouton: '#ff22aa', cfg: '#ff22aa', rouge: true, revenu: '#ff22aa', encore: false });
    // A colour of the user's own survives a change of theme.
    await theme(s, 'foret');
    assert.deepEqual((await couleurs(s)).cfg.slice(0, 2), ['foret', '#ff22aa']);

    // The automatic theme follows the desktop's dark setting without a reload.
    await s.executer(`window.__sansRechargement = true;`);
    const gtk = themeGtk('Adwaita');
    await theme(s, 'auto');
    const attendreFond = (fond) =>
      s.attendre(
        `for (let k = 0; k < 200; k++) {
           if (getComputedStyle(document.documentElement).getPropertyValue('--bg').trim() === arguments[0]) return window.__sansRechargement === true;
           await new Promise((f) => setTimeout(f, 50));
         }
         return getComputedStyle(document.documentElement).getPropertyValue('--bg').trim();`,
        [fond],
      );
    assert.deepEqual(await attendreFond('#e8ebee'), { ok: true });
    assert.equal((await couleurs(s)).danger, '#b8423a');
    gtk.changer('Adwaita-dark');
    assert.deepEqual(await attendreFond('#0f1216'), { ok: true });
    assert.equal((await couleurs(s)).danger, '#e0645c');

    const ouvert = await s.executer(`
      document.getElementById('setBtn').click();
      const p = document.getElementById('settings');
      const cats = [...p.querySelectorAll('.lo-cat')].filter((b) => !b.hidden).map((b) => b.dataset.cat);
      return { cache: p.hidden, presse: document.getElementById('setBtn').getAttribute('aria-pressed'), cats, choisi: p.querySelector('.lo-cat[aria-selected="true"]').dataset.cat };`);
    assert.equal(ouvert.cache, false);
    assert.equal(ouvert.presse, 'true');
    for (const c of ['lecture', 'sortie', 'ecoute', 'titre', 'apparence', 'langue']) assert.ok(ouvert.cats.includes(c), `${c} missing: ${ouvert.cats}`);
    assert.ok(ouvert.cats.includes('midi'), ouvert.cats);
    assert.ok(ouvert.cats.includes('retours') && ouvert.cats.includes('apropos'), ouvert.cats);

    // "casque": the listening category by its keywords, the output list by its own.
    const casque = await chercher(s, 'casque');
    assert.ok(
      casque.res.some((r) => r.cat === 'ecoute'),
      JSON.stringify(casque),
    );
    assert.ok(
      casque.res.some((r) => r.cat === 'sortie' && r.titre.includes('Périphérique de sortie')),
      JSON.stringify(casque),
    );
    assert.match(casque.titre, /^\d+ réglages?$/);
    // Accents typed or not find the same; two words must both match.
    assert.deepEqual((await chercher(s, 'écoute')).res, (await chercher(s, 'ecoute')).res);
    assert.equal((await chercher(s, 'casque zzz')).titre, 'Aucun réglage pour « casque zzz ».');

    // Choosing a result opens its category; Escape in the field clears it, a second closes the panel.
    const choix = await s.executer(`
      const c = document.getElementById('setSearch'); c.value = 'périphérique'; c.dispatchEvent(new Event('input'));
      document.querySelector('#settings .lo-res').click();
      const cat = document.querySelector('#settings .lo-cat[aria-selected="true"]')?.dataset.cat;
      const montre = !document.getElementById('sortieSel').closest('.set-sec').classList.contains('lo-hors');
      c.value = 'son'; c.dispatchEvent(new Event('input'));
      c.focus();
      c.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      const vide = c.value === '' && !document.getElementById('settings').hidden;
      c.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      return { cat, montre, vide, ferme: document.getElementById('settings').hidden, enregistre: JSON.parse(localStorage.getItem('ulma:settings')).setCat };`);
    assert.deepEqual(choix, { cat: 'sortie', montre: true, vide: true, ferme: true, enregistre: 'sortie' });

    // The page-wide wheel: a gesture keeps the target of its first notch. Begun over the
    // panel's page it never touches a slider passing under it; begun on a slider it keeps
    // moving it off the slider; touchpad movements of 20 units make a step every 50.
    const roue = await s.attendre(`
      const r = document.getElementById('tapeRange');
      const page = document.querySelector('#settings .lo-page') || document.getElementById('settings');
      const roue = (cible, dy, mode = 0) => {
        const e = new WheelEvent('wheel', { deltaY: dy, deltaMode: mode, bubbles: true, cancelable: true });
        cible.dispatchEvent(e);
        return e.defaultPrevented;
      };
      const pause = () => new Promise((f) => setTimeout(f, 500));
      document.getElementById('tapeZero').click();
      const v0 = r.value;
      const o = {};
      o.defile = [roue(page, 100), roue(r, 100), roue(r, 100)];
      o.intact = r.value === v0;
      await pause();
      let changes = 0;
      r.addEventListener('change', () => changes++);
      o.cran = [roue(r, -3, 1), r.value];
      o.hors = [roue(page, -3, 1), r.value];
      await pause();
      o.pave = [roue(r, 20), roue(r, 20), r.value, roue(r, 20), r.value];
      o.changes = changes;
      document.getElementById('tapeZero').click();
      return o;`);
    assert.deepEqual(roue, {
      ok: { defile: [false, false, false], intact: true, cran: [true, '0.1'], hors: [true, '0.2'], pave: [true, true, '0.2', true, '0.1'], changes: 3 },
    });

    // In Japanese, the English keywords still find settings.
    await langue(s, 'ja');
    await s.executer(`document.getElementById('setBtn').click();`);
    const ja = await chercher(s, 'volume');
    assert.ok(ja.res.length >= 2, JSON.stringify(ja));
    assert.ok(
      ja.res.some((r) => r.cat === 'ecoute'),
      JSON.stringify(ja),
    );
    const kana = await chercher(s, 'デバイス');
    assert.ok(
      kana.res.some((r) => r.cat === 'sortie'),
      JSON.stringify(kana),
    );
    await langue(s, 'fr');

    // 41 journal entries: the list shows the 15 most recent, newest first; clearing empties it.
    const jr = await s.executer(`
      const t0 = new Date(2026, 0, 2, 10, 0, 0).getTime();
      const j = Array.from({ length: 41 }, (_, i) => ({ t: t0 + i * 1000, k: 'coupure', w: 'n' + (i + 1), f: 'f' + (i + 1) + '.flac', p: 61.5, m: 'natif', rs: 4, ns: 1, e: '', o: 'running', v: 'visible' }));
      localStorage.setItem('ulma:journal', JSON.stringify(j));
      document.getElementById('setBtn').click();
      if (document.getElementById('settings').hidden) document.getElementById('setBtn').click();
      document.querySelector('#settings .lo-cat[data-cat="sortie"]').click();
      const lignes = [...document.querySelectorAll('#jList li')];
      const r = { n: lignes.length, premiere: lignes[0].title, derniere: lignes[lignes.length - 1].title, gras: lignes[0].querySelector('b').textContent };
      document.getElementById('jClear').click();
      r.apres = [...document.querySelectorAll('#jList li')].map((l) => l.textContent);
      r.stocke = localStorage.getItem('ulma:journal');
      return r;`);
    assert.equal(jr.n, 15);
    assert.equal(jr.premiere, '02/01 10:00:40 · coupure (n41) · f41.flac à 1:01 · moteur audio d’Ulma · chargé 4/1 · sortie running');
    assert.match(jr.derniere, /\(n27\)/);
    assert.equal(jr.gras, '02/01 10:00:40');
    assert.deepEqual(jr.apres, ['Aucune coupure enregistrée.']);
    assert.equal(jr.stocke, '[]');

    // The gesture journal: a row is recorded by its zone, never by its file's name; typing
    // in the list filter by the field's label, never the text typed.
    await s.executer(`document.getElementById('setClose').click();`);
    await ouvrirDossier(s, dossier, join(HOME, 'Music'), 1);
    await s.commande('POST', `/element/${await element(s, '#rows tr[data-id] td')}/click`, {});
    await s.commande('POST', `/element/${await element(s, '#filter')}/value`, { text: 'secret' });
    await s.commande('POST', `/element/${await element(s, '#setBtn')}/click`, {});
    // A press on a button leaves the focus where it was, here in the filter.
    assert.equal(await s.executer(`return document.activeElement?.id;`), 'filter');
    const gestes = await s.executer(`return window.__ulmaCadre.gestes();`);
    const texte = JSON.stringify(gestes);
    assert.ok(
      gestes.some((g) => g.k === 'clic' && g.z === 'morceau'),
      texte,
    );
    assert.ok(
      gestes.some((g) => g.k === 'clic' && g.id === 'setBtn' && g.n === 'Réglages'),
      texte,
    );
    assert.doesNotMatch(texte, /secret|Journal/i);

    // A checkbox gives the focus back as soon as it changes (a click on its label focuses it first).
    await s.executer(`document.getElementById('setClose').click(); document.getElementById('recursive').closest('label').id = 'essaiCase';`);
    const caseAvant = await s.executer(`return document.querySelector('#essaiCase input').checked;`);
    await s.commande('POST', `/element/${await element(s, '#essaiCase')}/click`, {});
    assert.deepEqual(
      await s.executer(`const c = document.querySelector('#essaiCase input'); return { change: c.checked, focus: document.activeElement === c };`),
      { change: !caseAvant, focus: false },
    );
    await s.commande('POST', `/element/${await element(s, '#essaiCase')}/click`, {});
    assert.equal(await s.executer(`return document.querySelector('#essaiCase input').checked;`), caseAvant);

    // The shortcuts help names the slice keys by the layout's labels.
    const aide = await s.executer(`
      document.getElementById('piedAide').click();
      const t = document.querySelector('.li-row[data-g="tranches"][data-i="1"] .li-touches')?.textContent;
      document.getElementById('piedAide').click();
      return t;`);
    assert.equal(aide, 'Q W T Y U I A G H J K Z X C B');
  } finally {
    // The files after this one share the profile: a fresh profile's theme and colours again
    // (the automatic theme would follow the light desktop the display has without its XSETTINGS).
    await s
      .recharger(
        `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
         for (const k of ['skin', 'accent', 'playA', 'playB', 'waveA', 'waveB']) delete c[k];
         localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      )
      .catch(() => {});
    await s.fermer();
  }
});

test('settings: the list category and the playback switches store their settings; every category has its drawn icon', async () => {
  const s = await Session.ouvrir({});
  try {
    await s.attendreDemarrage();
    await langue(s, 'fr');
    const vue = await s.executer(`
      document.getElementById('setBtn').click();
      const boutons = [...document.querySelectorAll('#settings .lo-cat')].filter((b) => !b.hidden);
      const liste = boutons.find((b) => b.dataset.cat === 'liste');
      liste?.click();
      return {
        nom: liste?.textContent.trim() ?? null,
        titre: document.querySelector('#settings .lo-titre').textContent,
        // A drawn icon is a path; the fallback of a section without one is a dot.
        sansIcone: boutons.filter((b) => !b.querySelector('svg.set-ico path')).map((b) => b.dataset.cat),
        loupe: !!document.querySelector('#settings .lo-cherche-b svg.lo-loupe path'),
        cases: ['greyPlayed', 'listMarks', 'col-artiste'].map((id) => document.getElementById(id)?.checked ?? null),
      };`);
    assert.deepEqual(vue, { nom: 'Liste', titre: 'Liste', sansIcone: [], loupe: true, cases: [true, true, true] });
    // Each switch stores its setting.
    const cfg = await s.executer(`
      for (const id of ['greyPlayed', 'listMarks', 'col-artiste', 'keepPos', 'singleClick']) document.getElementById(id).click();
      const c = JSON.parse(localStorage.getItem('ulma:settings'));
      return { greyPlayed: c.greyPlayed, listMarks: c.listMarks, colsOff: c.colsOff, keepPos: c.keepPos, singleClick: c.singleClick };`);
    assert.deepEqual(cfg, { greyPlayed: false, listMarks: false, colsOff: ['artiste'], keepPos: true, singleClick: false });
  } finally {
    // The files after this one share the profile: the switches go back as they were.
    await s
      .executer(
        `for (const id of ['greyPlayed', 'listMarks', 'col-artiste', 'keepPos', 'singleClick']) {
           const c = document.getElementById(id);
           if (c && c.checked !== (id !== 'keepPos')) c.click();
         }`,
      )
      .catch(() => {});
    await s.fermer();
  }
});
