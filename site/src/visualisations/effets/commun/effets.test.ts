import { describe, expect, it } from 'vitest';
import { appliquerImage, domaine, margeFlou, matriceCouleur, noyau, paires, reductions, type Effets } from './effets.ts';

/** A `l` × `h` transparent image with the listed pixels set: [x, y, r, g, b, a]. */
function image(l: number, h: number, pixels: number[][] = []): Uint8ClampedArray {
  const d = new Uint8ClampedArray(l * h * 4);
  for (const [x, y, r, g, b, a] of pixels) d.set([r!, g!, b!, a!], (y! * l + x!) * 4);
  return d;
}

/** An opaque image of one colour. */
function uni(l: number, h: number, c: number[]): Uint8ClampedArray {
  const d = new Uint8ClampedArray(l * h * 4);
  for (let i = 0; i < d.length; i += 4) d.set([c[0]!, c[1]!, c[2]!, 255], i);
  return d;
}

const px = (d: Uint8ClampedArray, l: number, x: number, y: number): number[] => [...d.subarray((y * l + x) * 4, (y * l + x) * 4 + 4)];

describe('colour effects on known pixels', () => {
  it.each<[string, Effets, number[], number[]]>([
    // A red square rotated by half a turn is cyan (the rotation keeps its luminance).
    ['hue 180°', { teinte: 180 }, [255, 0, 0], [0, 109, 109]],
    ['hue 360° is no change', { teinte: 360 }, [200, 30, 90], [200, 30, 90]],
    ['hue 120° turns red to green', { teinte: 120 }, [255, 0, 0], [0, 113, 0]],
    ['brightness 0.5 halves', { luminosite: 0.5 }, [200, 100, 50], [100, 50, 25]],
    ['brightness 2 saturates at white', { luminosite: 2 }, [200, 100, 50], [255, 200, 100]],
    ['contrast 0.5 draws towards mid grey', { contraste: 0.5 }, [255, 0, 128], [191, 64, 128]],
    ['contrast 0 is mid grey', { contraste: 0 }, [10, 250, 77], [128, 128, 128]],
    ['saturation 0 is the luminance grey', { saturation: 0 }, [0, 255, 0], [182, 182, 182]],
    ['saturation 2 pushes away from grey', { saturation: 2 }, [150, 100, 100], [189, 89, 89]],
    ['brightness then contrast', { luminosite: 0.5, contraste: 2 }, [255, 128, 0], [128, 0, 0]],
  ])('%s', (_nom, e, avant, apres) => {
    const d = uni(3, 3, avant);
    appliquerImage(d, 3, 3, e);
    const [r, g, b, a] = px(d, 3, 1, 1);
    expect(a).toBe(255);
    for (const [i, v] of [r, g, b].entries()) expect(Math.abs(v! - apres[i]!)).toBeLessThanOrEqual(1);
  });

  it('leaves alpha alone and changes nothing without effects', () => {
    const d = image(2, 1, [[0, 0, 255, 0, 0, 128]]);
    appliquerImage(d, 2, 1, { teinte: 180 });
    expect(px(d, 2, 0, 0)[3]).toBe(128);
    expect(matriceCouleur({})).toBeNull();
    expect(matriceCouleur({ teinte: 720, saturation: 1 })).toBeNull();
    const e = image(2, 1, [[0, 0, 12, 34, 56, 78]]);
    appliquerImage(e, 2, 1, { flou: 0, luminosite: NaN });
    expect(px(e, 2, 0, 0)).toEqual([12, 34, 56, 78]);
  });
});

