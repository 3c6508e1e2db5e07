// The Atelier in the real window: every layer type alone in a creation draws something
// with the demonstration signal and something else a second later; a red layer turned
// by 180° of hue draws cyan; with two solo layers only they are drawn; a creation shown
// in the player stays chosen across a restart; with the storage full the message shows
// once and the creations stay in memory; a text that is no share code is refused in the
// import bubble. The Studio tab and the player showing a creation are captured into
// /tmp/ulma-atelier/ (WebDriver screenshots).

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { choisirVue } from './outils.mjs';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-atelier';

/** Every layer type, in the add menu's order. */
// prettier-ignore
const TYPES = [
  'bars', 'curve', 'ring', 'spiral', 'iso', 'lines', 'spectro', 'mosaic', 'wave', 'stereo', 'vu', 'laser', 'harmony',
  'pulse', 'shape', 'rings', 'poly3d', 'sphere', 'flower', 'tree', 'tunnel', 'ripple', 'orbit', 'radar', 'dna', 'blobs', 'city',
  'particles', 'confetti', 'fire', 'smoke', 'sand', 'flow', 'waves', 'aurora', 'hole', 'galaxy', 'stars', 'rain', 'bolt', 'net',
  'grid', 'plasma', 'cells', 'glow', 'ulma', 'draw', 'text', 'ptext', 'image', 'clone',
];

/** A black background: what is lit was drawn by the layers. */
const NOIR = { mode: 'solid', c1: '#000000', c2: '#000000' };

let s;
const avant = { reglages: null, creations: null };

