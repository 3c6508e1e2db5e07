// The Atelier's settings panel and preview in the real window: a section folded by the
// user stays folded for every layer and after a restart, while "Copies en série" opens
// for a layer with copies; with the player format the preview is a centred band of the
// player panel's ratio; a slow oscillation of the continuous rotation swings the layer
// with its period; choosing the image background and then "Uni" keeps the image. The
// Atelier with a layer's settings is captured into /tmp/ulma-atelier/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-atelier';
const CLES = ['ulma:settings', 'ulma:creations', 'ulma:creer-sections', 'ulma:creer-format'];

/** A small orange disc as a PNG file, made in the page. */
const DISQUE = `await (async () => {
  const cv = Object.assign(document.createElement('canvas'), { width: 32, height: 32 });
  const c = cv.getContext('2d');
  c.fillStyle = '#ff8800';
  c.beginPath(); c.arc(16, 16, 14, 0, 7); c.fill();
  return new Promise((f) => cv.toBlob(f, 'image/png'));
})()`;

const CREATIONS = [
  {
    id: 'e2ereg',
    name: 'Réglages',
    bg: { mode: 'grad', c1: '#000000', c2: '#000000' },
    fx: {},
    layers: [
      { id: 'lb', type: 'bars' },
      { id: 'lr', type: 'ring', rep: 3 },
    ],
  },
];

let s;
const avant = {};

