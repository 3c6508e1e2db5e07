// The Atelier's templates in the real window: entering the Atelier with no creation makes
// "Cercle pulsé"; every template, rendered off screen by the real renderer for a few frames
// of the demonstration signal on black, lights pixels; the "Nouvelle" menu lists them with
// their thumbnails (captured into /tmp/ulma-atelier/), and makes the empty and the random
// creations.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-atelier';

let s;
const avant = { reglages: null, creations: null };

describe('the Atelier’s templates', () => {
  before(async () => {
    mkdirSync(CAPTURES, { recursive: true });
    s = await Session.ouvrir({});
    await s.attendreDemarrage();
    Object.assign(avant, await s.executer(`return { reglages: localStorage.getItem('ulma:settings'), creations: localStorage.getItem('ulma:creations') };`));
  });

  after(async () => {
    if (s) {
      const remettre = (cle, v) => (v === null ? `localStorage.removeItem('${cle}');` : `localStorage.setItem('${cle}', ${JSON.stringify(v)});`);
      await s.recharger(`${remettre('ulma:settings', avant.reglages)} ${remettre('ulma:creations', avant.creations)}`).catch(() => {});
      await s.fermer();
    }
  });

  async function page(corps, args = [], ms) {
    const r = await s.attendre(corps, args, ms);
    assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
    return r.ok;
  }

  test('entering the Atelier with no creation makes "Cercle pulsé", its first layer selected', async () => {
    await s.recharger(
      `localStorage.setItem('ulma:creations', '[]');
       const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       r.lang = 'fr';
       localStorage.setItem('ulma:settings', JSON.stringify(r));`,
    );
    await s.attendreDemarrage();
    const e = await page(
      `document.getElementById('tabMake').click();
       for (let i = 0; i < 100; i++) {
         const e = window.__ulmaAtelier.etat();
         if (e.creations.length) return e;
         await new Promise((f) => setTimeout(f, 50));
       }
       return window.__ulmaAtelier.etat();`,
    );
    assert.deepEqual(
      e.creations.map((c) => [c.name, c.layers]),
      [['Cercle pulsé', 3]],
    );
  });

  test('every template draws something on black with the demonstration signal', async () => {
    const table = await page(
      `const sortie = [];
       for (const [i, label] of window.__ulmaModeles.labels().entries()) {
         const c = window.__ulmaModeles.creation(i);
         c.bg = { ...c.bg, mode: 'solid', c1: '#000000', c2: '#000000' };
         window.__ulmaRendu.rendre(c, 192, 108, 8, 4000);
         sortie.push([label, c.layers.length, window.__ulmaRendu.allumes(40)]);
       }
       return sortie;`,
      [],
      120000,
    );
    assert.equal(table.length, 46);
    const eteints = table.filter(([label, n, allumes]) => n > 0 && allumes < 20);
    assert.deepEqual(eteints, [], `templates that draw nothing: ${JSON.stringify(table)}`);
    assert.deepEqual(
      table.filter(([, n]) => n === 0).map(([label]) => label),
      ['Vide (juste un fond)'],
    );
  });

  test('the "Nouvelle" menu offers the random creation, the groups and the templates with thumbnails', async () => {
    const m = await page(
      `document.querySelector('.cr-nouvelle').click();
       const menu = document.getElementById('gripMenu');
       for (let i = 0; i < 200 && [...menu.querySelectorAll('img.mthumb')].filter((im) => im.src.startsWith('data:image/jpeg')).length < 4; i++)
         await new Promise((f) => setTimeout(f, 50));
       return {
         premier: menu.querySelector('button.mitem .mlab').textContent,
         titres: [...menu.querySelectorAll('.msep')].map((h) => h.textContent).filter(Boolean),
         modeles: menu.querySelectorAll('.cv-tpl-cols button.mitem').length,
         vignettes: [...menu.querySelectorAll('img.mthumb')].filter((im) => im.src.startsWith('data:image/jpeg')).length,
         recherche: menu.querySelector('input.msearch').placeholder,
         colonnes: getComputedStyle(menu.querySelector('.cv-tpl-cols')).columnCount,
         largeur: innerWidth,
       };`,
      [],
      30000,
    );
    assert.equal(m.premier, 'Surprenez-moi (au hasard)');
    assert.deepEqual(m.titres, ['Pour commencer', 'Ambiances', 'Cosmos et 3D', 'Graphique', 'Musique et harmonie', 'Pour le stream', 'Pour finir']);
    assert.equal(m.modeles, 46);
    assert.ok(m.vignettes >= 4, `thumbnails: ${m.vignettes}`);
    assert.equal(m.recherche, 'Chercher un modèle (feu, 3D, titre…)');
    assert.equal(m.colonnes, m.largeur >= 1150 ? '3' : 'auto');
    const png = await s.commande('GET', '/screenshot');
    writeFileSync(join(CAPTURES, 'atelier-modeles.png'), Buffer.from(png, 'base64'));

    // Choosing "Vide (juste un fond)" makes "Ma visualisation", the background selected.
    const e = await page(
      `const b = [...document.querySelectorAll('#gripMenu button.mitem')].find((x) => x.textContent === 'Vide (juste un fond)');
       b.click();
       await new Promise((f) => setTimeout(f, 50));
       return { etat: window.__ulmaAtelier.etat(), menu: !!document.getElementById('gripMenu') };`,
    );
    assert.equal(e.menu, false);
    assert.deepEqual(
      e.etat.creations.map((c) => c.name),
      ['Cercle pulsé', 'Ma visualisation'],
    );

    // "Surprenez-moi" makes a random creation named "Surprise".
    const sur = await page(
      `document.querySelector('.cr-nouvelle').click();
       document.querySelector('#gripMenu button.mitem').click();
       await new Promise((f) => setTimeout(f, 50));
       return window.__ulmaAtelier.etat().creations.at(-1);`,
    );
    assert.equal(sur.name, 'Surprise');
    assert.ok(sur.layers >= 2 && sur.layers <= 5, `layers: ${sur.layers}`);
  });
});
