import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

/** The back end as the adapter sees it: each command answers through `reponses`, every call is noted. */
const appels: [string, unknown][] = [];
let reponses: Record<string, (args: unknown) => Promise<unknown>> = {};
vi.mock('../cadre/index.ts', () => ({
  appel: (c: string, a?: unknown) => {
    appels.push([c, a]);
    const r = reponses[c];
    return r ? r(a) : Promise.reject(`Command ${c} not found`);
  },
  texteErreur: (e: unknown) => (e instanceof Error ? e.message : String(e)),
}));
vi.mock('./sortie.ts', () => ({ sortieVue: () => {} }));

/** The web view's element, reduced to what the adapter touches. */
class ElementFactice extends EventTarget {
  src = '';
  paused = true;
  ended = false;
  duration = Number.NaN;
  currentTime = 0;
  volume = 1;
  playbackRate = 1;
  defaultPlaybackRate = 1;
  preservesPitch = true;
  loop = false;
  muted = false;
  preload = '';
  crossOrigin: string | null = null;
  readyState = 0;
  networkState = 0;
  error = null;
  joue = 0;
  play(): Promise<void> {
    this.joue++;
    this.paused = false;
    return Promise.resolve();
  }
  pause(): void {
    this.paused = true;
  }
  load(): void {}
  getAttribute(): string | null {
    return this.src || null;
  }
  removeAttribute(): void {
    this.src = '';
  }
}

const JETON = '0123456789abcdef0123456789abcdef';
const adresse = (chemin: string): string => `http://127.0.0.1:4000/${JETON}` + chemin.split('/').map(encodeURIComponent).join('/');
const nombre = (c: string): number => appels.filter(([x]) => x === c).length;
/** Lets the pending answers settle (fake timers: the microtasks and the zero timeouts). */
async function regler(): Promise<void> {
  for (let k = 0; k < 5; k++) await vi.advanceTimersByTimeAsync(0);
}

const etat = (e: Record<string, unknown> = {}) => ({
  position: 0,
  duree: 30,
  lecture: false,
  fini: false,
  erreur: null,
  chemin: null,
  enchaine: 0,
  prochain: null,
  evenement: 0,
  ...e,
});

