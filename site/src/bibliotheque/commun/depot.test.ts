import { describe, expect, it } from 'vitest';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { TABLES } from '../../langues/index.ts';
import { basculerCibles, ciblesOuvertes, depotSur, hauteurCibles, pasDefilement, SurvolDepot, OUVRIR_MS, SURVOL_FIN_MS, type Dessous } from './depot.ts';

const tr = (code: string) => (cle: string, v?: Record<string, unknown>) =>
  traduire(
    composer(code, (c) => TABLES.find((t) => t.code === c)?.bloc ?? null),
    cle,
    v,
  );
const fr = tr('fr');

describe('the label of files dragged over the library pane', () => {
  const dossier: Dessous = { genre: 'dossier', nom: 'Live' };
  const cible: Dessous = { genre: 'cible', nom: 'Clé', enLigne: true, format: null };
  const wav: Dessous = { genre: 'cible', nom: 'Clé', enLigne: true, format: 'WAV 96 kHz · 32 bits flottants · Mono' };
  const hors: Dessous = { genre: 'cible', nom: 'Clé', enLigne: false, format: 'WAV 48 kHz · 24 bits · Stéréo' };
  it.each([
    ['a tree folder moves', dossier, false, false, 'Déplacer dans « Live » (Ctrl : copier)', 'move'],
    ['a tree folder with Ctrl copies', dossier, true, false, 'Copier dans « Live »', 'copy'],
    ['Shift alone still moves onto a tree folder', dossier, false, true, 'Déplacer dans « Live » (Ctrl : copier)', 'move'],
    ['a target copies', cible, false, false, 'Copier dans « Clé » (Maj : déplacer)', 'copy'],
    ['a target with Shift moves', cible, false, true, 'Déplacer dans « Clé »', 'move'],
    ['Ctrl alone still copies onto a target', cible, true, false, 'Copier dans « Clé » (Maj : déplacer)', 'copy'],
    ['a converting target names its format', wav, false, true, 'Déplacer dans « Clé » · WAV 96 kHz · 32 bits flottants · Mono', 'move'],
    ['an offline target refuses, without its format', hors, false, false, '« Clé » est hors ligne : dépôt refusé', 'none'],
    ['the section beside the targets refuses', { genre: 'zone', vide: false } as Dessous, false, false, 'Lâchez sur un dossier cible', 'none'],
    [
      'the section without targets says how to add one',
      { genre: 'zone', vide: true } as Dessous,
      true,
      true,
      'Aucun dossier cible : ajoutez-en un avec +',
      'none',
    ],
  ])('%s', (_, d, ctrl, shift, texte, effet) => expect(depotSur(d, { ctrl, shift }, fr)).toEqual({ texte, effet }));

  it('speaks English in an English window', () => {
    expect(depotSur(cible, { ctrl: false, shift: false }, tr('en')).texte).toBe('Copy to “Clé” (Shift: move)');
    expect(depotSur({ genre: 'zone', vide: true }, { ctrl: false, shift: false }, tr('en')).texte).toBe('No target folder: add one with +');
  });
});

/** A clock of the test: timers run when `avancer` passes their time. */
function horloge() {
  let maintenant = 0;
  const minuteurs = new Map<number, { quand: number; f: () => void }>();
  let prochain = 1;
  return {
    planifier: (f: () => void, ms: number) => {
      minuteurs.set(prochain, { quand: maintenant + ms, f });
      return prochain++;
    },
    annuler: (m: unknown) => minuteurs.delete(m as number),
    avancer(ms: number) {
      const fin = maintenant + ms;
      for (;;) {
        const dus = [...minuteurs.entries()].filter(([, m]) => m.quand <= fin).sort((a, b) => a[1].quand - b[1].quand);
        if (dus.length === 0) break;
        const [id, m] = dus[0]!;
        minuteurs.delete(id);
        maintenant = m.quand;
        m.f();
      }
      maintenant = fin;
    },
  };
}

