// For the tests in node: a document whose canvases hold their pixels (put and read
// back exactly) and count every other drawing call, enough for the views' painters.

/** A canvas of the fake document: its pixels, and how many drawing calls reached it. */
export interface ToileFactice {
  width: number;
  height: number;
  px: Uint8ClampedArray;
  appels: number;
  getContext(type: string): CanvasRenderingContext2D;
  toDataURL(): string;
}

function imageData(w: number, h: number): ImageData {
  return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4), colorSpace: 'srgb' } as ImageData;
}

function contexte(t: ToileFactice): CanvasRenderingContext2D {
  const propres: Record<string, unknown> = {
    canvas: t,
    getImageData(x: number, y: number, w: number, h: number): ImageData {
      const im = imageData(w, h);
      for (let j = 0; j < h; j++)
        for (let i = 0; i < w; i++) {
          const xs = x + i;
          const ys = y + j;
          if (xs < 0 || ys < 0 || xs >= t.width || ys >= t.height) continue;
          for (let k = 0; k < 4; k++) im.data[(j * w + i) * 4 + k] = t.px[(ys * t.width + xs) * 4 + k]!;
        }
      return im;
    },
    createImageData: (w: number, h: number) => imageData(w, h),
    putImageData(im: ImageData, x: number, y: number, dx = 0, dy = 0, dw = im.width, dh = im.height): void {
      t.appels++;
      for (let j = dy; j < dy + dh; j++)
        for (let i = dx; i < dx + dw; i++) {
          const xd = x + i;
          const yd = y + j;
          if (xd < 0 || yd < 0 || xd >= t.width || yd >= t.height) continue;
          for (let k = 0; k < 4; k++) t.px[(yd * t.width + xd) * 4 + k] = im.data[(j * im.width + i) * 4 + k]!;
        }
    },
    measureText: (s: string) => ({ width: 6 * s.length }),
    createLinearGradient: () => ({ addColorStop() {} }),
    createRadialGradient: () => ({ addColorStop() {} }),
    createPattern: () => ({}),
  };
  return new Proxy(propres, {
    get(o, k) {
      if (k in o) return o[k as string];
      // Every other method draws: counted.
      return () => void t.appels++;
    },
    set(o, k, v) {
      o[k as string] = v;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
}

export function toileFactice(w = 300, h = 150): ToileFactice {
  let ctx: CanvasRenderingContext2D | null = null;
  const t = {
    px: new Uint8ClampedArray(w * h * 4),
    appels: 0,
    // Only the 2D context: WebGL is absent, as on a machine without it.
    getContext: (type: string) => (type === '2d' ? (ctx ??= contexte(t)) : null),
    addEventListener() {},
    toDataURL: () => 'data:image/png;base64,',
  } as unknown as ToileFactice & { _w: number; _h: number };
  // Setting a size clears the canvas, as a real one does.
  Object.defineProperties(t, {
    width: { get: () => t._w, set: (v: number) => ((t._w = v), (t.px = new Uint8ClampedArray(v * t._h * 4))) },
    height: { get: () => t._h, set: (v: number) => ((t._h = v), (t.px = new Uint8ClampedArray(t._w * v * 4))) },
  });
  t._w = w;
  t._h = h;
  return t;
}

/** A document whose `createElement('canvas')` makes fake canvases; any other element is an inert object. */
export function documentFactice(): unknown {
  const inerte = (): unknown =>
    new Proxy(() => {}, {
      get: (_o, k) => (k === Symbol.toPrimitive ? () => '' : k === 'contains' ? () => false : inerte()),
      apply: () => inerte(),
    });
  return new Proxy(
    { createElement: (n: string) => (n === 'canvas' ? toileFactice() : inerte()) },
    { get: (o, k) => (k in o ? o[k as 'createElement'] : inerte()) },
  );
}

/** A path of the fake document: it only remembers how many pieces were added to it. */
export class CheminFactice {
  pieces = 0;
  rect(): void {
    this.pieces++;
  }
  moveTo(): void {
    this.pieces++;
  }
  lineTo(): void {
    this.pieces++;
  }
  closePath(): void {}
  arc(): void {
    this.pieces++;
  }
}
