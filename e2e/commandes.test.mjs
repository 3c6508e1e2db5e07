// Commands through the real bridge of the window: the page's fetch to the private
// scheme, the shell's transport, the dispatcher, and back.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Session } from './webdriver.mjs';

let s;
before(async () => {
  s = await Session.ouvrir();
});
after(async () => {
  await s?.fermer();
});

/** Calls a command; a JSON answer comes back as its text, so that key order is seen. */
function appelTexte(commande, args) {
  return s.attendre(
    `const r = await window.ulmaCoquille.noyau.invoquer(arguments[0], arguments[1]);
     return JSON.stringify(r);`,
    [commande, args],
  );
}

test('the page has the bridge and the page\'s own wrapper over it', async () => {
  const r = await s.executer(`return {
    pont: typeof window.ulmaCoquille?.noyau?.invoquer,
    enveloppe: window.__ulma === undefined ? 'absent' : { natif: window.__ulma.NATIVE, appel: typeof window.__ulma.appel } };`);
  assert.equal(r.pont, 'function');
  // The page's wrapper is there and knows it runs inside the program.
  assert.deepEqual(r.enveloppe, { natif: true, appel: 'function' });
});

test('ulma_identite answers the identity, keys in order', async () => {
  assert.deepEqual(await appelTexte('ulma_identite', {}), {
    ok: '{"identifiant":"com.brisvanestudios.ulma","nom":"Ulma","ulma":true}',
  });
});

test('a name that is no command is refused with the name as sent', async () => {
  for (const nom of ['x', 'Moteur_etat', 'moteur_volume ']) {
    assert.deepEqual(await s.invoquer(nom, {}), { erreur: `Command ${nom} not found` }, JSON.stringify(nom));
  }
});

test('moteur_volume reads and checks its argument', async () => {
  const cas = [
    [{}, { erreur: 'invalid args `v` for command `moteur_volume`: command moteur_volume missing required key v' }],
    [{ v: 0.5 }, { ok: null }],
    [{ v: 1e39 }, { erreur: 'Volume invalide.' }],
  ];
  for (const [args, attendu] of cas) {
    assert.deepEqual(await s.invoquer('moteur_volume', args), attendu, JSON.stringify(args));
  }
});

test('a binary reply of 128 KiB arrives whole as an ArrayBuffer', async () => {
  const r = await s.attendre(`
    const n = 131072;
    const b = await window.ulmaCoquille.noyau.invoquer('essai_octets', { n });
    if (!(b instanceof ArrayBuffer)) return { genre: Object.prototype.toString.call(b) };
    const o = new Uint8Array(b);
    let premiereFausse = -1;
    for (let i = 0; i < o.length; i++) {
      if (o[i] !== (i * 7 + 3) % 256) { premiereFausse = i; break; }
    }
    return { genre: 'ArrayBuffer', taille: o.length, premiereFausse };`);
  assert.deepEqual(r, { ok: { genre: 'ArrayBuffer', taille: 131072, premiereFausse: -1 } });
});