describe('the hover of a drag', () => {
  const monter = () => {
    const h = horloge();
    const ouverts: string[] = [];
    let fins = 0;
    const s = new SurvolDepot<string>(
      (c) => ouverts.push(c),
      () => fins++,
      h.planifier,
      h.annuler,
    );
    return { h, s, ouverts, fins: () => fins };
  };

  it('opens a closed folder hovered 800 ms, with drag-over events all along', () => {
    const { h, s, ouverts, fins } = monter();
    for (let t = 0; t < OUVRIR_MS - 50; t += 50) {
      s.survoler('d1');
      h.avancer(50);
    }
    expect(ouverts).toEqual([]);
    s.survoler('d1');
    h.avancer(50);
    expect(ouverts).toEqual(['d1']);
    expect(fins()).toBe(0);
    // Still over it: it does not open twice.
    s.survoler('d1');
    h.avancer(OUVRIR_MS);
    expect(ouverts).toEqual(['d1']);
  });

  it('starts the 800 ms again on another folder, and never opens one left before its time', () => {
    const { h, s, ouverts } = monter();
    s.survoler('d1');
    h.avancer(300);
    s.survoler('d2');
    h.avancer(300);
    s.survoler(null);
    h.avancer(300);
    s.survoler('d2');
    h.avancer(300);
    s.survoler('d2');
    h.avancer(300);
    expect(ouverts).toEqual([]);
    s.survoler('d2');
    h.avancer(250);
    expect(ouverts).toEqual(['d2']);
  });

  it('ends 400 ms after the last drag-over event, and a folder left waiting never opens', () => {
    const { h, s, ouverts, fins } = monter();
    s.survoler('d1');
    h.avancer(SURVOL_FIN_MS - 1);
    expect(fins()).toBe(0);
    h.avancer(1);
    expect(fins()).toBe(1);
    h.avancer(OUVRIR_MS);
    expect(ouverts).toEqual([]);
    expect(fins()).toBe(1);
  });

  it('held still over the pane (no drag-over events, the drag running): the folder opens and the hover lasts until the pointer leaves', () => {
    const h = horloge();
    const ouverts: string[] = [];
    let fins = 0;
    let encore = true;
    const s = new SurvolDepot<string>(
      (c) => ouverts.push(c),
      () => fins++,
      h.planifier,
      h.annuler,
      () => encore,
    );
    s.survoler('d1');
    h.avancer(OUVRIR_MS);
    expect(ouverts).toEqual(['d1']);
    h.avancer(3000);
    expect(fins).toBe(0);
    encore = false;
    h.avancer(SURVOL_FIN_MS);
    expect(fins).toBe(1);
  });

  it('ends at once on a drop, its timers stopped', () => {
    const { h, s, ouverts, fins } = monter();
    s.survoler('d1');
    s.terminer();
    expect(fins()).toBe(1);
    h.avancer(2000);
    expect(ouverts).toEqual([]);
    expect(fins()).toBe(1);
  });
});

describe('the edges of a drag', () => {
  it.each([
    ['at the top edge', 100, -14],
    ['23 px under the top', 123, -14],
    ['24 px under the top', 124, 0],
    ['in the middle', 300, 0],
    ['24 px over the bottom', 476, 0],
    ['23 px over the bottom', 477, 14],
    ['at the bottom edge', 500, 14],
    ['above the tree', 99, 0],
    ['below the tree', 501, 0],
  ])('the tree spanning 100..500, a pointer %s scrolls by %i', (_, y, pas) => expect(pasDefilement(y, 100, 500)).toBe(pas));

  it.each([
    ['a height within the bounds', 150, 600, 150],
    ['below 44 px', 10, 600, 44],
    ['above the pane less 120 px', 700, 600, 480],
    ['a short pane still allows 60 px', 100, 150, 60],
    ['a short pane, a small height', 20, 150, 44],
  ])('the target list: %s', (_, h, panneau, attendu) => expect(hauteurCibles(h, panneau)).toBe(attendu));
});

describe("the target section's fold", () => {
  it.each([
    ['open, stored open: folds and stores it', { sauve: true, pourCetteFois: false }, false, { sauve: false, pourCetteFois: false, sauver: true }],
    ['open and empty, stored open: folds and stores it', { sauve: true, pourCetteFois: false }, true, { sauve: false, pourCetteFois: false, sauver: true }],
    ['folded with targets: opens and stores it', { sauve: false, pourCetteFois: false }, false, { sauve: true, pourCetteFois: false, sauver: true }],
    [
      'folded and empty: opens for this time, nothing stored',
      { sauve: false, pourCetteFois: false },
      true,
      { sauve: false, pourCetteFois: true, sauver: false },
    ],
    ['opened for this time: folds again, nothing stored', { sauve: false, pourCetteFois: true }, true, { sauve: false, pourCetteFois: false, sauver: false }],
    [
      'opened for this time, a target added since: folds, nothing stored',
      { sauve: false, pourCetteFois: true },
      false,
      { sauve: false, pourCetteFois: false, sauver: false },
    ],
  ])('%s', (_, avant, vide, apres) => expect(basculerCibles(avant, vide)).toEqual(apres));

  it('an empty folded section opened for this time is shown open, and the next start finds it folded', () => {
    const ouvert = basculerCibles({ sauve: false, pourCetteFois: false }, true);
    expect(ciblesOuvertes(ouvert)).toBe(true);
    // Only the stored choice survives a restart.
    expect(ciblesOuvertes({ sauve: ouvert.sauve, pourCetteFois: false })).toBe(false);
    // Opened again later, once it has targets, the choice is stored.
    const plie = basculerCibles(ouvert, false);
    expect(ciblesOuvertes(plie)).toBe(false);
    expect(basculerCibles(plie, false)).toEqual({ sauve: true, pourCetteFois: false, sauver: true });
  });
});