// One describe for the file: its `after` puts the profile's settings and creations back
// before the file's sessions are ended.
describe('the Atelier', () => {
  before(async () => {
    mkdirSync(CAPTURES, { recursive: true });
    s = await Session.ouvrir({});
    await s.attendreDemarrage();
    Object.assign(avant, await s.executer(`return { reglages: localStorage.getItem('ulma:settings'), creations: localStorage.getItem('ulma:creations') };`));
    await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  });

  after(async () => {
    if (s) {
      // The profile's settings and creations go back as they were.
      const remettre = (cle, v) => (v === null ? `localStorage.removeItem('${cle}');` : `localStorage.setItem('${cle}', ${JSON.stringify(v)});`);
      await s
        .recharger(`localStorage.removeItem('ulma:e2e-plein'); ${remettre('ulma:settings', avant.reglages)} ${remettre('ulma:creations', avant.creations)}`)
        .catch(() => {});
      await s.fermer();
    }
  });

  /** Runs an async body in the page; its value, or fails the test with the page's error. */
  async function page(corps, args = [], ms) {
    const r = await s.attendre(corps, args, ms);
    assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
    return r.ok;
  }

  const attendreMs = (ms) => new Promise((f) => setTimeout(f, ms));

  async function capturer(nom) {
    const png = await s.commande('GET', '/screenshot');
    writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
  }

  /**
   * Loads the page again with `creations` stored (built in the page: an image layer gets a
   * small PNG drawn there) and the player on view `viz` when given.
   */
  async function avecCreations(creations, viz) {
    await s.recharger(
      `const liste = ${JSON.stringify(creations)};
     const cv = Object.assign(document.createElement('canvas'), { width: 48, height: 48 });
     const c = cv.getContext('2d');
     c.fillStyle = '#ff8800';
     c.beginPath(); c.arc(24, 24, 20, 0, 7); c.fill();
     for (const cr of liste) for (const l of cr.layers) if (l.type === 'image') l.img = cv.toDataURL('image/png');
     localStorage.setItem('ulma:creations', JSON.stringify(liste));
     const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
     r.lang = 'fr';
     ${viz ? `r.viz = ${JSON.stringify(viz)};` : ''}
     localStorage.setItem('ulma:settings', JSON.stringify(r));`,
    );
    await s.attendreDemarrage();
  }

  /** Shows the Atelier tab (or the player's with `false`). */
  const onglet = (atelier = true) =>
    page(`document.getElementById(arguments[0] ? 'tabMake' : 'tabPlay').click(); await new Promise((f) => setTimeout(f, 300)); return true;`, [atelier]);

  /** Edits creation `id` (a click on its entry) and returns the preview's pixels after `ms`. */
  const ouvrir = (id, ms = 400) =>
    page(
      `const e = document.querySelector('#libList [data-id="' + arguments[0] + '"]');
     if (!e) return 'no entry';
     e.click();
     await new Promise((f) => setTimeout(f, arguments[1]));
     return window.__ulmaAtelier.etat();`,
      [id, ms],
    );

  const apercu = async () => (await page(`return window.__ulmaAtelier.etat();`)).apercu;

  /** One creation per layer type: the type alone on black (the reflection over a ring, which it copies). */
  function creationsParType() {
    return TYPES.map((type, i) => {
      const calque = { id: `l${i}`, type };
      if (type === 'draw') {
        const pts = [];
        for (let k = 0; k <= 64; k++) {
          const t = (k / 64) * 2 * Math.PI;
          pts.push(
            +(0.3 * Math.sin(t) ** 3).toFixed(3),
            +((-0.3 * (13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t))) / 16).toFixed(3),
          );
        }
        calque.strokes = [pts];
      }
      const layers = type === 'clone' ? [calque, { id: `r${i}`, type: 'ring' }] : [calque];
      return { id: `e2e${type}`, name: `Essai ${type}`, bg: NOIR, fx: {}, layers };
    });
  }

  test('every layer type alone draws with the demonstration signal, and moves within a second', async () => {
    // The real renderer in the page, on a canvas of its own, at simulated times of the
    // demonstration signal: half a second of frames, then five moments 264 ms apart (the
    // types drawn on hits, such as drops, lightning or confetti, may be dark at one
    // moment). Each creation is drawn once first, and the page given a moment, so that
    // the image layer's picture is decoded.
    await avecCreations(creationsParType());
    const table = await page(
      `const R = window.__ulmaRendu;
       const liste = JSON.parse(localStorage.getItem('ulma:creations'));
       const table = {};
       for (const c of liste) R.rendre(c, 384, 216, 1, 4000);
       await new Promise((f) => setTimeout(f, 300));
       for (const c of liste) {
         const vues = [];
         R.rendre(c, 384, 216, 15, 4000);
         for (let k = 0; k < 5; k++) {
           R.suite(8);
           vues.push({ n: R.allumes(24), h: R.empreinte() });
         }
         table[c.layers[0].type] = vues;
       }
       return table;`,
      [],
      240000,
    );
    const fautes = [];
    for (const type of TYPES) {
      const vues = table[type];
      if (!vues) {
        fautes.push(`${type}: not drawn`);
        continue;
      }
      const allumes = Math.max(...vues.map((v) => v.n));
      if (allumes <= 50) fautes.push(`${type}: a blank picture (${allumes} lit pixels at most)`);
      const differentes = new Set(vues.map((v) => v.h)).size;
      // With nothing playing the scene layer shows its still picture: the same a second later.
      if (type === 'ulma' && differentes > 1) fautes.push('ulma: the scene layer moves without a track');
      if (type !== 'ulma' && differentes === 1) fautes.push(`${type}: the same picture for a second`);
    }
    assert.deepEqual(fautes, []);
  });

  test('a red layer with a hue of 180° draws cyan; with two solo layers only they are drawn', async () => {
    const disque = (id, over) => ({ id, type: 'pulse', cmode: 'one', c2: '#000000', ...over });
    await avecCreations([
      { id: 'e2ecyan', name: 'Cyan', bg: NOIR, fx: {}, layers: [disque('l1', { c1: '#ff0000', hue: 180 })] },
      {
        id: 'e2esolo',
        name: 'Solos',
        bg: NOIR,
        fx: {},
        layers: [disque('l1', { c1: '#ff0000', ox: -0.3, solo: true }), disque('l2', { c1: '#00ff00' }), disque('l3', { c1: '#0000ff', ox: 0.3, solo: true })],
      },
    ]);
    await onglet();
    const cyan = (await ouvrir('e2ecyan')).apercu;
    const [r, g, b] = cyan.rgb;
    assert.ok(cyan.n > 50 && g > 2 * r && b > 2 * r, `not cyan: ${JSON.stringify(cyan.rgb)} over ${cyan.n} px`);
    const solo = (await ouvrir('e2esolo')).apercu;
    assert.ok(solo.rouge > 50 && solo.bleu > 50, `a solo layer is missing: ${JSON.stringify(solo)}`);
    assert.equal(solo.vert, 0, 'the layer that is not solo is drawn');
    await capturer('atelier-studio');
  });

  test('a creation shown in the player is drawn there and stays chosen across a restart', async () => {
    const creation = {
      id: 'e2electeur',
      name: 'Dans le lecteur',
      bg: { mode: 'grad', c1: '#10203a', c2: '#000000' },
      fx: {},
      layers: [
        { id: 'l1', type: 'text', text: 'Ulma' },
        { id: 'l2', type: 'bars', c1: '#ff4080', c2: '#40c0ff' },
      ],
    };
    await avecCreations([creation]);
    await onglet(false);
    await choisirVue(s, 'u:e2electeur');
    const lit = () =>
      page(
        `await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
       const cv = document.getElementById('waveCanvas');
       const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
       let n = 0;
       for (let i = 0; i < d.length; i += 4) if (d[i] > 60 || d[i + 1] > 60 || d[i + 2] > 60) n++;
       return { viz: window.__ulmaViz.etat().viz, n, bouton: document.getElementById('vizBox').title };`,
      );
    const a = await lit();
    assert.equal(a.viz, 'u:e2electeur');
    assert.ok(a.n > 100, `the player's panel shows nothing of the creation: ${JSON.stringify(a)}`);
    assert.match(a.bouton, /Dans le lecteur/);
    await capturer('lecteur-creation');
    await s.recharger();
    await s.attendreDemarrage();
    const b = await lit();
    assert.equal(b.viz, 'u:e2electeur', 'the creation is not chosen any more after a restart');
    assert.ok(b.n > 100, `after a restart the panel shows nothing of the creation: ${JSON.stringify(b)}`);
    // The Atelier marks it as shown in the player.
    await onglet();
    const marque = await page(`return document.querySelector('#libList [data-id="e2electeur"] .cr-lecteur')?.textContent ?? null;`);
    assert.equal(marque, 'dans le lecteur');
  });

  test('with the storage full the message shows once and the creations stay in memory', async () => {
    await avecCreations([{ id: 'e2eplein', name: 'Plein', bg: NOIR, fx: {}, layers: [{ id: 'l1', type: 'glow' }] }]);
    await onglet();
    const r = await page(
      `const plein = 'Impossible d’enregistrer vos créations : l’espace est plein. Retirez une image ou supprimez une ancienne création.';
     // The storage is filled up to its quota.
     let morceau = 'x'.repeat(1 << 20);
     let bourre = '';
     for (;;) {
       try { localStorage.setItem('ulma:e2e-plein', bourre + morceau); bourre += morceau; }
       catch { if (morceau.length <= 1024) break; morceau = morceau.slice(0, morceau.length >> 1); }
     }
     const dits = [];
     const stat = document.getElementById('stat');
     const obs = new MutationObserver(() => dits.push(stat.textContent));
     obs.observe(stat, { childList: true, characterData: true, subtree: true });
     // "Nouvelle" opens the template menu; its first template makes the creation.
     const bouton = document.querySelector('.cr-nouvelle');
     const nouvelle = () => { bouton.click(); document.querySelector('#gripMenu .cv-tpl-cols button.mitem').click(); };
     nouvelle();
     await new Promise((f) => setTimeout(f, 700));
     nouvelle();
     await new Promise((f) => setTimeout(f, 700));
     obs.disconnect();
     const stocke = JSON.parse(localStorage.getItem('ulma:creations')).length;
     localStorage.removeItem('ulma:e2e-plein');
     return { fois: dits.filter((t) => t === plein).length, memoire: window.__ulmaAtelier.etat().creations.length, stocke };`,
    );
    assert.equal(r.fois, 1, `the message showed ${r.fois} times`);
    assert.equal(r.memoire, 3, 'the new creations are not kept in memory');
    assert.equal(r.stocke, 1, 'a save went through a full storage');
  });

  test('a text that is no share code is refused in the import bubble, which keeps the focus', async () => {
    await onglet();
    const r = await page(
      `document.querySelector('#studio [aria-label="Importer une création à partir d’un code"]').click();
     await new Promise((f) => setTimeout(f, 100));
     const champ = document.querySelector('.cr-bulle .cr-champ');
     const avant = window.__ulmaAtelier.etat().creations.length;
     champ.value = 'ULMA1:bm90IGEgY3JlYXRpb24=';
     document.querySelector('.cr-bulle .btn').click();
     await new Promise((f) => setTimeout(f, 200));
     const m = document.querySelector('.cr-bulle .cr-bulle-err');
     return { message: m && !m.hidden ? m.textContent : null, focus: document.activeElement === champ, meme: window.__ulmaAtelier.etat().creations.length === avant };`,
    );
    assert.deepEqual(r, { message: 'Ce code n’est pas une création d’Ulma (ou il est incomplet).', focus: true, meme: true });
  });
});