describe('blur', () => {
  const somme = (d: Uint8ClampedArray): number => d.reduce((s, v, i) => (i % 4 === 3 ? s + v : s), 0);

  it.each([
    // deviation, side of the white square blurred (large enough that 8 bits hold its spread)
    [1, 1],
    [2, 3],
    [4, 5],
    [6, 9],
    [13, 9],
  ])('at %s px spreads a %s px square symmetrically, keeping its mass', (sigma, cote) => {
    const n = 2 * margeFlou({ flou: sigma }) + 17;
    const c = n >> 1;
    const pixels: number[][] = [];
    for (let y = 0; y < cote; y++) for (let x = 0; x < cote; x++) pixels.push([c - (cote >> 1) + x, c - (cote >> 1) + y, 255, 255, 255, 255]);
    const d = image(n, n, pixels);
    appliquerImage(d, n, n, { flou: sigma });
    const centre = px(d, n, c, c)[3]!;
    expect(centre).toBeLessThan(255);
    // What lay beside the square got some of it, on both sides alike.
    const r = (cote >> 1) + 1;
    const g = px(d, n, c - r, c)[3]!;
    expect(g).toBeGreaterThan(0);
    expect(g).toBeLessThanOrEqual(centre);
    const tol = reductions(sigma) === 0 ? 0 : 2;
    for (const [x, y] of [
      [c + r, c],
      [c, c - r],
      [c, c + r],
    ])
      expect(Math.abs(px(d, n, x!, y!)[3]! - g)).toBeLessThanOrEqual(tol);
    // Spread, not lost: the sum of alpha stays the square's within rounding.
    expect(Math.abs(somme(d) / (255 * cote * cote) - 1)).toBeLessThan(0.05);
    // Colour stays white wherever some of it arrived.
    for (let i = 0; i < d.length; i += 4) if (d[i + 3]! > 8) expect(d[i]).toBeGreaterThanOrEqual(250);
  });

  it('nothing arrives beyond three deviations', () => {
    // A line down the middle: across it the blur is one-dimensional.
    const d = image(
      41,
      41,
      Array.from({ length: 41 }, (_, y) => [20, y, 0, 0, 255, 255]),
    );
    appliquerImage(d, 41, 41, { flou: 2 });
    expect(px(d, 41, 20 - 7, 20)[3]).toBe(0);
    expect(px(d, 41, 20 + 7, 20)[3]).toBe(0);
    expect(px(d, 41, 20 + 6, 20)[3]).toBeGreaterThan(0);
  });

  it('a square fades into transparency without a dark fringe, and a flat area stays flat', () => {
    const l = 48;
    const d = image(l, l);
    for (let y = 10; y < 38; y++) for (let x = 10; x < 38; x++) d.set([255, 0, 0, 255], (y * l + x) * 4);
    appliquerImage(d, l, l, { flou: 3 });
    expect(px(d, l, 24, 24)).toEqual([255, 0, 0, 255]);
    const bord = px(d, l, 9, 20);
    expect(bord[3]).toBeGreaterThan(40);
    expect(bord[3]).toBeLessThan(215);
    expect(bord.slice(0, 3)).toEqual([255, 0, 0]);
  });

  it('the kernel sums to one and falls from its centre', () => {
    for (const s of [0.5, 1, 3.7, 4]) {
      const k = noyau(s);
      expect(k.reduce((a, v, j) => a + (j ? 2 * v : v), 0)).toBeCloseTo(1, 5);
      for (let j = 1; j < k.length; j++) expect(k[j]).toBeLessThan(k[j - 1]!);
    }
  });

  it.each([
    [1.5, 0],
    [2, 0],
    [2.1, 1],
    [4, 1],
    [8, 2],
    [20, 4],
  ])('a deviation of %s is halved %s times first', (s, k) => expect(reductions(s)).toBe(k));

  it.each([0.6, 1, 1.5, 2])('the kernel at %s px read as bilinear pairs gives the same sum as tap by tap', (sigma) => {
    const k = noyau(sigma);
    const { poids, decalages } = paires(k);
    const ligne = Array.from({ length: 41 }, (_, i) => Math.sin(i * 1.7) + (i % 3));
    const lu = (x: number): number => {
      const i = Math.floor(x);
      return ligne[i]! + (x - i) * (ligne[i + 1]! - ligne[i]!);
    };
    const c = 20;
    let exact = k[0]! * ligne[c]!;
    for (let j = 1; j < k.length; j++) exact += k[j]! * (ligne[c + j]! + ligne[c - j]!);
    let parPaires = poids[0]! * ligne[c]!;
    for (let i = 1; i < poids.length; i++) parPaires += poids[i]! * (lu(c + decalages[i]!) + lu(c - decalages[i]!));
    expect(parPaires).toBeCloseTo(exact, 5);
  });

  it("the work plane holds the kernel's reach around the image, in whole reduced pixels", () => {
    for (const [sigma, l, h] of [
      [1, 7, 5],
      [3, 13, 7],
      [11, 100, 3],
    ] as const) {
      const d = domaine(sigma, l, h);
      const f = 2 ** d.k;
      expect(d.bord).toBeGreaterThanOrEqual(Math.ceil(3 * d.sigmaReduit) * f);
      expect(d.l % f).toBe(0);
      expect(d.h % f).toBe(0);
      expect(d.l).toBeGreaterThanOrEqual(l + 2 * d.bord);
      expect(d.h).toBeGreaterThanOrEqual(h + 2 * d.bord);
    }
  });

  it('blurs an odd-sized image with a large radius without reading past it', () => {
    const d = uni(13, 7, [0, 0, 255]);
    appliquerImage(d, 13, 7, { flou: 9, teinte: 180 });
    // Blue turned by half a turn, and the centre still close to opaque.
    const [r, g, b, a] = px(d, 13, 6, 3);
    expect(a).toBeGreaterThan(0);
    expect(r).toBeGreaterThan(b!);
    expect(g).toBeGreaterThan(b!);
  });
});
