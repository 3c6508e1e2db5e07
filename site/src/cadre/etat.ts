// The frame's small DOM utilities: lookups, element building, gradients and
// the icons of the tree and list.

export const $ = <T extends Element = HTMLElement>(sel: string): T | null => document.querySelector<T>(sel);
export const root = document.documentElement;

/** A new element with an optional class and text (always as text, never as markup). */
export function el<K extends keyof HTMLElementTagNameMap>(tag: K, classe?: string, texte?: string): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  if (classe) e.className = classe;
  if (texte !== undefined) e.textContent = texte;
  return e;
}

/** A horizontal gradient from colour a to b, at least one pixel wide; colour a (or grey) when one is invalid. */
export function hGrad(ctx: CanvasRenderingContext2D, a: string, b: string, x0: number, x1: number): CanvasGradient | string {
  const valide = (c: string) => /^#?[0-9a-f]{6}$/i.test(c);
  if (!valide(a) || !valide(b)) return valide(a) ? (a.startsWith('#') ? a : `#${a}`) : '#888';
  const g = ctx.createLinearGradient(x0, 0, Math.max(x1, x0 + 1), 0);
  g.addColorStop(0, a.startsWith('#') ? a : `#${a}`);
  g.addColorStop(1, b.startsWith('#') ? b : `#${b}`);
  return g;
}

/** A small label showing text key `cle`, relabelled on a language switch through its data-i18n. */
export function labCle(cle: string, texte: string): HTMLElement {
  const l = el('div', 'lab', texte);
  l.dataset['i18n'] = cle;
  return l;
}

const SVG = 'http://www.w3.org/2000/svg';
/** Icons of the tree and list, drawn from our own paths. */
const TRACES: Record<string, string> = {
  caret: 'M9 6l6 6-6 6',
  folder: 'M3 6h7l2 2h9v11H3z',
  starOff: 'M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z',
  starRoot: 'M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z',
  q_desk: 'M3 5h18v11H3zM8 20h8M12 16v4',
  q_dl: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  q_music: 'M9 18V5l11-2v13M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM20 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z',
  q_doc: 'M6 3h8l4 4v14H6zM14 3v4h4',
  q_vid: 'M3 6h13v12H3zM16 10l5-3v10l-5-3',
  q_home: 'M3 11l9-7 9 7M5 10v10h14V10',
  drive: 'M3 13h18v6H3zM3 13l3-8h12l3 8M17 16h.01',
  x: 'M6 6l12 12M18 6L6 18',
};

/** An inline icon as an element (built from our own paths, never from outside text). */
export function icone(nom: keyof typeof TRACES | string): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const p = document.createElementNS(SVG, 'path');
  p.setAttribute('d', TRACES[nom] ?? TRACES['folder']!);
  if (nom === 'starRoot') p.setAttribute('fill', 'currentColor');
  svg.append(p);
  return svg;
}

/** Puts a text on the clipboard (through a hidden text area when the clipboard interface refuses); false when both fail. */
export async function copierPressePapier(texte: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(texte);
    return true;
  } catch {
    const z = el('textarea');
    z.value = texte;
    z.style.position = 'fixed';
    z.style.opacity = '0';
    document.body.append(z);
    z.select();
    let ok = false;
    try {
      ok = document.execCommand('copy');
    } catch {
      ok = false;
    }
    z.remove();
    return ok;
  }
}
