import { describe, expect, it } from 'vitest';
import {
  apercu,
  choixRepro,
  documentIdee,
  documentProbleme,
  lireEntier,
  lirePoste,
  noterEnvoi,
  qualiteEssai,
  rienAEnvoyer,
  tailleEnvoi,
  tauxRepro,
  type ChampsProbleme,
  type Envoi,
} from './retours.ts';

const COMMUN = { version: '1.5.3', langue: 'fr', le: '2026-12-16T10:00:00.000Z' };
const probleme = (p: Partial<ChampsProbleme> = {}): ChampsProbleme => ({
  titre: '',
  gravite: null,
  zone: null,
  choix: null,
  x: null,
  y: null,
  etapes: [],
  obtenu: '',
  attendu: '',
  depuis: null,
  contournement: '',
  contact: '',
  ouvertLe: null,
  joint: true,
  avecNom: false,
  images: [],
  ...p,
});

describe('reproducibility', () => {
  it.each<[number | null, number | null, string | null, unknown]>([
    [3, 4, 'souvent', { pct: 75 }],
    [0, 5, 'unefois', { pct: 0 }],
    [6, 4, null, 'plus'],
    [4, 4, 'toujours', { pct: 100 }],
    [1, 5, 'parfois', { pct: 20 }],
    [1, 6, 'rarement', { pct: 17 }],
    [2, 0, null, null],
    [null, 4, null, null],
  ])('%s times out of %s: %s, rate %j', (x, y, choix, taux) => {
    expect(choixRepro(x, y)).toBe(choix);
    expect(tauxRepro(x, y)).toEqual(taux);
  });

  it.each<[string, number | null]>([
    ['12', 12],
    [' 0 ', 0],
    ['999', 999],
    ['1000', null],
    ['-1', null],
    ['2.5', null],
    ['', null],
  ])('field %j reads %s', (t, n) => expect(lireEntier(t)).toBe(n));
});

describe('the problem document', () => {
  const tech = { ulma: { version: '1.5.3' } };
  it('keeps its keys in order, trims texts and drops empty steps', () => {
    const d = documentProbleme(COMMUN, probleme({ titre: ' Coupe ', etapes: ['ouvrir', '  ', 'jouer '], contact: ' ' }), tech, 'a.flac');
    expect(Object.keys(d)).toEqual([
      'v',
      'type',
      'version',
      'langue',
      'envoye_le',
      'titre',
      'gravite',
      'zone',
      'repro',
      'etapes',
      'obtenu',
      'attendu',
      'depuis',
      'contournement',
      'contact',
      'ouvert_le',
      'joint',
      'images',
      'tech',
    ]);
    expect(d['titre']).toBe('Coupe');
    expect(d['etapes']).toEqual(['ouvrir', 'jouer']);
    expect(d['contact']).toBeNull();
  });

  it.each<[string, boolean, boolean, string[]]>([
    ['state and name ticked', true, true, ['tech', 'nom_du_morceau']],
    ['state only', true, false, ['tech']],
    ['state unticked, name ticked before', false, true, []],
  ])('%s', (_n, joint, avecNom, attendus) => {
    const d = documentProbleme(COMMUN, probleme({ titre: 't', joint, avecNom }), tech, 'Secret.flac');
    expect(['tech', 'nom_du_morceau'].filter((k) => k in d)).toEqual(attendus);
    if (!joint) expect(JSON.stringify(d)).not.toMatch(/Secret/);
  });

  it('an idea carries only its version and language beside what was typed', () => {
    const d = documentIdee(COMMUN, { titre: 'x', description: '', besoin: '', importance: 'utile', zone: null, contact: 'a@b.c', images: [] });
    expect(Object.keys(d)).toEqual([
      'v',
      'type',
      'version',
      'langue',
      'envoye_le',
      'titre',
      'description',
      'besoin',
      'importance',
      'zone',
      'contact',
      'images',
    ]);
  });

  it('the preview shows an image by its size, never its bytes', () => {
    const data = 'A'.repeat(4096);
    const t = apercu(documentProbleme(COMMUN, probleme({ images: [{ type: 'image/webp', data, w: 1600, h: 1200, quoi: 'image' }] }), null, null));
    expect(t).toContain('"[image 1600×1200, 3 Ko]"');
    expect(t).not.toContain(data);
    expect(t.split('\n')[1]).toBe('  "v": 1,');
  });

  it.each<[string, Partial<ChampsProbleme>, boolean]>([
    ['empty form', {}, true],
    ['e-mail only', { contact: 'a@b.c' }, true],
    ['a severity', { gravite: 'gene' }, false],
    ['a step', { etapes: ['ouvrir'] }, false],
    ['x typed', { x: 2 }, false],
  ])('nothing to send: %s → %s', (_n, p, rien) => expect(rienAEnvoyer(probleme(p), 'bug')).toBe(rien));
});

