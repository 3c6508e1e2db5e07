// The settings panel in the real window: its categories, the search through labels and
// keywords (also in Japanese with English words), the dropout journal list; the themes
// and their colours; the desktop's dark setting followed under the automatic theme.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Session } from './webdriver.mjs';

/** Sets the interface language through its list, as the user does. */
const langue = (s, code) =>
  s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);

/** Types a query in the settings search and reads the results and the title. */
const chercher = (s, q) =>
  s.executer(
    `const c = document.getElementById('setSearch'); c.value = arguments[0]; c.dispatchEvent(new Event('input'));
     const res = [...document.querySelectorAll('#settings .lo-res')].map((b) => ({ cat: b.dataset.cat, titre: b.title }));
     return { res, titre: document.querySelector('#settings .lo-titre').textContent };`,
    [q],
  );

test('settings: categories, search, dropout journal', async () => {
  const s = await Session.ouvrir({});
  try {
    await s.attendreDemarrage();
    await langue(s, 'fr');
    const ouvert = await s.executer(`
      document.getElementById('setBtn').click();
      const p = document.getElementById('settings');
      const cats = [...p.querySelectorAll('.lo-cat')].filter((b) => !b.hidden).map((b) => b.dataset.cat);
      return { cache: p.hidden, presse: document.getElementById('setBtn').getAttribute('aria-pressed'), cats, choisi: p.querySelector('.lo-cat[aria-selected="true"]').dataset.cat };`);
    assert.equal(ouvert.cache, false);
    assert.equal(ouvert.presse, 'true');
    for (const c of ['lecture', 'sortie', 'ecoute', 'titre', 'apparence', 'langue']) assert.ok(ouvert.cats.includes(c), `${c} missing: ${ouvert.cats}`);
    assert.ok(!ouvert.cats.includes('midi'), 'a category without settings is listed');

    // "casque": the listening category by its keywords, the output list by its own.
    const casque = await chercher(s, 'casque');
    assert.ok(casque.res.some((r) => r.cat === 'ecoute'), JSON.stringify(casque));
    assert.ok(casque.res.some((r) => r.cat === 'sortie' && r.titre.includes('Périphérique de sortie')), JSON.stringify(casque));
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

    // In Japanese, the English keywords still find settings.
    await langue(s, 'ja');
    await s.executer(`document.getElementById('setBtn').click();`);
    const ja = await chercher(s, 'volume');
    assert.ok(ja.res.length >= 2, JSON.stringify(ja));
    assert.ok(ja.res.some((r) => r.cat === 'ecoute'), JSON.stringify(ja));
    const kana = await chercher(s, 'デバイス');
    assert.ok(kana.res.some((r) => r.cat === 'sortie'), JSON.stringify(kana));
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
  } finally {
    await s.fermer();
  }
});
