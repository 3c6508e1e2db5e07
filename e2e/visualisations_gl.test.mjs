// The shared GL context in the real window (software GL under Xvfb): two test modules
// borrow it in turn and draw their own pictures, also after a forced loss and restore
// and after a loss that is never restored; the quality level falls under slow frames
// and rises again after; the image effects' GL pass gives the pixels of the path
// without GL, which takes over for a canvas the device cannot hold as a texture. The
// pictures drawn are captured into /tmp/ulma-gl/ (WebDriver screenshots).

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Session } from './webdriver.mjs';

const CAPTURES = '/tmp/ulma-gl';

let s;

/**
 * Two test modules in the page (window.__essaiGl): `a` fills its canvas with a colour
 * given per borrow, `b` paints a gradient from blue on the left to green on the right.
 * `dessiner(options)` borrows once: {lent: ms of extra work inside the drawing, echelle,
 * taille: [w, h] of the canvas}; it gives whether it drew and the render size it got.
 */
const MODULES = `
  const G = window.__ulmaGl;
  const sources = {
    a: { nom: 'essai.a', vs: G.VS_PLEIN, fs: '#version 300 es\\nprecision highp float;\\nuniform vec4 couleur;\\nout vec4 c;\\nvoid main() { c = couleur; }' },
    b: { nom: 'essai.b', vs: G.VS_PLEIN, fs: '#version 300 es\\nprecision highp float;\\nin vec2 uv;\\nout vec4 c;\\nvoid main() { c = vec4(0.0, uv.x, 1.0 - uv.x, 1.0); }' },
  };
  const creer = (nom) => {
    const toile = document.createElement('canvas');
    toile.width = 160;
    toile.height = 90;
    const ctx = toile.getContext('2d');
    const m = { toile, ctx, perdus: 0, rendu: null };
    m.e = G.service.inscrire('essai ' + nom, { perdu: () => m.perdus++ });
    m.dessiner = ({ lent = 0, echelle = 1, taille = null, couleur = [1, 0, 0, 1] } = {}) => {
      if (taille && (toile.width !== taille[0] || toile.height !== taille[1])) [toile.width, toile.height] = taille;
      ctx.clearRect(0, 0, toile.width, toile.height);
      const fait = m.e.peindre(ctx, 0, 0, toile.width, toile.height, (p) => {
        const prog = p.programme(sources[nom], true);
        if (!prog) throw new Error('programme ' + nom);
        p.gl.useProgram(prog.prog);
        if (nom === 'a') p.gl.uniform4fv(prog.lieu('couleur'), couleur);
        p.plein();
        m.rendu = [p.largeur, p.hauteur];
        if (lent) for (const t = performance.now(); performance.now() - t < lent; );
      }, echelle === null ? undefined : { echelle });
      return fait;
    };
    m.pixel = (x, y) => [...ctx.getImageData(x, y, 1, 1).data];
    return m;
  };
  window.__essaiGl = { a: creer('a'), b: creer('b') };
  /** Waits until cond() holds, checking every 10 ms, at most ms. */
  window.__essaiGl.attendre = async (cond, ms = 3000) => {
    const fin = performance.now() + ms;
    while (!cond()) {
      if (performance.now() > fin) return false;
      await new Promise((r) => setTimeout(r, 10));
    }
    return true;
  };
  /** Draws a and b once each and checks their pixels: null when right, else what was read. */
  window.__essaiGl.tour = (i) => {
    const { a, b } = window.__essaiGl;
    const rouge = (i * 37) % 256;
    if (!a.dessiner({ couleur: [rouge / 255, 0, 0, 1] })) return 'a n\\'a pas dessiné au tour ' + i;
    const taille = i % 2 ? [48, 27] : [320, 180];
    if (!b.dessiner({ taille })) return 'b n\\'a pas dessiné au tour ' + i;
    const pa = a.pixel(80, 45);
    const gauche = b.pixel(0, taille[1] >> 1);
    const droite = b.pixel(taille[0] - 1, 0);
    const ok = Math.abs(pa[0] - rouge) <= 1 && pa[1] === 0 && pa[3] === 255 && gauche[2] > 240 && gauche[1] < 15 && droite[1] > 240 && droite[2] < 15 && gauche[3] === 255 && droite[3] === 255;
    return ok ? null : JSON.stringify({ i, pa, gauche, droite, taille });
  };
  return true;`;

before(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  s = await Session.ouvrir();
  await s.attendreDemarrage();
});

