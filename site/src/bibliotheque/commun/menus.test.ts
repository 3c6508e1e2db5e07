import { describe, expect, it } from 'vitest';
import { miroirMenu, placeMenuPointeur } from './menus.ts';

describe('a menu at the pointer', () => {
  const fenetre = { w: 800, h: 600 };
  it.each<[string, [number, number, number, number], ReturnType<typeof placeMenuPointeur>]>([
    ['fits below: first line under the pointer', [100, 100, 200, 300], { left: 100, top: 100, haut: false, hauteur: null }],
    ['exactly to the margin below', [100, 292, 200, 300], { left: 100, top: 292, haut: false, hauteur: null }],
    ['fits above only: upwards', [100, 500, 200, 300], { left: 100, top: 200, haut: true, hauteur: null }],
    ['fits neither, more room below: limited downwards', [100, 250, 200, 700], { left: 100, top: 250, haut: false, hauteur: 342 }],
    ['fits neither, more room above: limited upwards', [100, 400, 200, 700], { left: 100, top: 8, haut: true, hauteur: 392 }],
    ['kept 8 px inside on the right', [750, 100, 200, 100], { left: 592, top: 100, haut: false, hauteur: null }],
    ['a pointer outside the window', [-20, 900, 200, 100], { left: 8, top: 492, haut: true, hauteur: null }],
  ])('%s', (_cas, [x, y, w, h], attendu) => {
    expect(placeMenuPointeur(x, y, w, h, fenetre)).toEqual(attendu);
  });
});

describe('a menu opened upwards', () => {
  const sep = (t: string) => `|${t}`;
  const miroir = (l: string[]) =>
    miroirMenu(
      l,
      (x) => x.startsWith('|'),
      (x) => x.slice(1),
      () => '|',
    );
  it.each<[string, string[], string[]]>([
    ['one group is reversed', ['a', 'b', 'c'], ['c', 'b', 'a']],
    ['groups and their lines reversed, one rule between', ['a', 'b', sep(''), 'c', 'd'], ['d', 'c', '|', 'b', 'a']],
    ['titles stay above their groups', [sep('Un'), 'a', 'b', sep('Deux'), 'c'], ['|Deux', 'c', '|Un', 'b', 'a']],
    ['a titled group after an untitled one', ['a', sep('Deux'), 'c', 'd'], ['|Deux', 'd', 'c', '|', 'a']],
    ['empty groups vanish', [sep(''), 'a', sep(''), sep(''), 'b'], ['b', '|', 'a']],
  ])('%s', (_cas, items, attendu) => {
    expect(miroir(items)).toEqual(attendu);
  });
});
