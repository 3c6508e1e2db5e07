import { describe, expect, it } from 'vitest';
import { composer, marques, traduire } from '../../cadre/commun/langues.ts';
import { TABLES } from '../../langues/index.ts';
import { TEXTES_ATELIER } from '../textes.ts';
import {
  CALQUES_MAX,
  CV_COMMON,
  CV_TYPES,
  FX_DEF,
  NOM_MAX,
  TEXTE_MAX,
  TRAIT_NOMBRES_MAX,
  chargerCreations,
  creaShare,
  creerAtelier,
  creerHistorique,
  cvDef,
  cvFix,
  cvLayer,
  histGo,
  histPush,
  jsonDuCode,
  nomLibre,
  type Creation,
  type Dependances,
} from './index.ts';

const FR = composer('fr', (c) => (c === 'fr' ? { ui: { ...TABLES.find((t) => t.code === 'fr')!.bloc.ui, ...TEXTES_ATELIER['fr'] } } : null));
const tr = (cle: string, v?: Record<string, unknown>) => traduire(FR, cle, v);

const { Buffer } = globalThis as unknown as { Buffer: { from(s: string, e?: string): { toString(e: string): string } } };
const b64 = (texte: string) => Buffer.from(texte, 'utf8').toString('base64');

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const SVG = `data:image/svg+xml;base64,${b64('<svg onload="alert(1)"/>')}`;

/** The page's side: timers run by hand, messages and writes recorded. */
function banc(ecrire: (l: readonly Creation[]) => boolean = () => true, liste: Creation[] = []) {
  let maintenant = 0;
  const minuteurs: { a: number; fn: () => void; fait: boolean }[] = [];
  const dits: string[] = [];
  const ecrits: string[] = [];
  const montres = new Set<string>();
  const d: Dependances = {
    tr: tr as Dependances['tr'],
    ecrire: (l) => {
      const ok = ecrire(l);
      if (ok) ecrits.push(JSON.stringify(l));
      return ok;
    },
    dire: (m) => void dits.push(m),
    plusTard: (fn, ms) => {
      const m = { a: maintenant + ms, fn, fait: false };
      minuteurs.push(m);
      return () => void (m.fait = true);
    },
    lecteur: { montre: (id) => montres.has(id), repli: () => montres.clear(), montrer: (id) => void montres.add(id) },
  };
  const avancer = (ms: number) => {
    maintenant += ms;
    for (const m of minuteurs) if (!m.fait && m.a <= maintenant) ((m.fait = true), m.fn());
  };
  return { at: creerAtelier(d, liste), dits, ecrits, avancer, montres };
}

const barresNeon = () => ({ nom: 'Barres néon', bg: { mode: 'solid' }, fx: { trail: 0.4 }, layers: [cvLayer('bars', { glow: 0.5 }), cvLayer('ring')] });

describe('texts', () => {
  it.each(Object.entries(TEXTES_ATELIER))('%s has the French keys, each with the same placeholders', (_, table) => {
    const fr = TEXTES_ATELIER['fr']!;
    expect(Object.keys(table).sort()).toEqual(Object.keys(fr).sort());
    for (const [cle, texte] of Object.entries(fr)) expect([cle, marques(table[cle]!)]).toEqual([cle, marques(texte)]);
  });
});