after(async () => {
  await s?.fermer();
});

/** Runs an async body in the page; its value, or fails the test with the page's error. */
async function page(corps, args = []) {
  const r = await s.attendre(corps, args);
  assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
  return r.ok;
}

/** Shows the given page canvases (by expression) side by side over the window and captures it. */
async function capturer(nom, toiles) {
  await page(
    `const boite = document.createElement('div');
     boite.id = 'essai-gl-captures';
     boite.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;background:#333;display:flex;gap:12px;padding:12px;flex-wrap:wrap';
     for (const t of [${toiles.join(',')}]) {
       const c = document.createElement('canvas');
       c.width = t.width;
       c.height = t.height;
       c.style.cssText = 'width:' + t.width * 2 + 'px;height:' + t.height * 2 + 'px;image-rendering:pixelated;background:repeating-conic-gradient(#777 0 25%,#999 0 50%) 0 0/16px 16px';
       c.getContext('2d').drawImage(t, 0, 0);
       boite.append(c);
     }
     document.body.append(boite);
     // The driver's screenshot waits for the next rendering of the page, which an idle
     // page never does: the box changes for a moment after the request reaches the driver.
     for (let i = 1; i <= 30; i++) setTimeout(() => (boite.style.backgroundColor = i % 2 ? '#333' : '#343434'), 100 * i);
     await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));`,
  );
  const png = await s.commande('GET', '/screenshot');
  writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
  await page(`document.getElementById('essai-gl-captures').remove();`);
}

test('the page makes no GL context until something borrows one, and the hook is there under automation', async () => {
  const e = await page(`return { webdriver: navigator.webdriver, hook: typeof window.__ulmaGl, etat: window.__ulmaGl?.etat() };`);
  assert.equal(e.webdriver, true);
  assert.equal(e.hook, 'object');
  assert.equal(e.etat.contexte, false);
  assert.equal(e.etat.compilations, 0);
});

test('two modules borrowing the context in turn, twenty borrows in a row, each draw their own picture', async () => {
  assert.equal(await page(MODULES), true);
  const r = await page(`
    const avant = window.__ulmaGl.etat();
    const fautes = [];
    for (let i = 0; i < 20; i++) {
      const f = window.__essaiGl.tour(i);
      if (f) fautes.push(f);
    }
    return { fautes, avant, apres: window.__ulmaGl.etat() };`);
  assert.deepEqual(r.fautes, []);
  const e = r.apres;
  assert.equal(e.contexte, true);
  assert.equal(e.perdu, false);
  // The probe's program and the two modules', each compiled once.
  assert.equal(e.compilations - r.avant.compilations, 3, JSON.stringify(e));
  // Every machine here draws WebGL in software: the probe tells it by timing.
  assert.equal(e.sonde?.logiciel, true, JSON.stringify(e.sonde));
  assert.equal(e.flottant, true);
  await capturer('modules', ['window.__essaiGl.a.toile', 'window.__essaiGl.b.toile']);
});

test('a program asked for without waiting compiles in the background and is drawn with once ready', async () => {
  const r = await page(`
    const G = window.__ulmaGl;
    const src = { nom: 'essai.fond', vs: G.VS_PLEIN, fs: '#version 300 es\\nprecision highp float;\\nout vec4 c;\\nvoid main() { c = vec4(0.0, 0.0, 1.0, 1.0); }' };
    const { a } = window.__essaiGl;
    let attentes = 0;
    let fait = false;
    for (let i = 0; i < 500 && !fait; i++) {
      a.e.peindre(a.ctx, 0, 0, 160, 90, (p) => {
        const prog = p.programme(src);
        if (!prog) {
          attentes++;
          return;
        }
        p.gl.useProgram(prog.prog);
        p.plein();
        fait = true;
      }, { echelle: 1 });
      if (!fait) await new Promise((f) => setTimeout(f, 2));
    }
    return { fait, attentes, pixel: a.pixel(80, 45), parallele: G.etat().parallele };`);
  assert.equal(r.fait, true, JSON.stringify(r));
  assert.deepEqual(r.pixel, [0, 0, 255, 255]);
  // With the extension a borrow never waits for the compile; without it the first one does.
  if (!r.parallele) assert.equal(r.attentes, 0);
});

