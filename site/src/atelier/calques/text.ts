// The "text" layer type: a text from its source (the title, the layer's text,
// its words one per hit, the times, key, chord, note, tempo or loudness), in
// one of the page's fonts, beating on hits. Drawn as canvas text.

import { cvDt, cvHit, cvNewHit, NOMS_TEXTE_FR, texteSource, type Calque, type EtatCalque, type NomsTexte } from '../commun/index.ts';
import type { Ctx2D, DessinCalque, RenduCalque } from './contrat.ts';
import { ctxDe, cvGrad, nb, txt } from './outils_matieres.ts';

/** The page's three fonts (its font variables' families) and a serif. */
export const POLICES: Readonly<Record<string, string>> = {
  label: "'Barlow Condensed', 'Arial Narrow', sans-serif",
  ui: "'Barlow', system-ui, sans-serif",
  mono: "'IBM Plex Mono', ui-monospace, monospace",
  serif: "Georgia, 'DejaVu Serif', serif",
};

/** The texts of the sources in the interface language, through the renderer's translation of labels when it lends one. */
export function nomsTextes(R: RenduCalque): NomsTexte {
  const tl = (R as RenduCalque & { tl?: (label: string) => string }).tl;
  if (!tl) return NOMS_TEXTE_FR;
  const cle = tl(NOMS_TEXTE_FR.sansTitre) + tl(NOMS_TEXTE_FR.mineur) + tl('Ré');
  if (cache && cache.cle === cle) return cache.noms;
  const f = NOMS_TEXTE_FR;
  const noms: NomsTexte = {
    sansTitre: tl(f.sansTitre),
    tonaliteAttente: tl(f.tonaliteAttente),
    tonaliteDemo: tl(f.tonaliteDemo),
    notes: f.notes.map(tl),
    majeur: tl(f.majeur),
    mineur: tl(f.mineur),
    dec: f.dec,
  };
  cache = { cle, noms };
  return noms;
}
let cache: { cle: string; noms: NomsTexte } | null = null;

/** The text shown now: words mode moves to the next word at each new hit. */
export function texteCalque(L: Calque, F: Parameters<typeof texteSource>[1], S: EtatCalque, noms: NomsTexte = NOMS_TEXTE_FR): string {
  const src = txt(L, 'src', 'free');
  if (src === 'words' && cvNewHit(L, F, S)) S['rang'] = ((S['rang'] as number | undefined) ?? 0) + 1;
  const t = texteSource(src, F, txt(L, 'text', ''), (S['rang'] as number | undefined) ?? 0, noms);
  return L['upper'] === false ? t : t.toLocaleUpperCase();
}

/** The canvas font of a layer at `px` pixels. */
export const policeCalque = (L: Calque, px: number): string =>
  `${L['bold'] === false ? 400 : 700} ${Math.max(1, Math.round(px))}px ${POLICES[txt(L, 'font', 'label')] ?? POLICES['label']!}`;

/** Letter widths of `t` in the context's font, measured once per text and font. */
function lettres(ctx: Ctx2D, t: string, S: EtatCalque): { c: string[]; w: Float32Array } {
  const cle = `${ctx.font}|${t}`;
  let l = S['_lettres'] as { cle: string; c: string[]; w: Float32Array } | undefined;
  if (!l || l.cle !== cle) {
    const c = Array.from(t);
    const lw = new Float32Array(c.length);
    for (let i = 0; i < c.length; i++) lw[i] = ctx.measureText(c[i]!).width;
    l = { cle, c, w: lw };
    S['_lettres'] = l;
  }
  return l;
}

/** Draws `t` from x0 (its left end) with letters `esp` px apart beyond their widths. */
function ecrire(ctx: Ctx2D, l: { c: string[]; w: Float32Array }, x0: number, y: number, esp: number, trait: boolean): void {
  let x = x0;
  for (let i = 0; i < l.c.length; i++) {
    if (trait) ctx.strokeText(l.c[i]!, x, y);
    else ctx.fillText(l.c[i]!, x, y);
    x += l.w[i]! + esp;
  }
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    cvDt(S, F);
    const t = texteCalque(L, F, S, nomsTextes(R));
    if (!t) return;
    const m = Math.min(w, h);
    const px = Math.max(1, Math.round(nb(L, 'size', 0.12) * m));
    const trait = nb(L, 'outline', 0) * dpr;
    const esp = nb(L, 'spacing', 0.06) * px;
    // The text is written once on a work canvas while it, its font and colours stay; each frame places it, grown by the hits.
    const police = policeCalque(L, px);
    const cle = `${t}|${police}|${esp}|${trait}|${L.cmode}|${L.c1}|${L.c2}|${L.span}`;
    ctx.font = police;
    const l = lettres(ctx, t, S);
    let large = 0;
    for (let i = 0; i < l.w.length; i++) large += l.w[i]! + (i ? esp : 0);
    const toile = R.toile('texte', Math.max(1, Math.ceil(Math.abs(large) + px * 0.4 + 2 * trait)), Math.max(1, Math.ceil(px * 1.6 + 2 * trait)));
    if (S['_cle'] !== cle || S['_toile'] !== toile) {
      const c = ctxDe(toile);
      if (!c) return;
      c.clearRect(0, 0, toile.width, toile.height);
      c.font = police;
      c.textBaseline = 'middle';
      c.textAlign = 'left';
      const g = cvGrad(c, L, 0, 0, toile.width, 0);
      if (trait > 0) {
        c.strokeStyle = g;
        c.lineWidth = trait;
        c.lineJoin = 'round';
      } else c.fillStyle = g;
      ecrire(c, l, px * 0.2 + trait, toile.height / 2, esp, trait > 0);
      S['_cle'] = cle;
      S['_toile'] = toile;
    }
    const k = 1 + cvHit(L, F) * nb(L, 'grow', 0.12);
    const tw = toile.width * k;
    const th = toile.height * k;
    const x = nb(L, 'x', 0.5) * w;
    const y = h - nb(L, 'y', 0.5) * h;
    const align = txt(L, 'align', 'center');
    const x0 = align === 'left' ? x - px * 0.2 * k : align === 'right' ? x - tw + px * 0.2 * k : x - tw / 2;
    ctx.drawImage(toile, x0, y - th / 2, tw, th);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.font = `700 ${Math.round(s * 0.7)}px ${POLICES['label']}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText('T', s / 2, s / 2 + s * 0.04);
  },
};