describe('creation repair', () => {
  const fixe = (brut: Record<string, unknown>) => cvFix({ id: 'abc', name: 'x', bg: {}, layers: [], ...brut } as unknown as Creation, 'Sans nom');

  it.each<[string, Record<string, unknown>, (c: Creation) => unknown, unknown]>([
    [
      'the background completed with its defaults',
      { bg: { c1: '#112233' } },
      (c) => c.bg,
      { mode: 'grad', c1: '#112233', c2: '#0e1524', spin: 0.1, img: '', imgDim: 0.3, imgBlur: 0, imgZoom: 0 },
    ],
    ['a background image that is not an image data URL dropped', { bg: { img: 'javascript:alert(1)' } }, (c) => c.bg.img, ''],
    ['a background image data URL kept', { bg: { img: PNG } }, (c) => c.bg.img, PNG],
    ['the effects completed', { fx: { glitch: 0.5 } }, (c) => c.fx, { ...FX_DEF, glitch: 0.5 }],
    ['an older trail moved into the effects', { trail: 0.6 }, (c) => [c.fx['trail'], 'trail' in c], [0.6, false]],
    ['an older trail ignored when the effects have one', { trail: 0.6, fx: { trail: 0.2 } }, (c) => c.fx['trail'], 0.2],
    [
      'unknown layer types removed, the others kept',
      { layers: [{ type: 'bars' }, { type: 'hologram' }, { type: 'toString' }, { type: 'text' }] },
      (c) => c.layers.map((l) => l.type),
      ['bars', 'text'],
    ],
    ['a layer without id gets one', { layers: [{ type: 'bars' }] }, (c) => /^l[0-9a-z]+$/.test(c.layers[0]!.id), true],
    [
      'two layers with one id: the second gets its own',
      {
        layers: [
          { type: 'bars', id: 'l1' },
          { type: 'ring', id: 'l1' },
        ],
      },
      (c) => c.layers[0]!.id !== c.layers[1]!.id,
      true,
    ],
    [
      'missing common and type settings take their defaults',
      { layers: [{ type: 'bars', id: 'l1', alpha: 0.5 }] },
      (c) => c.layers[0],
      { ...CV_COMMON, ...CV_TYPES['bars']!.def, n: 56, h: 0.8, gap: 0.3, fall: 0.75, alpha: 0.5, id: 'l1', type: 'bars' },
    ],
    ['a type changes a common default', { layers: [{ type: 'clone' }] }, (c) => [c.layers[0]!['blend'], c.layers[0]!['kal']], ['screen', 6]],
    ['an image layer keeps an image data URL', { layers: [{ type: 'image', img: PNG }] }, (c) => c.layers[0]!['img'], PNG],
    ['an image layer drops anything else', { layers: [{ type: 'image', img: 'https://example.org/a.png' }] }, (c) => c.layers[0]!['img'], ''],
    [
      'a value of the wrong kind takes the default',
      { layers: [{ type: 'bars', on: 'yes', c1: 'red', band: 'ultra', sens: '3' }] },
      (c) => [c.layers[0]!['on'], c.layers[0]!['c1'], c.layers[0]!['band'], c.layers[0]!['sens']],
      [true, '#f2a641', 'all', 1],
    ],
    [
      'numbers kept within their fields, counts whole',
      { layers: [{ type: 'bars', alpha: 7, kal: 3.6, rep: -4, n: 1e6 }] },
      (c) => [c.layers[0]!['alpha'], c.layers[0]!['kal'], c.layers[0]!['rep'], c.layers[0]!['n']],
      [1, 4, 0, 256],
    ],
    ['an emptied name reads "Sans nom"', { name: '   ' }, (c) => c.name, 'Sans nom'],
    [
      'a modulation of an unknown source or setting dropped',
      { layers: [{ type: 'bars', mods: { alpha: { src: 'kick', amt: 99 }, on: { src: 'kick' }, hue: { src: 'ailleurs' } } }] },
      (c) => c.layers[0]!.mods,
      { alpha: { src: 'kick', amt: 10, rate: 0.25, beats: 1 } },
    ],
  ])('%s', (_, brut, lire, attendu) => expect(lire(fixe(brut))).toEqual(attendu));

  it('loads only entries with an id, a background and layers; anything unreadable gives none', () => {
    expect(chargerCreations('{', 'Sans nom')).toEqual([]);
    const l = chargerCreations(
      [{ id: 'a', bg: {}, layers: [] }, { id: 'b', layers: [] }, { bg: {}, layers: [] }, null, { id: 'c', bg: {}, layers: {} }],
      'Sans nom',
    );
    expect(l.map((c) => c.id)).toEqual(['a']);
  });
});

