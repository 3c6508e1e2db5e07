// The "text" layer type: a text from its source (the title, the layer's text,
// its words one per hit, the times, key, chord, note, tempo or loudness), in
// one of the page's fonts, beating on hits. Drawn as canvas text.

import { cvDt, cvHit, cvNewHit, NOMS_TEXTE_FR, texteSource, type Calque, type EtatCalque, type NomsTexte } from '../commun/index.ts';
import type { Ctx2D, DessinCalque } from './contrat.ts';
import { cvGrad, nb, txt } from './outils.ts';

/** The page's three fonts (its font variables' families) and a serif. */
export const POLICES: Readonly<Record<string, string>> = {
  label: "'Barlow Condensed', 'Arial Narrow', sans-serif",
  ui: "'Barlow', system-ui, sans-serif",
  mono: "'IBM Plex Mono', ui-monospace, monospace",
  serif: "Georgia, 'DejaVu Serif', serif",
};

let noms: NomsTexte = NOMS_TEXTE_FR;
/** The texts of the sources in the interface language (the page gives them when the language changes). */
export function nommerTextes(n: NomsTexte): void {
  noms = n;
}
export const nomsTextes = (): NomsTexte => noms;

/** The text shown now: words mode moves to the next word at each new hit. */
export function texteCalque(L: Calque, F: Parameters<typeof texteSource>[1], S: EtatCalque): string {
  const src = txt(L, 'src', 'free');
  if (src === 'words' && cvNewHit(L, F, S)) S['rang'] = ((S['rang'] as number | undefined) ?? 0) + 1;
  const t = texteSource(src, F, txt(L, 'text', ''), (S['rang'] as number | undefined) ?? 0, noms);
  return L['upper'] === false ? t : t.toLocaleUpperCase();
}

/** The canvas font of a layer at `px` pixels. */
export const policeCalque = (L: Calque, px: number): string =>
  `${L['bold'] === false ? 400 : 700} ${Math.max(1, Math.round(px))}px ${POLICES[txt(L, 'font', 'label')] ?? POLICES['label']!}`;

/** Draws `t` with letters `esp` px apart beyond their widths, aligned at x. */
function ecrire(ctx: Ctx2D, t: string, x: number, y: number, esp: number, align: string, trait: boolean, S: EtatCalque): void {
  if (Math.abs(esp) < 0.25) {
    ctx.textAlign = align === 'left' ? 'left' : align === 'right' ? 'right' : 'center';
    if (trait) ctx.strokeText(t, x, y);
    else ctx.fillText(t, x, y);
    return;
  }
  // Letter widths are measured once per text and font.
  const cle = `${ctx.font}|${t}`;
  let l = S['_lettres'] as { cle: string; c: string[]; w: Float32Array } | undefined;
  if (!l || l.cle !== cle) {
    const c = Array.from(t);
    const lw = new Float32Array(c.length);
    for (let i = 0; i < c.length; i++) lw[i] = ctx.measureText(c[i]!).width;
    l = { cle, c, w: lw };
    S['_lettres'] = l;
  }
  let tot = 0;
  for (let i = 0; i < l.w.length; i++) tot += l.w[i]! + (i ? esp : 0);
  let x0 = align === 'left' ? x : align === 'right' ? x - tot : x - tot / 2;
  ctx.textAlign = 'left';
  for (let i = 0; i < l.c.length; i++) {
    if (trait) ctx.strokeText(l.c[i]!, x0, y);
    else ctx.fillText(l.c[i]!, x0, y);
    x0 += l.w[i]! + esp;
  }
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    cvDt(S, F);
    const t = texteCalque(L, F, S);
    if (!t) return;
    const m = Math.min(w, h);
    const px = nb(L, 'size', 0.12) * m * (1 + cvHit(L, F) * nb(L, 'grow', 0.12));
    const x = nb(L, 'x', 0.5) * w;
    const y = h - nb(L, 'y', 0.5) * h;
    ctx.font = policeCalque(L, px);
    ctx.textBaseline = 'middle';
    const trait = nb(L, 'outline', 0) * dpr;
    const g = cvGrad(ctx, L, x - px * t.length * 0.3, 0, x + px * t.length * 0.3, 0);
    if (trait > 0) {
      ctx.strokeStyle = g;
      ctx.lineWidth = trait;
      ctx.lineJoin = 'round';
    } else ctx.fillStyle = g;
    ecrire(ctx, t, x, y, nb(L, 'spacing', 0.06) * px, txt(L, 'align', 'center'), trait > 0, S);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.font = `700 ${Math.round(s * 0.7)}px ${POLICES['label']}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText('T', s / 2, s / 2 + s * 0.04);
  },
};