describe('images', () => {
  it.each<[number, number, { w: number; h: number }]>([
    [4000, 3000, { w: 1600, h: 1200 }],
    [3000, 4000, { w: 1200, h: 1600 }],
    [800, 600, { w: 800, h: 600 }],
    [1601, 10, { w: 1600, h: 10 }],
  ])('%i×%i is sent at most as %j', (w, h, t) => expect(tailleEnvoi(w, h)).toEqual(t));

  it('qualities per attempt, WebP then JPEG', () => {
    expect([0, 1, 2, 5].map((n) => qualiteEssai(n, true))).toEqual([0.9, 0.9, 0.8, 0.8]);
    expect([0, 1, 2, 5].map((n) => qualiteEssai(n, false))).toEqual([0.88, 0.88, 0.78, 0.78]);
  });
});

describe('the service answer', () => {
  it.each<[string, Parameters<typeof lirePoste>[0], unknown]>([
    ['200 with a reference', { statut: 200, corps: '{"ref":"R-7","jeton":"k"}' }, { genre: 'ok', ref: 'R-7', jeton: 'k' }],
    ['200 without a reference is refused', { statut: 200, corps: '{}' }, { genre: 'refuse', statut: 200, message: '200' }],
    ['429', { statut: 429, corps: '' }, { genre: 'trop' }],
    ['503', { statut: 503, corps: 'busy' }, { genre: 'serveur', statut: 503 }],
    ['404', { statut: 404, corps: '' }, { genre: 'serveur', statut: 404 }],
    ['400 with a message', { statut: 400, corps: '{"message":"<b>trop long</b>"}' }, { genre: 'refuse', statut: 400, message: '<b>trop long</b>' }],
    ['403 with an error field', { statut: 403, corps: '{"erreur":"interdit"}' }, { genre: 'refuse', statut: 403, message: 'interdit' }],
    ['no answer', { erreur: 'Could not connect' }, { genre: 'reseau', erreur: 'Could not connect' }],
  ])('%s', (_n, r, attendu) => expect(lirePoste(r)).toEqual(attendu));
});

describe('the sent list', () => {
  const e = (id: string, etat: Envoi['etat'] = 'attente'): Envoi => ({ id, type: 'bug', titre: id, le: 'x', etat });
  it('an entry with a known id is updated in place, a new one goes first, 60 kept', () => {
    let l = [e('a'), e('b')];
    l = noterEnvoi(l, { ...e('b', 'envoye'), ref: 'R' });
    expect(l.map((x) => [x.id, x.etat, x.ref ?? null])).toEqual([
      ['a', 'attente', null],
      ['b', 'envoye', 'R'],
    ]);
    l = noterEnvoi(l, e('c'));
    expect(l[0]!.id).toBe('c');
    for (let k = 0; k < 70; k++) l = noterEnvoi(l, e(`n${k}`));
    expect(l).toHaveLength(60);
  });
});