describe('the Atelier settings panel and preview', () => {
  before(async () => {
    mkdirSync(CAPTURES, { recursive: true });
    s = await Session.ouvrir({});
    await s.attendreDemarrage();
    Object.assign(avant, await s.executer(`return Object.fromEntries(arguments[0].map((k) => [k, localStorage.getItem(k)]));`, [CLES]));
    await s.recharger(
      `localStorage.setItem('ulma:creations', ${JSON.stringify(JSON.stringify(CREATIONS))});
       localStorage.removeItem('ulma:creer-sections');
       localStorage.removeItem('ulma:creer-format');
       const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       r.lang = 'fr';
       localStorage.setItem('ulma:settings', JSON.stringify(r));`,
    );
    await s.attendreDemarrage();
  });

  after(async () => {
    if (s) {
      const remettre = Object.entries(avant)
        .map(([k, v]) => (v === null ? `localStorage.removeItem(${JSON.stringify(k)});` : `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`))
        .join('\n');
      await s.recharger(remettre).catch(() => {});
      await s.fermer();
    }
  });

  async function page(corps, args = [], ms) {
    const r = await s.attendre(corps, args, ms);
    assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
    return r.ok;
  }

  /** Shows the Atelier (the player's panel measured on the way), edits the creation and selects `sel`; the panel's sections. */
  const atelier = (sel) =>
    page(
      `const onglet = document.getElementById('tabMake');
       if (onglet.getAttribute('aria-selected') !== 'true') onglet.click();
       await new Promise((f) => setTimeout(f, 200));
       window.__ulmaAtelier.selection(arguments[0]);
       await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
       return {
         titre: document.querySelector('[data-p="props"] .rg-titre')?.textContent ?? null,
         sections: Object.fromEntries([...document.querySelectorAll('#propsBody .rg-sec')].map((x) => [x.dataset.sec, x.querySelector('.rg-sec-h').getAttribute('aria-expanded')])),
       };`,
      [sel],
    );

  test('a folded section stays folded for every layer and after a restart; copies open for a layer with copies', async () => {
    const a = await atelier('lb');
    assert.deepEqual(a.sections, { snd: 'true', 'shape:bars': 'true', pos: 'true', rep: 'false', echo: 'false', col: 'true' }, JSON.stringify(a));
    const r = await atelier('lr');
    assert.equal(r.sections.rep, 'true', 'the copies of a layer with copies are folded');
    await page(`document.querySelector('#propsBody [data-sec="pos"] .rg-sec-h').click(); return true;`);
    const bg = await atelier('bg');
    assert.equal(bg.titre, 'Fond et effets d’ensemble');
    assert.deepEqual(bg.sections, { bg: 'true', trail: 'true', cam: 'true', fin: 'true' });
    // The program ends and starts again on the same profile (the new session serves the next tests).
    await s.fermer();
    s = await Session.ouvrir({ duFichier: true });
    await s.attendreDemarrage();
    const b = await atelier('lb');
    assert.equal(b.sections.pos, 'false', 'the folded section opened again after a restart');
    assert.equal(b.sections.snd, 'true');
    assert.equal((await atelier('lr')).sections.pos, 'false', 'the fold is not the same for every layer');
    const stocke = await page(`return JSON.parse(localStorage.getItem('ulma:creer-sections'));`);
    assert.deepEqual(stocke, { pos: true });
    // The Atelier showing a layer's settings.
    await atelier('lb');
    const png = await s.commande('GET', '/screenshot');
    writeFileSync(join(CAPTURES, 'atelier-reglages.png'), Buffer.from(png, 'base64'));
  });

  test('with the player format the preview is a centred band of the player panel’s ratio', async () => {
    // The player's panel, measured on the player's tab.
    const lecteur = await page(
      `document.getElementById('tabPlay').click();
       await new Promise((f) => setTimeout(f, 200));
       const r = document.getElementById('waveCanvas').parentElement.getBoundingClientRect();
       return r.width / r.height;`,
    );
    assert.ok(lecteur > 0, 'the player panel has no size');
    await atelier('bg');
    const r = await page(
      `window.__ulmaAtelier.format('player');
       await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
       const e = window.__ulmaAtelier.etat();
       window.__ulmaAtelier.format('free');
       await new Promise((f) => requestAnimationFrame(f));
       return { boite: e.boite, format: e.format, libre: window.__ulmaAtelier.etat().boite, stocke: localStorage.getItem('ulma:creer-format') };`,
    );
    const b = r.boite;
    assert.equal(r.format, 'player');
    assert.ok(Math.abs(b.w / b.h - lecteur) < 0.02 * lecteur, `ratio ${b.w / b.h}, player ${lecteur}`);
    assert.ok(Math.abs(b.x - (b.aw - b.w) / 2) < 1 && Math.abs(b.y - (b.ah - b.h) / 2) < 1, `not centred: ${JSON.stringify(b)}`);
    assert.ok(Math.abs(b.w - b.aw) < 1 || Math.abs(b.h - b.ah) < 1, `not the largest box: ${JSON.stringify(b)}`);
    assert.ok(Math.abs(r.libre.w - r.libre.aw) < 1 && Math.abs(r.libre.h - r.libre.ah) < 1, 'the free format does not fill the area');
    assert.equal(r.stocke, '"free"');
  });

  test('"Voir en grand" shows the creation in the player in stage mode, and Escape brings the Atelier back', async () => {
    await atelier('bg');
    const r = await page(
      `const avant = window.__ulmaViz.etat().viz;
       window.__ulmaAtelier.voirEnGrand();
       await new Promise((f) => setTimeout(f, 200));
       const pendant = {
         scene: document.documentElement.classList.contains('stage') || document.body.classList.contains('stage'),
         lecteur: document.getElementById('tabPlay').getAttribute('aria-selected'),
         viz: window.__ulmaViz.etat().viz,
         statut: document.getElementById('stat')?.textContent ?? '',
       };
       document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
       await new Promise((f) => setTimeout(f, 300));
       const apres = {
         scene: document.documentElement.classList.contains('stage') || document.body.classList.contains('stage'),
         atelier: document.getElementById('tabMake').getAttribute('aria-selected'),
       };
       return { avant, pendant, apres };`,
    );
    assert.deepEqual(
      r.pendant,
      { scene: true, lecteur: 'true', viz: 'u:e2ereg', statut: 'Mode scène : Échap pour revenir dans l’Atelier.' },
      JSON.stringify(r),
    );
    assert.deepEqual(r.apres, { scene: false, atelier: 'true' }, JSON.stringify(r));
    // The player's view as it was (the profile's settings go back at the end anyway).
    await page(`window.__ulmaAtelier.format('free'); return true;`);
  });

  test('a slow oscillation of the continuous rotation swings the layer with its period', async () => {
    // A wide band of bars turned by a spin that an oscillation of 0.5 Hz drives: its
    // angle follows the integral of a sine, back where it started every 2 s.
    const creation = {
      id: 'e2elfo',
      name: 'lfo',
      bg: { mode: 'solid', c1: '#000000', c2: '#000000' },
      fx: {},
      layers: [
        {
          type: 'bars',
          cmode: 'one',
          c1: '#ffffff',
          c2: '#ffffff',
          gap: 0,
          h: 0.3,
          scale: 0.5,
          spin: 0,
          mods: { spin: { src: 'lfo', amt: 0.25, rate: 0.5, beats: 1 } },
        },
      ],
    };
    const angles = await page(
      `const c = arguments[0];
       const sortie = [];
       for (let k = 0; k <= 20; k++) {
         const images = Math.round((k * 200) / 33) + 1;
         window.__ulmaRendu.rendre(c, 160, 160, images, 0);
         const cv = document.createElement('canvas');
         const img = new Image();
         img.src = window.__ulmaRendu.image();
         await img.decode();
         cv.width = 160; cv.height = 160;
         const ctx = cv.getContext('2d');
         ctx.drawImage(img, 0, 0);
         const d = ctx.getImageData(0, 0, 160, 160).data;
         let n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
         for (let y = 0; y < 160; y++) for (let x = 0; x < 160; x++) {
           const i = (y * 160 + x) * 4;
           if (d[i] + d[i + 1] + d[i + 2] < 120) continue;
           n++; sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
         }
         const mx = sx / n, my = sy / n;
         const a = sxx / n - mx * mx, b = syy / n - my * my, cxy = sxy / n - mx * my;
         sortie.push({ t: k * 0.2, n, deg: (0.5 * Math.atan2(2 * cxy, a - b) * 180) / Math.PI });
       }
       return sortie;`,
      [creation],
      60000,
    );
    assert.ok(
      angles.every((a) => a.n > 30),
      `the text is not drawn: ${JSON.stringify(angles.map((a) => a.n))}`,
    );
    const deg = (t) => angles.find((a) => Math.abs(a.t - t) < 1e-6).deg;
    const ecart = Math.max(...angles.map((a) => a.deg)) - Math.min(...angles.map((a) => a.deg));
    const trace = JSON.stringify(angles.map((a) => Math.round(a.deg)));
    assert.ok(ecart > 30, `the layer does not swing: ${trace}`);
    // Back where it started after each period, the farthest at each half period.
    for (const t of [2, 4]) assert.ok(Math.abs(deg(t) - deg(0)) < 8, `not back at ${t} s: ${trace}`);
    for (const t of [1, 3]) assert.ok(Math.abs(deg(t) - deg(0)) > 0.7 * ecart, `not at its farthest at ${t} s: ${trace}`);
  });

  test('choosing the image background and then "Uni" keeps the image', async () => {
    await atelier('bg');
    const r = await page(
      `const at = window.__ulmaAtelier;
       const blob = ${DISQUE};
       const stockee = () => JSON.parse(localStorage.getItem('ulma:creations')).find((c) => c.id === 'e2ereg').bg;
       const attendre = async (f) => { for (let i = 0; i < 100 && !f(); i++) await new Promise((r) => setTimeout(r, 30)); return f(); };
       const choisirFond = async (lab) => {
         const b = [...document.querySelectorAll('#propsBody [data-sec="bg"] .rg-deroulant')][0];
         b.click();
         const item = [...document.querySelectorAll('#gripMenu button.mitem')].find((x) => x.textContent.trim() === lab);
         if (!item) return 'no item ' + lab;
         item.click();
         await new Promise((f) => requestAnimationFrame(f));
         return b.isConnected ? b.textContent : document.querySelector('#propsBody [data-sec="bg"] .rg-deroulant').textContent;
       };
       const a = await choisirFond('Une image');
       const vide = document.querySelector('#propsBody .rg-vignette')?.hidden ?? null;
       // An image as the file chooser would leave it.
       const fichier = document.querySelector('#propsBody .rg-image input[type=file]');
       const dt = new DataTransfer();
       dt.items.add(new File([blob], 'disque.png', { type: 'image/png' }));
       fichier.files = dt.files;
       fichier.dispatchEvent(new Event('change'));
       await attendre(() => stockee().img);
       const ajoutee = stockee().img;
       const u = await choisirFond('Uni');
       await attendre(() => stockee().mode === 'solid');
       const apres = stockee();
       const couleur = document.querySelectorAll('#propsBody [data-sec="bg"] .cv-coul').length;
       const i = await choisirFond('Une image');
       const vignette = document.querySelector('#propsBody .rg-vignette');
       return { a, vide, ajoutee: ajoutee.slice(0, 22), u, mode: apres.mode, garde: apres.img === ajoutee, couleur, i, revue: !!vignette && !vignette.hidden && vignette.src === ajoutee};`,
      [],
      20000,
    );
    assert.equal(r.a, 'Une image');
    assert.equal(r.vide, true, 'a thumbnail shows without an image');
    assert.match(r.ajoutee, /^data:image\/(webp|png);/);
    assert.equal(r.u, 'Uni');
    assert.equal(r.mode, 'solid');
    assert.equal(r.garde, true, 'the image is gone after "Uni"');
    assert.equal(r.couleur, 1, '"Uni" shows one colour field');
    assert.equal(r.revue, true, 'the image does not show again when "Une image" is chosen back');
  });
});