describe('share codes', () => {
  it('a template with one colour changed carries only that colour and the layer types', () => {
    const { at } = banc();
    const c = at.nouvelle(barresNeon());
    c.layers[1]!['c1'] = '#ff0000';
    const code = creaShare(c);
    expect(code.startsWith('ULMA1:')).toBe(true);
    expect(JSON.parse(Buffer.from(code.slice(6), 'base64').toString('utf8'))).toEqual({
      name: 'Barres néon',
      bg: { ...cvDef().bg, mode: 'solid' },
      fx: { trail: 0.4 },
      layers: [
        { type: 'bars', glow: 0.5 },
        { type: 'ring', c1: '#ff0000' },
      ],
    });
  });

  it('a code read back gives the same creation under a new id', async () => {
    const { at } = banc();
    const c = at.nouvelle(barresNeon());
    c.name = 'Néon ✨ 日本';
    const r = await at.importer(creaShare(c), async (u) => u);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.creation.id).not.toBe(c.id);
    const sansIds = (x: Creation) => ({ ...x, id: '', layers: x.layers.map((l) => ({ ...l, id: '' })) });
    expect(sansIds(r.creation)).toEqual(sansIds(c));
    expect(at.ST.cur).toBe(r.creation.id);
  });

  it('imports a code without its prefix, and keeps the layers of known types', async () => {
    const { at, dits } = banc();
    const r = await at.importer(
      `  ${b64(JSON.stringify({ name: 'Ami', layers: [{ type: 'bars' }, { type: 'venu-d-ailleurs' }, { type: 'ring' }] }))}\n`,
      async (u) => u,
    );
    expect(r.ok && r.creation.layers.map((l) => l.type)).toEqual(['bars', 'ring']);
    expect(dits.at(-1)).toBe('« Ami » importée.');
  });

  it.each([
    ['an empty text', ''],
    ['not base64', 'ULMA1:%%%'],
    ['base64 of no JSON', `ULMA1:${b64('{pas du json')}`],
    ['a list', `ULMA1:${b64('[1,2]')}`],
    ['no layers', `ULMA1:${b64('{"name":"x"}')}`],
    ['layers that are no list', `ULMA1:${b64('{"layers":{"0":{"type":"bars"}}}')}`],
    ['bytes that are no UTF-8', `ULMA1:${Buffer.from('{"layers":[]}\xff', 'latin1').toString('base64')}`],
    ['a truncated code', `ULMA1:${b64(JSON.stringify({ layers: [{ type: 'bars' }] })).slice(0, 20)}`],
  ])('refuses %s and adds nothing', async (_, code) => {
    const { at, avancer, ecrits } = banc();
    at.nouvelle(barresNeon());
    const avant = JSON.stringify(at.ST);
    avancer(1000);
    const n = ecrits.length;
    expect(await at.importer(code, async (u) => u)).toEqual({ ok: false, message: 'Ce code n’est pas une création d’Ulma (ou il est incomplet).' });
    avancer(1000);
    expect(JSON.stringify(at.ST)).toBe(avant);
    expect(ecrits.length).toBe(n);
  });

  it('a hostile code gives a creation within the Atelier’s limits', async () => {
    const calque = {
      type: 'text',
      text: 'a'.repeat(1_000_000),
      name: 'é'.repeat(300_000),
      alpha: 1e308,
      scale: -1e300,
      kal: 1e9,
      ecN: 1e9,
      c1: '<b>',
      mods: JSON.parse('{"__proto__":{"pollue":1},"alpha":{"src":"kick","amt":1e300,"rate":-5}}') as unknown,
    };
    const texte =
      '{"__proto__":{"pollue":1},"name":"<img src=x onerror=alert(1)>\\u0000' + 'x'.repeat(100) + '",' +
      `"bg":{"__proto__":{"pollue":1},"mode":"image","img":"${SVG}","spin":1e999,"imgBlur":-1e999},` +
      '"fx":{"trail":1e300,"kickSens":-3,"mirror":"constructor","constructor":{"prototype":{"pollue":1}}},' +
      '"fxMods":{"__proto__":{"src":"kick"},"trail":{"src":"lfo","rate":1e9}},' +
      `"layers":[${JSON.stringify(calque)},{"type":"image","img":"${SVG}"},{"type":"draw","strokes":[${JSON.stringify(Array.from({ length: 20_000 }, (_, i) => i * 1000))},"x",[1,2,3]]},` +
      Array.from({ length: 10_000 }, () => '{"type":"bars","__proto__":{"pollue":1}}').join(',') +
      ']}'; // prettier-ignore
    const vus: string[] = [];
    const { at } = banc();
    const r = await at.importer(`ULMA1:${b64(texte)}`, async (u) => (vus.push(u), u));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    const c = r.creation;
    expect(({} as Record<string, unknown>)['pollue']).toBeUndefined();
    for (const o of [c, c.bg, c.fx, c.fxMods, ...c.layers, c.layers[0]!.mods]) {
      expect(Object.getPrototypeOf(o)).toBe(Object.prototype);
      expect(Object.hasOwn(o!, '__proto__')).toBe(false);
    }
    expect(c.name).toBe('<img src=x onerror=alert(1)>xxxxxxxxxxxx');
    expect(c.name.length).toBe(NOM_MAX);
    expect(c.bg).toMatchObject({ img: '', spin: 10, imgBlur: 0 });
    expect(c.fx).toMatchObject({ trail: 0.995, kickSens: 0.1, mirror: 'none' });
    expect(c.fxMods).toEqual({ trail: { src: 'lfo', amt: 0.5, rate: 40, beats: 1 } });
    expect(c.layers).toHaveLength(CALQUES_MAX);
    const [texteC, image, dessin] = c.layers;
    expect(texteC).toMatchObject({ alpha: 1, scale: 0.01, kal: 24, ecN: 12, c1: '#f2a641', mods: { alpha: { src: 'kick', amt: 10, rate: 0.001, beats: 1 } } });
    expect([(texteC!['text'] as string).length, (texteC!['name'] as string).length]).toEqual([TEXTE_MAX, TEXTE_MAX]);
    expect(image!['img']).toBe('');
    const traits = dessin!['strokes'] as number[][];
    expect(traits.map((t) => t.length)).toEqual([TRAIT_NOMBRES_MAX, 2]);
    expect(Math.max(...traits[0]!)).toBe(50);
    expect(vus).toEqual([]);
    expect(JSON.stringify(c).length).toBeLessThan(200_000);
  });

  it('only PNG, JPEG or GIF images are taken, each re-encoded by the page, and what comes back is checked', async () => {
    const { at } = banc();
    const jpeg = 'data:image/jpeg;base64,/9j/4AAQ';
    const webp = 'data:image/webp;base64,UklGRg==';
    const code = b64(
      JSON.stringify({
        bg: { img: jpeg },
        layers: [
          { type: 'image', img: PNG },
          { type: 'image', img: webp },
          { type: 'image', img: 'data:image/gif;base64,R0lGOD' },
        ],
      }),
    );
    const vus: string[] = [];
    const r = await at.importer(code, async (u) => (vus.push(u), u === PNG ? SVG : u.startsWith('data:image/gif') ? null : PNG));
    expect(vus).toEqual([jpeg, PNG, 'data:image/gif;base64,R0lGOD']);
    expect(r.ok && [r.creation.bg.img, ...r.creation.layers.map((l) => l['img'])]).toEqual([PNG, '', '', '']);
  });

  it('refuses a code longer than the storage could hold without reading it', () => {
    expect(jsonDuCode(`ULMA1:${'A'.repeat(4_000_004)}`)).toBeUndefined();
  });
});

