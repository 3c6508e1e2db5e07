import { describe, expect, it } from 'vitest';
import { changeBande, coinPoignee, echelleCoin, npVisible, placeChoix, placeSous, type EtatNom, type PlaceNom } from './nom.ts';

describe('npVisible', () => {
  const e = (o: Partial<EtatNom>): EtatNom => ({ charge: true, titlePos: 'bar', npShow: 'stage', stage: false, ...o });
  it.each<[string, Partial<EtatNom>, boolean]>([
    ['no track loaded, even over', { charge: false, titlePos: 'over' }, false],
    ['title over the visualisation', { titlePos: 'over', npShow: 'never' }, true],
    ['always', { npShow: 'always' }, true],
    ['never', { npShow: 'never', stage: true }, false],
    ['stage mode, title in the bar', { stage: true }, true],
    ['stage mode, title in the top band', { stage: true, titlePos: 'above' }, false],
    ['stage mode, title in the bottom band', { stage: true, titlePos: 'below' }, false],
    ['outside stage mode', {}, false],
  ])('%s', (_n, o, attendu) => expect(npVisible(e(o))).toBe(attendu));
});

describe('placeSous: thirds of the visualisation', () => {
  it.each<[number, number, PlaceNom]>([
    [10, 10, 'tl'],
    [150, 10, 't'],
    [299, 0, 'tr'],
    [0, 100, 'l'],
    [150, 100, 'c'],
    [200, 100, 'r'],
    [0, 199.9, 'l'],
    [0, 200, 'bl'],
    [100, 200, 'b'],
    [400, 500, 'br'],
  ])('(%d, %d) in 300 × 300 → %s', (x, y, p) => expect(placeSous(x, y, 300, 300)).toBe(p));
});

describe('corner handle', () => {
  it.each<[PlaceNom, string]>([
    ['tl', 'br'],
    ['t', 'br'],
    ['l', 'br'],
    ['c', 'br'],
    ['tr', 'bl'],
    ['r', 'bl'],
    ['bl', 'tr'],
    ['b', 'tr'],
    ['br', 'tl'],
  ])('%s puts it at %s', (p, coin) => expect(coinPoignee(p)).toBe(coin));

  // A box of 202 × 102 at scale 1: a = 200 and b = 100 outside the middle column and row.
  it.each<[string, PlaceNom, number, number, number]>([
    ['no move keeps the scale', 'tl', 0, 0, 1],
    ['dragging the corner to twice the box doubles it', 'tl', 200, 100, 2],
    ['right column: leftwards enlarges', 'tr', -200, 100, 2],
    ['bottom row: upwards enlarges', 'bl', 200, -100, 2],
    ['bottom right: up and left enlarges', 'br', -200, -100, 2],
    ['centre: half the width each way', 'c', 100, 50, 2],
    ['shrinking stops at .6', 'tl', -1000, -1000, 0.6],
    ['growing stops at 4', 'tl', 5000, 5000, 4],
    ['a move along the box edge counts by its projection', 'tl', 0, 125, 1.25],
  ])('%s', (_n, p, dx, dy, s) => expect(echelleCoin(p, 1, 202, 102, dx, dy)).toBeCloseTo(s, 6));

  it('the scale at the press multiplies the change', () => {
    expect(echelleCoin('tl', 1.5, 202, 102, 200, 100)).toBeCloseTo(3, 6);
  });
});

describe('placeChoix: the place picker inside the visualisation', () => {
  it.each<[string, number, number, { left: number; top: number }]>([
    ['centred above the button', 300, 200, { left: 270, top: 120 }],
    ['kept 6 px from the left side', 10, 200, { left: 6, top: 120 }],
    ['kept 6 px from the right side', 590, 200, { left: 514, top: 120 }],
    ['below when there are only 4 px above', 300, 84, { left: 270, top: 108 }],
    ['above with 5 px of room', 300, 85, { left: 270, top: 5 }],
  ])('%s', (_n, bx, by, attendu) => expect(placeChoix(600, bx, by, 20, 20, 80, 76)).toEqual(attendu));
});

describe('changeBande: the gutter between a band and the waveform', () => {
  it.each<[string, number, boolean, number]>([
    ['top band: downwards grows it', 30, true, 30],
    ['bottom band: upwards grows it', -30, false, 30],
    ['bottom band: downwards shrinks it', 30, false, -20],
    ['limited by the band room', 90, true, 60],
  ])('%s', (_n, D, haut, attendu) => expect(changeBande(D, haut, -20, 60, 500)).toBe(attendu));

  it('a waveform of 70 px leaves 30 px; one under 40 px leaves nothing to grow', () => {
    expect(changeBande(100, true, -20, 200, 70)).toBe(30);
    expect(changeBande(100, true, -20, 200, 30)).toBe(0);
    expect(changeBande(-100, true, -20, 200, 30)).toBe(-20);
  });
});
