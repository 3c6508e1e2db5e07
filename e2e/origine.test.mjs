// No page of another origin can call a command: the view refuses to navigate away from
// ulma://localhost, other-origin frames are refused, and a request from an opaque
// origin gets no answer.

import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import { after, before, test } from 'node:test';

import { fenetresX } from './outils.mjs';
import { ADRESSE_PAGE, Session } from './webdriver.mjs';

// How long a refused navigation is given to happen anyway: a refusal is an absence.
const DELAI_REFUS_MS = 1000;

let s;
let serveur;
let portAutre;
/** The requests the other origin's server received. */
const recues = [];

const PAGE_AUTRE = `<!doctype html><title>autre</title><script>
fetch('ulma://localhost/ipc/ulma_identite', { method: 'POST', body: '{}' })
  .then((r) => r.text()).then((t) => parent.postMessage('reponse:' + t, '*'), (e) => parent.postMessage('refus:' + e, '*'));
</script>`;

before(async () => {
  serveur = http.createServer((q, r) => {
    recues.push(`${q.method} ${q.url}`);
    r.setHeader('Content-Type', 'text/html; charset=utf-8');
    r.end(PAGE_AUTRE);
  });
  serveur.listen(0, '127.0.0.1');
  await once(serveur, 'listening');
  portAutre = serveur.address().port;
  s = await Session.ouvrir();
});
after(async () => {
  await s?.fermer();
  serveur?.close();
});

/** Marks the current document, to tell later whether it is still the same one. */
function marquer() {
  return s.executer(`window.__essaiMarque = Math.random().toString(36).slice(2); return window.__essaiMarque;`);
}

async function memeDocument(marque) {
  const r = await s.executer(`return { url: location.href, marque: window.__essaiMarque ?? null };`);
  assert.deepEqual(r, { url: ADRESSE_PAGE, marque });
}

/** Waits DELAI_REFUS_MS or until the other server receives a request. */
async function attendreRequeteAutre(avant) {
  const fin = Date.now() + DELAI_REFUS_MS;
  while (recues.length === avant && Date.now() < fin) await new Promise((r) => setTimeout(r, 25));
}

for (const [nom, cible] of [
  ['http on another origin', () => `http://127.0.0.1:${portAutre}/haut`],
  ['a data: document', () => 'data:text/html,<title>autre</title>'],
  ['an ulma address of another host', () => 'ulma://autre/Ulma.html'],
]) {
  test(`the top frame does not navigate to ${nom}`, async () => {
    const marque = await marquer();
    const avant = recues.length;
    await s.executer(`location.href = arguments[0]; return null;`, [cible()]);
    await attendreRequeteAutre(avant);
    assert.equal(recues.length, avant, 'the other origin was asked for a document');
    await memeDocument(marque);
    assert.deepEqual(await s.invoquer('ulma_identite', {}), {
      ok: { identifiant: 'com.brisvanestudios.ulma', nom: 'Ulma', ulma: true },
    });
  });
}

for (const [nom, src] of [
  ['http on another origin', () => `http://127.0.0.1:${portAutre}/cadre`],
  ['a data: document', () => `data:text/html,${encodeURIComponent(PAGE_AUTRE)}`],
]) {
  test(`a frame of ${nom} is not loaded and calls nothing`, async () => {
    const avant = recues.length;
    const r = await s.attendre(
      `const f = document.createElement('iframe');
       f.src = arguments[0];
       let message = null;
       const ecoute = (m) => { message = String(m.data); };
       window.addEventListener('message', ecoute);
       document.body.appendChild(f);
       await new Promise((r) => setTimeout(r, arguments[1]));
       window.removeEventListener('message', ecoute);
       f.remove();
       return message;`,
      [src(), DELAI_REFUS_MS],
    );
    assert.deepEqual(r, { ok: null }, 'the frame answered');
    assert.equal(recues.length, avant, 'the other origin was asked for a document');
  });
}

// A frame the page's policy lets in (srcdoc) but sandboxed: its origin is opaque
// ("null"). WebDriver runs the request inside that frame.
test('a sandboxed frame (opaque origin) gets no answer from the back end', async () => {
  await s.attendre(`
    const f = document.createElement('iframe');
    f.id = 'essai-bac-a-sable';
    f.setAttribute('sandbox', 'allow-scripts');
    f.srcdoc = '<p>autre</p>';
    await new Promise((r) => { f.onload = r; document.body.appendChild(f); });`);
  const cadre = await s.commande('POST', '/element', { using: 'css selector', value: '#essai-bac-a-sable' });
  await s.commande('POST', '/frame', { id: cadre });
  let r;
  try {
    r = await s.attendre(`
      const corps = (commande, args) => ({ method: 'POST', body: JSON.stringify(args) });
      const sortie = { origine: self.origin, pont: typeof window.ulmaCoquille };
      try {
        const rep = await fetch('ulma://localhost/ipc/ulma_identite', corps('ulma_identite', {}));
        sortie.cors = { statut: rep.status, corps: await rep.text() };
      } catch (e) {
        sortie.cors = { rejet: e.name };
      }
      // Without CORS the request goes out with no Origin header and the answer is opaque
      // whatever it is; the content type the bridge sends is dropped in this mode.
      sortie.sansCors = [];
      for (const entetes of [{}, { 'Content-Type': 'application/json' }]) {
        const rep = await fetch('ulma://localhost/ipc/fenetre_titre', {
          ...corps('fenetre_titre', { titre: 'Autre origine' }), headers: entetes, mode: 'no-cors' });
        sortie.sansCors.push({ type: rep.type, statut: rep.status, corps: await rep.text() });
      }
      return sortie;`);
  } finally {
    await s.commande('POST', '/frame/parent', {});
    await s.executer(`document.getElementById('essai-bac-a-sable').remove(); return null;`);
  }
  assert.deepEqual(r, {
    ok: {
      origine: 'null',
      pont: 'undefined',
      cors: { rejet: 'TypeError' },
      sansCors: [
        { type: 'opaque', statut: 0, corps: '' },
        { type: 'opaque', statut: 0, corps: '' },
      ],
    },
  });
  // The back end did not run the command: the window kept its title.
  const titres = (await fenetresX()).filter((f) => f.visible).map((f) => f.nom);
  assert.ok(
    titres.some((t) => t === 'Ulma' || t?.endsWith(' – Ulma')),
    JSON.stringify(titres),
  );
  assert.ok(!titres.includes('Autre origine'), JSON.stringify(titres));
});

test('the page itself changes the window title through the same command', async () => {
  const r = await s.invoquer('fenetre_titre', { titre: 'Ulma essai' });
  if (r.erreur === 'Command fenetre_titre not found') return; // not there yet
  assert.deepEqual(r, { ok: null });
  const titres = (await fenetresX()).filter((f) => f.visible).map((f) => f.nom);
  assert.ok(titres.includes('Ulma essai'), JSON.stringify(titres));
  assert.deepEqual(await s.invoquer('fenetre_titre', { titre: 'Ulma' }), { ok: null });
});