describe('undo', () => {
  it('the 121st step drops the first; an equal step is not pushed; a push cuts the redo part', () => {
    const h = creerHistorique();
    for (let i = 1; i <= 121; i++) histPush(h, `p${i}`);
    expect([h.l.length, h.l[0], h.i]).toEqual([120, 'p2', 119]);
    expect(histPush(h, 'p121')).toBe(false);
    histGo(h, -1);
    histGo(h, -1);
    histPush(h, 'autre');
    expect(h.l.slice(-2)).toEqual(['p119', 'autre']);
    expect(histGo(h, 1)).toBeNull();
  });

  it('heavy steps: the oldest dropped past 20,000,000 characters, two always kept', () => {
    const h = creerHistorique();
    for (const c of 'abc') histPush(h, c.repeat(8_000_000));
    expect(h.l.map((t) => t[0])).toEqual(['b', 'c']);
    histPush(h, 'd'.repeat(30_000_000));
    expect(h.l.map((t) => t[0])).toEqual(['c', 'd']);
  });

  it('going back restores the creation, selects the background when the layer is gone, and says so', () => {
    const { at, dits } = banc();
    const c = at.nouvelle(barresNeon());
    const avant = JSON.stringify(c);
    c.layers.unshift(cvLayer('fire'));
    at.ST.sel = c.layers[0]!.id;
    at.changer();
    expect(at.annuler()).toBe(true);
    expect([JSON.stringify(at.courante()), at.ST.sel, dits.at(-1)]).toEqual([avant, 'bg', 'Annulé.']);
    expect(at.annuler()).toBe(false);
    expect(at.retablir()).toBe(true);
    expect([at.courante()!.layers[0]!.type, dits.at(-1)]).toEqual(['fire', 'Rétabli.']);
  });
});