test('a forced loss then restore: the borrowers hear it, nothing draws while lost, then all draw again', async () => {
  const r = await page(`
    const G = window.__ulmaGl;
    const { a, b, attendre, tour } = window.__essaiGl;
    const avant = G.etat();
    let ext = null;
    a.e.peindre(a.ctx, 0, 0, 8, 8, (p) => (ext = p.gl.getExtension('WEBGL_lose_context')));
    if (!ext) return { faute: 'no WEBGL_lose_context' };
    const perdus = [a.perdus, b.perdus];
    ext.loseContext();
    const vuPerdu = await attendre(() => G.etat().perdu && a.perdus > perdus[0]);
    const pendant = a.dessiner();
    ext.restoreContext();
    const restaure = await attendre(() => !G.etat().perdu);
    const fautes = [];
    for (let i = 0; i < 20; i++) {
      const f = tour(i);
      if (f) fautes.push(f);
    }
    return { vuPerdu, pendant, restaure, fautes, entendus: [a.perdus - perdus[0], b.perdus - perdus[1]], avant, apres: G.etat() };`);
  assert.equal(r.faute, undefined);
  assert.equal(r.vuPerdu, true);
  assert.equal(r.pendant, false);
  assert.equal(r.restaure, true);
  assert.deepEqual(r.entendus, [1, 1]);
  assert.deepEqual(r.fautes, []);
  assert.ok(r.apres.generation > r.avant.generation);
  // The same context, restored: its programs compiled again, once each.
  assert.equal(r.apres.compilations - r.avant.compilations, 2, JSON.stringify(r));
});

test('a context lost and never restored is replaced by a new one, and the modules draw on it', async () => {
  const r = await page(`
    const G = window.__ulmaGl;
    const { a, attendre, tour } = window.__essaiGl;
    let ext = null;
    a.e.peindre(a.ctx, 0, 0, 8, 8, (p) => (ext = p.gl.getExtension('WEBGL_lose_context')));
    const avant = G.etat();
    ext.loseContext();
    await attendre(() => G.etat().perdu);
    // Refused while a restore may still come, then a new context.
    const aussitot = a.dessiner();
    await new Promise((f) => setTimeout(f, 1200));
    const fautes = [];
    for (let i = 0; i < 20; i++) {
      const f = tour(i);
      if (f) fautes.push(f);
    }
    return { aussitot, fautes, avant, apres: G.etat() };`);
  assert.equal(r.aussitot, false);
  assert.deepEqual(r.fautes, []);
  assert.equal(r.apres.perdu, false);
  assert.ok(r.apres.generation > r.avant.generation);
});

test('the quality level falls under slow frames, draws smaller, and rises again once frames are cheap', async () => {
  const r = await page(`
    const { a } = window.__essaiGl;
    const suivante = () => new Promise((f) => setTimeout(f, 16));
    const depart = a.e.qualite.niveau;
    // Slow frames: 60 ms of work each, three times the frame budget.
    for (let i = 0; i < 40; i++) {
      a.dessiner({ lent: 60, echelle: null });
      await suivante();
    }
    const bas = a.e.qualite.niveau;
    a.dessiner({ echelle: null });
    const renduBas = a.rendu;
    const pixelBas = a.pixel(80, 45);
    const t0 = performance.now();
    let t = NaN;
    while (performance.now() - t0 < 15000) {
      a.dessiner({ echelle: null });
      if (a.e.qualite.niveau > bas) {
        t = performance.now() - t0;
        break;
      }
      await suivante();
    }
    return { depart, bas, renduBas, pixelBas, haut: a.e.qualite.niveau, t };`);
  assert.ok(r.bas < r.depart, JSON.stringify(r));
  // The lower level's render size, drawn over the whole canvas.
  assert.ok(r.renduBas[0] < 160 && r.renduBas[1] < 90, JSON.stringify(r));
  assert.equal(r.pixelBas[3], 255);
  assert.ok(r.haut > r.bas, JSON.stringify(r));
  // Not at once: only after the wait that follows a fall.
  assert.ok(r.t >= 4000, JSON.stringify(r));
});

