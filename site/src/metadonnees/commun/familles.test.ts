import { describe, expect, it } from 'vitest';
import type { FicheDetaillee } from '../../cadre/commun/index.ts';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { TEXTES_MF } from '../textes.ts';
import {
  type Contexte,
  mfAvert,
  mfCodec,
  mfFamilles,
  mfTexteFam,
  motsRecherche,
  noteTexte,
  octetsTexte,
  tempsMarqueur,
  tempsTexte,
  trouve,
} from './familles.ts';

// Texts as "key{values}" so that each case shows which text and which values were chosen.
const tr = (cle: string, v?: Record<string, unknown>) => (v ? `${cle}${JSON.stringify(v)}` : cle);
const c: Contexte = { tr, nombre: (n) => String(n), taille: (o) => `${Math.round(o / 1024)}K`, date: (ms) => `t${ms}`, db: (v) => String(v) };

function rapport(p: Partial<FicheDetaillee> = {}): FicheDetaillee {
  return {
    chemin: '/a/b.wav',
    nom: 'b.wav',
    taille: 2048,
    modifie: 5,
    erreur: null,
    technique: {
      conteneur: 'WAV',
      codec: 'PCM',
      codec_code: 'pcm',
      frequence: 48000,
      bits: 24,
      bits_valides: null,
      canaux: 2,
      disposition: null,
      mode: null,
      debit: 2304,
      duree: 3723.5,
      images: 10,
      octets_audio: 100,
      bloc_octets: 6,
    },
    etiquettes: [],
    bext: null,
    xml: [],
    acid: null,
    marqueurs: [],
    echantillonneur: null,
    instrument: null,
    blocs: [],
    avertissements: [],
    ...p,
  };
}

describe('formatters', () => {
  it.each([
    [0, '0:00.000'],
    [61.2345, '1:01.235'],
    [3600, '1:00:00.000'],
    [-1, ''],
    [Number.NaN, ''],
  ])('time %s', (s, t) => expect(tempsTexte(s)).toBe(t));
  it.each([
    [69, 'A4 (MIDI 69)'],
    [0, 'C-1 (MIDI 0)'],
    [128, ''],
    [-1, ''],
  ])('note %s', (m, t) => expect(noteTexte(m)).toBe(t));
  it('sizes', () => {
    expect(octetsTexte(1023, c)).toBe('mf.octets{"n":1023}');
    expect(octetsTexte(4096, c)).toBe('4K · mf.octets{"n":4096}');
  });
  it.each([
    ['IEEE float', 'float', 'mf.pcmFloat'],
    ['PCM (extensible)', 'pcm', 'mf.pcmEntier (mf.extensible)'],
    ['PCM (sowt)', 'pcm', 'mf.pcmEntier (sowt)'],
    ['MPEG-1 Layer III', null, 'MPEG-1 Layer III'],
  ])('codec %s', (codec, code, t) => expect(mfCodec(codec, code, tr)).toBe(t));
  it('warnings', () => {
    expect(mfAvert({ code: 'tronque', bloc: 'data', attendu: 100, present: 52, texte: null }, c)).toBe(
      'mf.w.tronque{"b":"data","a":"mf.octets{\\"n\\":100}","p":"mf.octets{\\"n\\":52}"}',
    );
    expect(mfAvert({ code: 'trop_de_blocs', bloc: null, attendu: null, present: 4096, texte: null }, c)).toBe('mf.w.blocs{"n":4096}');
    expect(mfAvert({ code: 'nouveau', bloc: null, attendu: null, present: null, texte: null }, c)).toBe('mf.w.autre');
  });
});

describe('counts in the language’s own tables', () => {
  // The real tables: the plural is chosen from the count, which is written in the language's format.
  const dans = (code: string): Contexte => {
    const L = composer(code, (k) => ({ ui: TEXTES_MF[k] ?? {} }));
    return { ...c, tr: (cle, v) => traduire(L, cle, v), taille: () => '375 Kio' };
  };
  const marqueur = (x: Contexte, debut: number) =>
    tempsMarqueur(
      { id: 1, genre: 'marqueur', debut, fin: null, secondes: null, fin_secondes: null, nom: null, note: null, origine: 'cue', sens: null, repetitions: null },
      x,
    );
  it.each<[string, string, (c: Contexte) => string, string]>([
    ['a size in bytes, French', 'fr', (x) => octetsTexte(1000, x), '1\u202f000 octets'],
    ['one byte, French', 'fr', (x) => octetsTexte(1, x), '1 octet'],
    ['a size above a kibibyte, English', 'en', (x) => octetsTexte(384000, x), '375 Kio · 384,000 bytes'],
    ['one sample of a marker, English', 'en', (x) => marqueur(x, 1), '1 sample'],
    ['samples of a marker, German', 'de', (x) => marqueur(x, 96000), '96.000 Samples'],
  ])('%s', (_cas, code, f, attendu) => {
    expect(f(dans(code))).toBe(attendu);
  });
});

