// An area reaches another area's elements only through that area's face: no
// query by id (getElementById, $('#…'), querySelector, closest, matches) of an
// id that another area owns. An area owns the ids its code gives to elements
// (`.id = '…'`, `id="…"`), and the document's ids listed below; an `id: '…'` member
// names data (a view, a family, a theme), not an element.

import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = fileURLToPath(new URL('../src/', import.meta.url));

/**
 * Ids of the document's own markup (index.html) and the area that owns each:
 * the one that builds and drives the element. Ids that several areas still
 * query (#drop, #wave, #waveCanvas, #tree, #rows, #np…) have no owner here until the owner
 * offers a face for them.
 */
const DOCUMENT = {
  ...zone(
    'cadre',
    'settings setClose setBtn langSel lay tbanTop tbanBot toast stat tabPlay tabMake treeBtn dockHdr dockBtn stageBtn trkBox trkHandle lzBar npPct',
  ),
  ...zone('lecture', 'lhSf autoBtn ecBtn ecEtat ecMenu loopBtn muteBtn npTime playBtn playIco shufBtn tDur tPos trkInfo vol volCv volTip waveErr'),
  ...zone('bibliotheque', 'coeurBtn favBtn listEmpty openDir waveMsg'),
  ...zone('metadonnees', 'metaBtn mfCopier mfCorps mfMasquer mfNom'),
  ...zone('extraction', 'recT'),
  ...zone('visualisations', 'spec vcBtn vizIco'),
};

function zone(nom, ids) {
  return Object.fromEntries(ids.split(' ').map((id) => [id, nom]));
}

const DONNE = /\.id = '([\w-]+)'|\bid="([\w-]+)"/g;
const SELECTEUR = /(?:\$|querySelector(?:All)?|closest|matches)(?:<[^>]*>)?\(\s*(['"`])((?:(?!\1).)*)\1/g;
const PAR_ID = /(?:getElementById|\$r)(?:<[^>]*>)?\(\s*['"`]([\w-]+)['"`]/g;

const ligneDe = (texte, i) => texte.slice(0, i).split('\n').length;

/** The ids each file gives, and the ids it queries with their lines. */
export function lire(texte) {
  const donnes = new Set();
  for (const m of texte.matchAll(DONNE)) donnes.add(m[1] ?? m[2]);
  const requetes = [];
  for (const m of texte.matchAll(SELECTEUR)) for (const [, id] of m[2].matchAll(/#([\w-]+)/g)) requetes.push({ id, ligne: ligneDe(texte, m.index) });
  for (const m of texte.matchAll(PAR_ID)) requetes.push({ id: m[1], ligne: ligneDe(texte, m.index) });
  return { donnes, requetes };
}

/** Every query of an id owned by another area: "file:line area → #id (owner)". */
export function ecarts(fichiers, document = DOCUMENT) {
  const proprietaires = new Map(Object.entries(document).map(([id, zone]) => [id, new Set([zone])]));
  const lus = fichiers.map(({ chemin, texte }) => ({ chemin, zone: chemin.split('/')[0], ...lire(texte) }));
  for (const f of lus) for (const id of f.donnes) proprietaires.set(id, (proprietaires.get(id) ?? new Set()).add(f.zone));
  const r = [];
  for (const f of lus) {
    for (const { id, ligne } of f.requetes) {
      const p = proprietaires.get(id);
      if (p && !p.has(f.zone)) r.push(`${f.chemin}:${ligne} ${f.zone} → #${id} (${[...p].join(', ')})`);
    }
  }
  return r;
}

function sources(dossier = SRC) {
  return readdirSync(dossier, { withFileTypes: true }).flatMap((e) => {
    const chemin = join(dossier, e.name);
    if (e.isDirectory()) return sources(chemin);
    if (!e.name.endsWith('.ts') || e.name.endsWith('.test.ts') || e.name.endsWith('.d.ts')) return [];
    const rel = relative(SRC, chemin);
    // The entry script belongs to no area.
    return rel.includes('/') ? [{ chemin: rel, texte: readFileSync(chemin, 'utf8') }] : [];
  });
}

describe('areas reach each other through their faces', () => {
  it.each([
    ['$ with a selector list', "const p = $('#panneau .corps');", ['#panneau']],
    ['closest among other selectors', 'e.closest(\'input, #panneau, [role="dialog"]\')', ['#panneau']],
    ['getElementById', "document.getElementById('panneau')", ['#panneau']],
    ['a typed querySelector', "document.querySelector<HTMLElement>('#panneau')", ['#panneau']],
    ['an id of its own', "$('#tableau')", []],
    ['an id nobody owns', "$('#libre')", []],
  ])('finds a query of another area’s id: %s', (_cas, texte, attendus) => {
    const fichiers = [
      { chemin: 'cadre/panneau.ts', texte: "p.id = 'panneau';" },
      { chemin: 'lecture/tableau.ts', texte: `t.id = 'tableau';\n${texte}` },
    ];
    expect(ecarts(fichiers).map((e) => e.replace(/.* → /, '').replace(/ \(.*/, ''))).toEqual(attendus);
  });

  it('the document’s ids count as their owner’s', () => {
    expect(ecarts([{ chemin: 'lecture/a.ts', texte: "$('#settings')?.hidden" }])).toEqual(['lecture/a.ts:1 lecture → #settings (cadre)']);
  });

  it('no area queries an id that another area owns', () => {
    expect(ecarts(sources())).toEqual([]);
  });
});