describe('new, duplicate, delete', () => {
  it.each([
    [[], 'Barres néon'],
    [['Barres néon'], 'Barres néon 2'],
    [['Barres néon', 'Barres néon 2'], 'Barres néon 3'],
    [['Barres néoniques'], 'Barres néon'],
  ])('with %j a new one is named %j', (noms, attendu) => expect(nomLibre('Barres néon', noms)).toBe(attendu));

  it('new creations from one template are named "Barres néon", "… 2", "… 3"', () => {
    const { at, dits } = banc();
    const noms = [1, 2, 3].map(() => at.nouvelle(barresNeon()).name);
    expect(noms).toEqual(['Barres néon', 'Barres néon 2', 'Barres néon 3']);
    expect(dits.at(-1)).toBe('Nouvelle création : « Barres néon 3 ».');
    expect(at.ST.sel).toBe(at.courante()!.layers[0]!.id);
  });

  it('a duplicate: new ids, "(copie)" cut to 40 characters, after its source', () => {
    const { at } = banc();
    const a = at.nouvelle({ ...barresNeon(), nom: 'N'.repeat(38) });
    at.nouvelle(barresNeon());
    const d = at.dupliquer(a.id)!;
    expect(at.ST.crea.map((c) => c.id)).toEqual([a.id, d.id, at.ST.crea[2]!.id]);
    expect(d.name).toBe(`${'N'.repeat(38)} (`);
    expect(d.layers.map((l) => l.id).some((id) => a.layers.some((l) => l.id === id))).toBe(false);
  });

  it('a deletion asks a second click, and is undone with its index, history and place in the player', () => {
    const { at, dits, montres } = banc();
    const a = at.nouvelle(barresNeon());
    const b = at.nouvelle(barresNeon());
    at.nouvelle(barresNeon());
    at.selectionner(b.id);
    b.name = 'Deux';
    at.changer();
    montres.add(`u:${b.id}`);
    expect(at.supprimer(b.id)).toBe('armee');
    expect(dits.at(-1)).toBe('Cliquez encore sur la corbeille pour supprimer « Deux ».');
    expect(at.supprimer(b.id)).toBe('supprimee');
    expect([at.ST.crea.length, montres.size, at.ST.cur, dits.at(-1)]).toEqual([2, 0, at.ST.crea[1]!.id, '« Deux » supprimée.']);
    expect(at.peutAnnuler()).toBe(true);
    expect(at.annuler()).toBe(true);
    expect([at.ST.crea.map((c) => c.id), at.ST.cur, at.ST.sel, [...montres], dits.at(-1)]).toEqual([
      [a.id, b.id, at.ST.crea[2]!.id],
      b.id,
      'bg',
      [`u:${b.id}`],
      '« Deux » est revenue.',
    ]);
    expect(at.annuler()).toBe(true);
    expect(at.courante()!.name).toBe('Barres néon 2');
  });

  it('any other change forgets the pending deletion', () => {
    const { at } = banc();
    const a = at.nouvelle(barresNeon());
    at.nouvelle(barresNeon());
    at.supprimer(a.id, true);
    at.changer();
    expect(at.remettre()).toBe(false);
  });
});

describe('saving', () => {
  it('a full storage says so once, keeps the creations in memory, and again after a save succeeded', () => {
    let place = false;
    const { at, dits, avancer } = banc(() => place);
    const plein = 'Impossible d’enregistrer vos créations : l’espace est plein. Retirez une image ou supprimez une ancienne création.';
    const c = at.nouvelle(barresNeon());
    for (const i of [1, 2, 3]) {
      c.name = `n${i}`;
      at.changer();
      avancer(300);
    }
    expect(dits.filter((m) => m === plein)).toHaveLength(1);
    expect(at.ST.crea).toEqual([c]);
    place = true;
    at.changer();
    avancer(300);
    place = false;
    at.changer();
    avancer(300);
    expect(dits.filter((m) => m === plein)).toHaveLength(2);
  });

  it('writes once, 250 ms after the last change', () => {
    const { at, ecrits, avancer } = banc();
    const c = at.nouvelle(barresNeon());
    avancer(200);
    c.name = 'a';
    at.changer();
    avancer(200);
    expect(ecrits).toHaveLength(0);
    avancer(60);
    expect(ecrits.map((e) => (JSON.parse(e) as Creation[])[0]!.name)).toEqual(['a']);
  });
});