describe('families', () => {
  it('orders the families and leaves out the empty ones', () => {
    const r = rapport({
      etiquettes: [
        {
          genre: 'RIFF INFO',
          champs: [
            { cle: 'INAM', nom: 'TrackTitle', valeur: 'Titre' },
            { cle: 'IXYZ', nom: 'Inconnu', valeur: 'x' },
          ],
        },
      ],
      bext: {
        description: 'd',
        auteur: null,
        reference: null,
        date: null,
        heure: null,
        reference_temporelle: 96000,
        reference_secondes: 2,
        version: 2,
        umid: null,
        sonie: -23,
        plage_sonie: null,
        crete_vraie: null,
        sonie_max_momentanee: null,
        sonie_max_court_terme: null,
        historique: null,
      },
      xml: [{ bloc: '_PMX', texte: '<x/>', tronque: true }],
      blocs: [
        { id: 'fmt', taille: 16, lu: true, tronque: false },
        { id: 'zzzz', taille: 4, lu: false, tronque: false },
      ],
      avertissements: [{ code: 'wma_non_lu', bloc: null, attendu: null, present: null, texte: null }],
    });
    const F = mfFamilles(r, null, 'plein', c);
    expect(F.map((f) => f.id)).toEqual(['tech', 'tag:RIFF INFO', 'bext', 'xml:_PMX', 'fichier', 'blocs']);
    const tech = F[0]!.rangs;
    expect(tech[0]).toEqual({ lab: 'mf.attention', val: 'mf.w.wma', cls: 'w' });
    expect(tech.find((x) => x.lab === 'mf.duree')?.val).toBe('1:02:03.500 · mf.echantillons{"n":10}');
    expect(tech.find((x) => x.lab === 'mf.canaux')?.val).toBe('2 · mf.stereo');
    // A translated generic name shows the raw key under it; an unknown one shows the raw key as label.
    expect(F[1]!.rangs).toEqual([
      { lab: 'mf.k.TrackTitle', val: 'Titre', cle: 'INAM' },
      { lab: 'IXYZ', val: 'x' },
    ]);
    expect(F[2]!.rangs.find((x) => x.cle === 'TimeReference')?.val).toBe('0:02.000 · mf.echantillons{"n":96000}');
    expect(F[3]!.titre).toBe('XMP');
    expect(F[3]!.rangs[0]?.val).toBe('mf.xmlCoupe');
    expect(F[5]!.sous).toBe('mf.inconnus{"n":1}');
    expect(F[5]!.rangs[1]?.cls).toBe('inc');
    expect(F[4]!.rangs.find((x) => x.lab === 'mf.dossier')?.val).toBe('/a');
  });

  it('without a report: what the page knows, and the file', () => {
    const d = { name: 'c.mp3', path: '', size: 10, ext: 'mp3', sub: 'sous', duration: 2, info: null, tags: { titre: 'T', artiste: null } };
    const F = mfFamilles(null, d, 'edge', c);
    expect(F.map((f) => f.id)).toEqual(['tech', 'tag:liste', 'fichier']);
    expect(F[0]!.rangs[0]).toEqual({ lab: 'mf.info', val: 'mf.edge', cls: 'i' });
    expect(F[0]!.rangs.find((x) => x.lab === 'mf.format')?.val).toBe('MP3');
    expect(F[1]!.rangs).toEqual([{ lab: 'mf.k.TrackTitle', val: 'T' }]);
  });

  it('a family copies as its title, markers and rows', () => {
    const r = rapport({
      marqueurs: [
        { id: 1, genre: 'region', debut: 0, fin: 48000, secondes: 0, fin_secondes: 1, nom: 'Intro', note: null, origine: 'cue', sens: null, repetitions: null },
        { id: 2, genre: 'boucle', debut: 5, fin: 6, secondes: null, fin_secondes: null, nom: null, note: 'n', origine: 'smpl', sens: 'avant', repetitions: 0 },
      ],
    });
    const marq = mfFamilles(r, null, 'plein', c).find((f) => f.id === 'marq')!;
    expect(mfTexteFam(marq, c)).toBe('# mf.f.marq\n1 · 0:00.000 → 0:01.000 · Intro · mf.m.region · \n2 · mf.echantillons{"n":5} ·  · mf.m.boucle · n');
  });
});

describe('panel search', () => {
  it.each([
    ['Métadonnées  ÉTÉ', ['metadonnees', 'ete']],
    ['   ', []],
  ])('words of %j', (q, mots) => expect(motsRecherche(q)).toEqual(mots));
  it('keeps a text holding every word', () => {
    expect(trouve('titre le ete', ['ete', 'titre'])).toBe(true);
    expect(trouve('titre', ['ete', 'titre'])).toBe(false);
  });
});
