// The interface's language from the first frame: a window started in English shows no French
// text in its main window, its help bar and its settings panel (every category), also after a
// switch to French and back.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Session } from './webdriver.mjs';

/** Words that only French texts of the interface hold (whole words, any case). */
const FRANCAIS = [
  'lecture',
  'morceau',
  'morceaux',
  'dossier',
  'dossiers',
  'aucun',
  'aucune',
  'fichier',
  'fichiers',
  'réglages',
  'rechercher',
  'recherche',
  'espace',
  'échap',
  'efface',
  'raccourcis',
  'fermer',
  'ouvrir',
  'cible',
  'cibles',
  'sortie',
  'écoute',
  'apparence',
  'langue',
  'propos',
  'défaut',
  'ajouter',
  'suivant',
  'précédent',
  'sélection',
  'glisser',
  'aléatoire',
  'répéter',
  'lire',
  'jouer',
  'mettre',
  'vitesse',
  'fenêtre',
  'clic',
  'droit',
  'scène',
  'dernière',
  'disque',
  'lecteur',
  'pas',
  'les',
  'des',
  'une',
  'du',
  'et',
  'ou',
  'avec',
  'sans',
  'pour',
];
const MOT = new RegExp(`(?<![\\p{L}])(${FRANCAIS.join('|')})(?![\\p{L}])`, 'iu');

/** The visible texts of a part of the page: text nodes, placeholders, tooltips and labels. */
const textesVisibles = (s, css) =>
  s.executer(
    `const racine = document.querySelector(arguments[0]);
     const vu = (e) => e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
     const r = [];
     const parcours = document.createTreeWalker(racine, NodeFilter.SHOW_TEXT);
     for (let n = parcours.nextNode(); n; n = parcours.nextNode()) {
       const t = n.textContent.trim();
       if (t && vu(n.parentElement) && !n.parentElement.closest('script, style, #aboutDlg')) r.push(t);
     }
     for (const e of racine.querySelectorAll('[placeholder], [title], [aria-label]'))
       if (vu(e)) for (const a of ['placeholder', 'title', 'aria-label']) if (e.getAttribute(a)) r.push(e.getAttribute(a));
     return r;`,
    [css],
  );

/** The texts holding a French word, with the word. */
const enFrancais = (textes) => textes.map((t) => [t, t.match(MOT)?.[1]]).filter(([, m]) => m);

/** Every text of the main window, then of each category of the settings panel. */
async function tousLesTextes(s) {
  const r = { fenetre: await textesVisibles(s, 'body'), pied: await textesVisibles(s, '.status') };
  // The visualisation chooser, open: its tiles, their tooltips and its own lines.
  await s.attendre(
    `document.getElementById('vizBox').click();
     for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile'); k++) await new Promise((f) => setTimeout(f, 20));`,
  );
  r.choix = await textesVisibles(s, '#vizMenu');
  await s.executer(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); document.activeElement?.blur();`);
  const cats = await s.executer(`
    document.getElementById('setBtn').click();
    return [...document.querySelectorAll('#settings .lo-cat')].filter((b) => !b.hidden).map((b) => b.dataset.cat);`);
  for (const c of cats) {
    await s.executer(`document.querySelector('#settings .lo-cat[data-cat="' + arguments[0] + '"]').click();`, [c]);
    r[`reglages:${c}`] = await textesVisibles(s, '#settings');
  }
  await s.executer(`document.getElementById('setBtn').click();`);
  return r;
}

test('a window started in English shows no French word, also after a switch to French and back', async () => {
  const s = await Session.ouvrir({});
  try {
    await s.attendreDemarrage();
    // The dropout journal keeps the lines earlier files' sessions wrote, in their words: empty here.
    await s.recharger(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.lang = 'en'; localStorage.setItem('ulma:settings', JSON.stringify(c));
       localStorage.removeItem('ulma:journal');`,
    );
    await s.attendreDemarrage();
    assert.equal(await s.executer(`return document.documentElement.lang;`), 'en');
    const depart = await tousLesTextes(s);
    // The help bar and the settings search are there, in English.
    assert.ok(
      depart.pied.some((t) => t.startsWith('Space')),
      JSON.stringify(depart.pied),
    );
    assert.ok(
      depart['reglages:lecture'].includes('Search the settings') || depart['reglages:lecture'].some((t) => /search/i.test(t)),
      JSON.stringify(depart['reglages:lecture']),
    );
    assert.ok(depart.choix.includes('Log analyser'), JSON.stringify(depart.choix));
    const francais = (r) => Object.entries(r).flatMap(([partie, textes]) => enFrancais(textes).map(([t, m]) => `${partie}: ${m} in ${t}`));
    assert.deepEqual(francais(depart), []);

    // MIDI on a system without its MIDI service: a sentence of ours, the library's words only as the detail.
    const midi = await s.attendre(`
      document.querySelector('#lgMidi input[type=checkbox]').click();
      for (let k = 0; k < 100 && !document.querySelector('#lgMidi .lg-note'); k++) await new Promise((f) => setTimeout(f, 50));
      const n = document.querySelector('#lgMidi .lg-note');
      return { note: n.firstChild.textContent, detail: n.querySelector('.lg-detail')?.textContent ?? null };`);
    assert.ok(midi.ok, JSON.stringify(midi));
    if (midi.ok.detail !== null) {
      assert.doesNotMatch(midi.ok.note, /MidiIn|ALSA|initialize/, JSON.stringify(midi.ok));
      assert.match(midi.ok.detail, /^Detail: /);
    }
    assert.deepEqual(enFrancais([midi.ok.note]), []);

    const langue = (code) => s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);
    await langue('fr');
    const fr = await tousLesTextes(s);
    assert.ok(enFrancais(fr.pied).length > 0, JSON.stringify(fr.pied));
    // The metadata panel, out of the page while hidden, speaks the language chosen meanwhile.
    const meta = async () => {
      await s.executer(`document.getElementById('metaBtn').click();`);
      const r = await s.attendre(`
        for (let k = 0; k < 100; k++) {
          const p = document.querySelector('section[data-p="meta"]');
          if (p?.isConnected && p.getClientRects().length > 0) return true;
          await new Promise((f) => setTimeout(f, 20));
        }
        return false;`);
      assert.deepEqual(r, { ok: true }, 'the metadata panel did not show');
      const textes = await textesVisibles(s, 'section[data-p="meta"]');
      await s.executer(`document.getElementById('metaBtn').click();`);
      return textes;
    };
    assert.ok((await meta()).includes('Métadonnées'));
    await langue('en');
    assert.deepEqual(francais(await tousLesTextes(s)), [], 'after the switch back');
    const metaEn = await meta();
    assert.ok(metaEn.includes('Metadata'), JSON.stringify(metaEn));
    assert.deepEqual(enFrancais(metaEn), []);
  } finally {
    await s.fermer();
  }
});
