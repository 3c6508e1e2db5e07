import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Module = typeof import('./pont.ts');

/** The page's bridge module, evaluated afresh over the given shell bridge. */
async function charger(coquille?: unknown): Promise<Module> {
  vi.resetModules();
  if (coquille === undefined) Reflect.deleteProperty(globalThis, 'ulmaCoquille');
  else vi.stubGlobal('ulmaCoquille', coquille);
  return import('./pont.ts');
}

let horloge = 0;
beforeEach(() => {
  horloge = 1000;
  vi.spyOn(performance, 'now').mockImplementation(() => horloge);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const jamais = () => new Promise<never>(() => {});

function coquilleNative(invoquer: (...args: unknown[]) => unknown = jamais) {
  return {
    noyau: { invoquer: vi.fn(invoquer), adresseFichier: (chemin: string) => `http://127.0.0.1:1/t${chemin}` },
    application: { version: () => Promise.resolve('1.6.0') },
    autre: { x: 1 },
  };
}

describe('outside the program', () => {
  it.each([
    ['no bridge', undefined],
    ['a bridge without a command-call function', { noyau: { adresseFichier: () => null } }],
  ])('%s: the value is kept, no command is called', async (_, coquille) => {
    const m = await charger(coquille);
    expect(m.NATIVE).toBe(false);
    expect(m.pont).toBe(coquille);
    await expect(m.appel('racines')).rejects.toBeTypeOf('string');
    expect(m.INV_ATTENTE.size).toBe(0);
    expect(await m.version()).toBe('1.5.3');
    expect(globalThis.__ulma?.NATIVE).toBe(false);
  });
});

describe('the wrapped bridge', () => {
  it('is a shallow copy with only the command-call function replaced', async () => {
    const coquille = coquilleNative();
    const invoquerShell = coquille.noyau.invoquer;
    const m = await charger(coquille);
    expect(m.NATIVE).toBe(true);
    expect(m.pont).not.toBe(coquille);
    expect(m.pont?.noyau).not.toBe(coquille.noyau);
    expect(m.pont?.noyau?.invoquer).not.toBe(invoquerShell);
    expect(m.pont?.noyau?.adresseFichier).toBe(coquille.noyau.adresseFichier);
    expect(m.pont?.application).toBe(coquille.application);
    expect(m.pont?.['autre']).toBe(coquille.autre);
    expect(coquille.noyau.invoquer).toBe(invoquerShell);
  });

  it("passes the call to the shell's function unchanged, on the shell's core", async () => {
    const coquille = coquilleNative(() => Promise.resolve(null));
    const m = await charger(coquille);
    const args = { chemin: '/musique/a.flac' };
    const options = { o: 1 };
    await m.pont?.noyau?.invoquer?.('moteur_charger', args, options);
    await m.appel('racines');
    expect(coquille.noyau.invoquer.mock.calls).toEqual([
      ['moteur_charger', args, options],
      ['racines', undefined, undefined],
    ]);
    expect(coquille.noyau.invoquer.mock.contexts[0]).toBe(coquille.noyau);
  });

  it('tracks each call under a new id until it settles, either way', async () => {
    const reglages: { resoudre: (v: unknown) => void; rejeter: (e: unknown) => void }[] = [];
    const m = await charger(coquilleNative(() => new Promise((resoudre, rejeter) => reglages.push({ resoudre, rejeter }))));
    const binaire = new ArrayBuffer(4);
    const a = m.appel('lister', { chemin: '/' });
    horloge = 1100;
    const b = m.appel('moteur_signal', { depuis: 0 });
    expect(m.invNum).toBe(2);
    expect([...m.INV_ATTENTE]).toEqual([
      [1, { c: 'lister', t: 1000 }],
      [2, { c: 'moteur_signal', t: 1100 }],
    ]);

    reglages[1]?.resoudre(binaire);
    expect(await b).toBe(binaire);
    expect([...m.INV_ATTENTE.keys()]).toEqual([1]);

    reglages[0]?.rejeter('Dossier introuvable.');
    await expect(a).rejects.toBe('Dossier introuvable.');
    expect(m.INV_ATTENTE.size).toBe(0);
  });

  it("rejects with what the shell's function throws at once, and forgets the call", async () => {
    const erreur = new TypeError('transport indisponible');
    const m = await charger(
      coquilleNative(() => {
        throw erreur;
      }),
    );
    const p = m.appel('moteur_etat');
    expect(m.INV_ATTENTE.size).toBe(0);
    await expect(p).rejects.toBe(erreur);
    expect(m.invNum).toBe(1);
  });

  it.each([
    ['answers', () => Promise.resolve('2.0.1'), '2.0.1'],
    ['fails', () => Promise.reject('non'), '1.5.3'],
    ['answers nothing', () => Promise.resolve(''), '1.5.3'],
  ])('version(): the shell %s', async (_, reponse, attendu) => {
    const m = await charger({ ...coquilleNative(), application: { version: reponse } });
    expect(await m.version()).toBe(attendu);
  });

  it('is reachable by the end-to-end tests', async () => {
    const m = await charger(coquilleNative());
    expect(globalThis.__ulma).toEqual({
      appel: m.appel,
      appelPar: m.appelPar,
      binOf: m.binOf,
      invEnAttente: m.invEnAttente,
      NATIVE: true,
      voie: expect.any(Function),
    });
  });
});

describe("the web process's own connection", () => {
  /** A shell bridge whose `locale` opens fake connections; `ouvrir` opens the last one. */
  function avecLocale() {
    const coquille = coquilleNative(() => Promise.resolve('par le scheme'));
    const connexions: { rappels: { ouverte(): void; message(d: unknown): void; fermee(): void }; envoyes: string[] }[] = [];
    const noyau = {
      ...coquille.noyau,
      locale: (rappels: (typeof connexions)[number]['rappels']) => {
        const c = { rappels, envoyes: [] as string[] };
        connexions.push(c);
        return { send: (t: string) => c.envoyes.push(t), close: () => {} };
      },
    };
    return { coquille: { ...coquille, noyau }, connexions };
  }

  it('takes JSON calls once open, leaves raw bodies and the time before it opens to the scheme', async () => {
    const { coquille, connexions } = avecLocale();
    const m = await charger(coquille);
    expect(connexions).toHaveLength(1);
    await expect(m.appel('ulma_identite')).resolves.toBe('par le scheme');
    connexions[0]!.rappels.ouverte();
    const p = m.appel('ulma_identite');
    expect(connexions[0]!.envoyes).toEqual(['1 ulma_identite\n{}']);
    connexions[0]!.rappels.message('1 j\n{"nom":"Ulma"}');
    await expect(p).resolves.toEqual({ nom: 'Ulma' });
    const brut = (m.pont?.noyau?.invoquer as (c: string, a: unknown) => Promise<unknown>)('ecrire', new Uint8Array(2));
    await expect(brut).resolves.toBe('par le scheme');
    expect(connexions[0]!.envoyes).toHaveLength(1);
    expect(m.voie()).toMatchObject({ socket: true, locale: true, websocket: false, repondusLocale: { ulma_identite: 1 } });
  });

  it('rejects the calls waiting when it closes, and the scheme takes the next ones', async () => {
    const { coquille, connexions } = avecLocale();
    const m = await charger(coquille);
    connexions[0]!.rappels.ouverte();
    const p = m.appel('ulma_identite');
    connexions[0]!.rappels.fermee();
    await expect(p).rejects.toBe('IPC: connexion de commandes fermée');
    await expect(m.appel('ulma_identite')).resolves.toBe('par le scheme');
    expect(m.voie().locale).toBe(false);
  });
});

describe('invEnAttente', () => {
  // Each case: the pending calls, in the order they were made, with their ages in ms at the time of asking.
  it.each<[string, [string, number][], string]>([
    [
      'the example',
      [
        ['lister', 400],
        ['moteur_signal', 620],
        ['moteur_signal', 1310],
      ],
      'moteur_signal ×2 1.3 s, lister 0.4 s',
    ],
    [
      'one command three times',
      [
        ['moteur_attendre', 300],
        ['moteur_attendre', 2040],
        ['moteur_attendre', 1000],
      ],
      'moteur_attendre ×3 2.0 s',
    ],
    [
      'groups in order of their longest call',
      [
        ['a', 500],
        ['b', 900],
        ['a', 1200],
      ],
      'a ×2 1.2 s, b 0.9 s',
    ],
    [
      '250 ms is not yet late',
      [
        ['moteur_etat', 250],
        ['lister', 100],
      ],
      'aucun',
    ],
    ['nothing pending', [], 'aucun'],
  ])('%s', async (_, appels, attendu) => {
    const m = await charger(coquilleNative());
    const maintenant = 10_000;
    for (const [c, age] of appels) {
      horloge = maintenant - age;
      // names outside the table too: the tracking does not look at them
      void (m.appel as (c: string) => Promise<unknown>)(c);
    }
    horloge = maintenant;
    expect(m.invEnAttente()).toBe(attendu);
  });

  it('lists a call that never settles every time, and a settled one never', async () => {
    const m = await charger(coquilleNative((c) => (c === 'moteur_etat' ? Promise.resolve({}) : jamais())));
    const fini = m.appel('moteur_etat');
    void m.appel('moteur_signal', { depuis: 0 });
    await fini;
    horloge = 1300;
    expect(m.invEnAttente()).toBe('moteur_signal 0.3 s');
    horloge = 61_000;
    expect(m.invEnAttente()).toBe('moteur_signal 60.0 s');
  });
});