test('the effects through GL give the pixels of the path without GL', async () => {
  const r = await page(`
    const G = window.__ulmaGl;
    const l = 96, h = 64;
    const image = () => {
      const t = document.createElement('canvas');
      t.width = l;
      t.height = h;
      const c = t.getContext('2d');
      c.fillStyle = '#ff0000';
      c.fillRect(16, 12, 32, 32);
      c.fillStyle = 'rgba(40, 200, 90, 0.5)';
      c.fillRect(56, 30, 24, 20);
      c.fillStyle = '#ffffff';
      c.fillRect(72, 10, 1, 1);
      return t;
    };
    const cas = [
      { teinte: 180 },
      { flou: 1.5 },
      { flou: 3, teinte: 90 },
      { flou: 9 },
      { luminosite: 0.6, contraste: 1.4, saturation: 0.5 },
      { saturation: 0, luminosite: 1.3 },
    ];
    const res = [];
    const vues = [];
    for (const e of cas) {
      const t = image();
      const attendu = t.getContext('2d').getImageData(0, 0, l, h);
      G.appliquerImage(attendu.data, l, h, e);
      const voie = G.appliquerEffets(t, e);
      const lu = t.getContext('2d').getImageData(0, 0, l, h).data;
      let ecart = 0;
      let ou = null;
      for (let i = 0; i < lu.length; i += 4) {
        const a1 = lu[i + 3], a2 = attendu.data[i + 3];
        let d = Math.abs(a1 - a2);
        for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs((lu[i + k] * a1 - attendu.data[i + k] * a2) / 255));
        if (d > ecart) {
          ecart = d;
          ou = [(i / 4) % l, Math.floor(i / 4 / l), [...lu.slice(i, i + 4)], [...attendu.data.slice(i, i + 4)]];
        }
      }
      const px = (x, y) => [...lu.slice((y * l + x) * 4, (y * l + x) * 4 + 4)];
      res.push({ e, voie, ecart, ou, centre: px(32, 28), point: px(72, 10), voisin: px(73, 10) });
      vues.push(t);
    }
    // Drawn into another canvas as a filtered drawImage: the blur spreads past the source.
    const cible = document.createElement('canvas');
    cible.width = 160;
    cible.height = 120;
    const voieDessin = G.dessinerAvecEffets(cible.getContext('2d'), image(), { flou: 4 }, 32, 28);
    const bordDessin = [...cible.getContext('2d').getImageData(32 + 16 - 3, 28 + 28, 1, 1).data];
    vues.push(cible);
    window.__essaiEffets = vues;
    return { res, voieDessin, bordDessin };`);
  for (const c of r.res) {
    assert.equal(c.voie, 'gl', JSON.stringify(c.e));
    assert.ok(c.ecart <= 3, `${JSON.stringify(c.e)}: ${c.ecart} at ${JSON.stringify(c.ou)}`);
  }
  // A red square rotated by half a turn is cyan.
  const [r0, g0, b0, a0] = r.res[0].centre;
  assert.ok(r0 <= 2 && Math.abs(g0 - 109) <= 2 && Math.abs(b0 - 109) <= 2 && a0 === 255, JSON.stringify(r.res[0].centre));
  // A blur spreads a single pixel.
  assert.ok(r.res[1].point[3] < 255 && r.res[1].voisin[3] > 0, JSON.stringify(r.res[1]));
  assert.equal(r.voieDessin, 'gl');
  assert.ok(r.bordDessin[3] > 0 && r.bordDessin[0] > 200, JSON.stringify(r.bordDessin));
  await capturer('effets', ['...window.__essaiEffets']);
});

test("a canvas wider than the device's textures gets the effects from its pixels instead", async () => {
  const r = await page(`
    const G = window.__ulmaGl;
    const t = document.createElement('canvas');
    t.width = G.etat().tailleMax + 16;
    t.height = 2;
    const c = t.getContext('2d');
    c.fillStyle = '#ff0000';
    c.fillRect(0, 0, t.width, 2);
    const voie = G.appliquerEffets(t, { teinte: 180 });
    const cible = document.createElement('canvas');
    cible.width = 64;
    cible.height = 32;
    const voieDessin = G.dessinerAvecEffets(cible.getContext('2d'), t, { flou: 2 }, 0, 10);
    return { voie, px: [...c.getImageData(t.width - 1, 1, 1, 1).data], voieDessin, dessous: [...cible.getContext('2d').getImageData(20, 14, 1, 1).data] };`);
  assert.equal(r.voie, 'image');
  assert.ok(r.px[0] <= 2 && Math.abs(r.px[1] - 109) <= 2 && Math.abs(r.px[2] - 109) <= 2, JSON.stringify(r.px));
  assert.equal(r.voieDessin, 'image');
  // Two rows blurred by 2 px: some of them reach two rows under.
  assert.ok(r.dessous[3] > 0 && r.dessous[3] < 255, JSON.stringify(r.dessous));
});