beforeEach(() => {
  vi.useFakeTimers();
  appels.length = 0;
  vi.stubGlobal('document', { createElement: () => new ElementFactice() });
  reponses = {
    moteur_etat: () => Promise.resolve(etat()),
    moteur_charger: () => Promise.resolve({ duree: 30, freq: 44100, canaux: 2 }),
    moteur_volume: () => Promise.resolve(null),
    moteur_lire: () => Promise.resolve(null),
    moteur_pause: () => Promise.resolve(null),
    moteur_arreter: () => Promise.resolve(null),
    moteur_aller: () => Promise.resolve(null),
    moteur_prochain: () => Promise.resolve(null),
    moteur_vitesse: () => Promise.resolve(null),
  };
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('native player over an older back end', () => {
  it('without the event wait, follows the engine by the 50 ms poll while it plays, once a second while paused', async () => {
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    await regler();
    const enPause = nombre('moteur_etat');
    await vi.advanceTimersByTimeAsync(2000);
    expect(nombre('moteur_etat') - enPause).toBeLessThanOrEqual(2);
    reponses['moteur_etat'] = () => Promise.resolve(etat({ lecture: true }));
    await n.play();
    const avant = nombre('moteur_etat');
    await vi.advanceTimersByTimeAsync(500);
    expect(nombre('moteur_attendre')).toBe(1);
    expect(nombre('moteur_etat') - avant).toBeGreaterThanOrEqual(8);
  });

  it('without following files, announces once and then follows on by itself', async () => {
    delete reponses['moteur_prochain'];
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    await regler();
    n.annoncer([adresse('/m/b.flac')]);
    await regler();
    n.annoncer([adresse('/m/c.flac')]);
    await regler();
    expect(nombre('moteur_prochain')).toBe(1);
  });

  it('without the speed command, the speed stays 1 and says so', async () => {
    delete reponses['moteur_vitesse'];
    const { moteurNatif } = await import('./moteur.ts');
    const { busLecture } = await import('./evenements.ts');
    const redessine = vi.fn();
    busLecture.sur('vitesseRefusee', redessine);
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    n.playbackRate = 1.5;
    await regler();
    expect([n.playbackRate, n.sansVitesse, redessine.mock.calls.length]).toEqual([1, true, 1]);
    n.playbackRate = 0.8;
    expect(nombre('moteur_vitesse')).toBe(1);
  });

  it('a poll asked just before the play order was answered does not pause it', async () => {
    let lire: (v: unknown) => void = () => {};
    let etatLent: (v: unknown) => void = () => {};
    reponses['moteur_lire'] = () => new Promise((f) => (lire = f));
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    await regler();
    reponses['moteur_etat'] = () => new Promise((f) => (etatLent = f));
    await vi.advanceTimersByTimeAsync(50);
    const joue = n.play();
    await vi.advanceTimersByTimeAsync(20);
    lire(null);
    await joue;
    etatLent(etat({ chemin: '/m/a.flac', lecture: false }));
    await regler();
    expect(n.paused).toBe(false);
  });
  it('a pause asked while the play order is on its way wins: the play is refused and the engine paused again', async () => {
    for (const quand of ['avant', 'pendant'] as const) {
      appels.length = 0;
      let lire: (v: unknown) => void = () => {};
      let charge: (v: unknown) => void = () => {};
      reponses['moteur_charger'] = () => new Promise((f) => (charge = f));
      reponses['moteur_lire'] = () => new Promise((f) => (lire = f));
      const { moteurNatif } = await import('./moteur.ts');
      const n = moteurNatif();
      n.src = adresse('/m/a.flac');
      const joue = n.play();
      if (quand === 'pendant') {
        charge({ duree: 30 });
        await regler();
        expect(nombre('moteur_lire')).toBe(1);
      }
      n.pause();
      charge({ duree: 30 });
      lire(null);
      await expect(joue).rejects.toMatchObject({ name: 'AbortError' });
      await regler();
      expect(n.paused, quand).toBe(true);
      // Before the order went out: nothing is sent; after: the engine is paused again.
      expect([nombre('moteur_lire'), nombre('moteur_pause')], quand).toEqual(quand === 'avant' ? [0, 0] : [1, 1]);
    }
  });
  it('a new file while a reload hangs is followed again by the poll', async () => {
    let charges = 0;
    reponses['moteur_charger'] = () =>
      ++charges === 1 ? Promise.reject('Sortie audio perdue') : charges === 2 ? new Promise(() => {}) : Promise.resolve({ duree: 30 });
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    await regler();
    void n.play().catch(() => {});
    await regler();
    n.src = adresse('/m/b.flac');
    await regler();
    const avant = nombre('moteur_etat');
    await vi.advanceTimersByTimeAsync(1100);
    expect(nombre('moteur_etat')).toBeGreaterThan(avant);
  });
});

describe('native player volume', () => {
  it('the page at half volume sends the engine the square, 0.25, and again with each file it loads', async () => {
    const { moteurNatif } = await import('./moteur.ts');
    const { gainVolume } = await import('./commun/volume.ts');
    const n = moteurNatif();
    n.volume = gainVolume(0.5, false, null);
    const volumes = () => appels.filter(([c]) => c === 'moteur_volume').map(([, a]) => JSON.stringify(a));
    expect(volumes()).toEqual(['{"v":0.25}']);
    n.src = adresse('/m/a.flac');
    await regler();
    expect(volumes()).toEqual(['{"v":0.25}', '{"v":0.25}']);
  });
});

describe('native player with the event wait', () => {
  it('playing, looks at the engine once a second and tells its time four times a second; paused, once the position holds, asks and tells nothing', async () => {
    reponses['moteur_attendre'] = () => new Promise(() => {});
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    let temps = 0;
    n.addEventListener('timeupdate', () => temps++);
    n.src = adresse('/m/a.flac');
    await regler();
    reponses['moteur_etat'] = () => Promise.resolve(etat({ chemin: '/m/a.flac', lecture: true, position: 1 }));
    await n.play();
    const avant = nombre('moteur_etat');
    temps = 0;
    await vi.advanceTimersByTimeAsync(3000);
    expect(nombre('moteur_etat') - avant).toBeGreaterThanOrEqual(2);
    expect(nombre('moteur_etat') - avant).toBeLessThanOrEqual(4);
    expect(temps).toBeGreaterThanOrEqual(11);
    expect(temps).toBeLessThanOrEqual(16);
    reponses['moteur_etat'] = () => Promise.resolve(etat({ chemin: '/m/a.flac', lecture: false, position: 4 }));
    n.pause();
    await vi.advanceTimersByTimeAsync(1000);
    temps = 0;
    const enPause = nombre('moteur_etat');
    await vi.advanceTimersByTimeAsync(3000);
    expect([temps, nombre('moteur_etat') - enPause]).toEqual([0, 0]);
  });

  it('the answer of the event wait tells listeners the final gain at once, without a look of its own', async () => {
    let reveil: (e: unknown) => void = () => {};
    reponses['moteur_attendre'] = () => new Promise((f) => (reveil = f));
    const { moteurNatif } = await import('./moteur.ts');
    const { busLecture } = await import('./evenements.ts');
    const vus: { db: number | null; attente: boolean }[] = [];
    const fin = busLecture.sur('gainMoteur', (g) => vus.push(g));
    try {
      const n = moteurNatif();
      n.src = adresse('/m/a.flac');
      await regler();
      reponses['moteur_etat'] = () => Promise.resolve(etat({ chemin: '/m/a.flac', lecture: true, position: 1, normalisation: null, norm_attente: true }));
      await n.play();
      await regler();
      vus.length = 0;
      // The engine event of the measurement: no look at the engine runs in between.
      const looks = nombre('moteur_etat');
      reveil(etat({ chemin: '/m/a.flac', lecture: true, position: 1.2, evenement: 1, normalisation: 12, norm_attente: false }));
      await regler();
      expect(nombre('moteur_etat')).toBe(looks);
      expect(vus).toEqual([{ db: 12, attente: false }]);
    } finally {
      fin();
    }
  });

  it('a file removed stops the looks', async () => {
    reponses['moteur_attendre'] = () => new Promise(() => {});
    const { moteurNatif } = await import('./moteur.ts');
    const n = moteurNatif();
    n.src = adresse('/m/a.flac');
    await regler();
    n.removeAttribute('src');
    await vi.advanceTimersByTimeAsync(1100);
    const avant = nombre('moteur_etat');
    await vi.advanceTimersByTimeAsync(5000);
    expect(nombre('moteur_etat')).toBe(avant);
  });
});

describe('page player with the engine and the element', () => {
  it('plays a WebM in the element even with the engine working', async () => {
    const { moteurMixte, moteurNatif } = await import('./moteur.ts');
    const m = moteurMixte(moteurNatif());
    await regler();
    m.src = adresse('/m/a.webm');
    await regler();
    expect([m.secours, m.isNative, m.html.src, nombre('moteur_charger')]).toEqual([true, false, adresse('/m/a.webm'), 0]);
    m.src = adresse('/m/a.flac');
    await regler();
    expect([m.secours, m.isNative, nombre('moteur_charger')]).toEqual([false, true, 1]);
  });

  it('a file the engine cannot read plays in the element, once, and is never tried natively again', async () => {
    reponses['moteur_charger'] = () => Promise.reject('Format non pris en charge');
    const { COUPURES, moteurMixte, moteurNatif } = await import('./moteur.ts');
    COUPURES.length = 0;
    const m = moteurMixte(moteurNatif());
    const erreurs: Event[] = [];
    m.addEventListener('error', (e) => erreurs.push(e));
    await regler();
    const u = adresse('/m/a.aiff');
    m.src = u;
    await m.play();
    await regler();
    expect([m.secours, m.html.src, (m.html as unknown as ElementFactice).joue > 0, erreurs.length]).toEqual([true, u, true, 0]);
    expect(COUPURES.map((c) => [c.kind, c.message])).toEqual([['Lu par la vue web', 'Format non pris en charge']]);
    const charges = nombre('moteur_charger');
    m.src = adresse('/m/b.flac');
    await regler();
    m.src = u;
    await regler();
    expect([m.secours, nombre('moteur_charger')]).toEqual([true, charges + 1]);
    expect(COUPURES).toHaveLength(2);
  });

  it('an engine that lacks its commands sends every file to the element', async () => {
    const { moteurMixte, moteurNatif } = await import('./moteur.ts');
    reponses['moteur_etat'] = () => Promise.reject('Command moteur_etat not found');
    const m = moteurMixte(moteurNatif());
    await regler();
    m.src = adresse('/m/a.flac');
    await regler();
    expect([m.secours, nombre('moteur_charger')]).toEqual([true, 0]);
  });

  it('listeners hear only the player in use', async () => {
    const { moteurMixte, moteurNatif } = await import('./moteur.ts');
    const m = moteurMixte(moteurNatif());
    await regler();
    const vus: string[] = [];
    const f = (e: Event) => vus.push(e.type);
    m.addEventListener('loadedmetadata', f);
    m.src = adresse('/m/a.flac');
    await regler();
    m.html.dispatchEvent(new Event('loadedmetadata'));
    expect(vus).toEqual(['loadedmetadata']);
    m.removeEventListener('loadedmetadata', f);
    m.src = adresse('/m/b.flac');
    await regler();
    expect(vus).toEqual(['loadedmetadata']);
  });
});
