// The "ptext" layer type: the track's title, a text or an image made of dots
// that spring to their places, explode on hits and jitter with the level.

import { cvDt, cvLvl, cvNewHit, texteSource } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ctxDe, imageDecodee, nb, tableau, teintes, txt } from './outils_matieres.ts';
import { nomsTextes, policeCalque } from './text.ts';

/** Most dots of one picture (a finer one is sampled with a wider gap). */
export const POINTS_MAX = 6000;
const GROUPES = 8;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    const dt = cvDt(S, F);
    const m = Math.min(w, h);
    const src = txt(L, 'src', 'free');
    const x0 = nb(L, 'x', 0.5) * w;
    const y0 = h - nb(L, 'y', 0.5) * h;
    const taille = nb(L, 'size', 0.18) * m;
    let ecart = Math.max(1, nb(L, 'gap', 3.5) * dpr);
    const img = src === 'image' ? imageDecodee(S, '_image', txt(L, 'img', '')) : null;
    const texte = src === 'image' ? '' : texteSource(src === 'title' ? 'title' : 'free', F, txt(L, 'text', ''), 0, nomsTextes(R)).toLocaleUpperCase();
    // The targets are sampled again when what they show changes.
    const cle = `${src}|${texte}|${img ? 1 : 0}|${txt(L, 'img', '').length}|${txt(L, 'font', '')}|${L['bold']}|${Math.round(taille)}|${w}|${h}|${Math.round(x0)}|${Math.round(y0)}|${ecart}`;
    const cible = tableau(S, 'cible', POINTS_MAX * 2);
    const pos = tableau(S, 'pos', POINTS_MAX * 4);
    if (S['_cle'] !== cle) {
      const t = R.toile('cible', Math.max(1, Math.round(w)), Math.max(1, Math.round(h)));
      const c = ctxDe(t);
      if (!c) return;
      c.clearRect(0, 0, w, h);
      c.fillStyle = '#fff';
      if (img && img.width && img.height) {
        const f = (taille * 2.2) / Math.max(img.width, img.height);
        c.drawImage(img, x0 - (img.width * f) / 2, y0 - (img.height * f) / 2, img.width * f, img.height * f);
      } else if (texte) {
        c.font = policeCalque(L, taille);
        c.textAlign = 'center';
        c.textBaseline = 'middle';
        c.fillText(texte, x0, y0);
      }
      const d = c.getImageData(0, 0, Math.max(1, Math.round(w)), Math.max(1, Math.round(h)));
      const W = d.width;
      let n = 0;
      for (let essai = 0; essai < 4; essai++) {
        n = 0;
        for (let y = ecart / 2; y < d.height && n < POINTS_MAX; y += ecart) {
          for (let x = ecart / 2; x < W && n < POINTS_MAX; x += ecart) {
            if (d.data[(Math.floor(y) * W + Math.floor(x)) * 4 + 3]! < 128) continue;
            cible[2 * n] = x;
            cible[2 * n + 1] = y;
            n++;
          }
        }
        if (n < POINTS_MAX) break;
        ecart *= 1.5;
      }
      const avant = (S['_n'] as number | undefined) ?? 0;
      // New dots start anywhere and fly to their places.
      for (let i = avant; i < n; i++) {
        pos[4 * i] = Math.random() * w;
        pos[4 * i + 1] = Math.random() * h;
        pos[4 * i + 2] = 0;
        pos[4 * i + 3] = 0;
      }
      S['_n'] = n;
      S['_cle'] = cle;
    }
    const n = (S['_n'] as number | undefined) ?? 0;
    if (!n) return;
    const k = 60 * nb(L, 'spring', 1);
    const amort = Math.pow(0.02, dt);
    if (cvNewHit(L, F, S)) {
      const ex = nb(L, 'explode', 1) * m * 0.6;
      for (let i = 0; i < n; i++) {
        const dx = pos[4 * i]! - x0;
        const dy = pos[4 * i + 1]! - y0;
        const l = Math.hypot(dx, dy) || 1;
        const f = ex * (0.5 + Math.random());
        pos[4 * i + 2]! += (dx / l) * f;
        pos[4 * i + 3]! += (dy / l) * f;
      }
    }
    for (let i = 0; i < n; i++) {
      const o = 4 * i;
      pos[o + 2] = (pos[o + 2]! + (cible[2 * i]! - pos[o]!) * k * dt) * amort;
      pos[o + 3] = (pos[o + 3]! + (cible[2 * i + 1]! - pos[o + 1]!) * k * dt) * amort;
      pos[o]! += pos[o + 2]! * dt;
      pos[o + 1]! += pos[o + 3]! * dt;
    }
    const fr = nb(L, 'jitter', 0.5) * cvLvl(L, F) * dpr * 2;
    const r = Math.max(0.5, nb(L, 'dot', 1.6) * dpr);
    const cols = teintes(L, S, GROUPES);
    for (let c = 0; c < GROUPES; c++) {
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        if (Math.min(GROUPES - 1, Math.floor((cible[2 * i]! / Math.max(1, w)) * GROUPES)) !== c) continue;
        const x = pos[4 * i]! + (fr ? (Math.random() - 0.5) * fr : 0);
        const y = pos[4 * i + 1]! + (fr ? (Math.random() - 0.5) * fr : 0);
        ctx.rect(x - r / 2, y - r / 2, r, r);
      }
      ctx.fillStyle = cols[c]!;
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    // A "T" made of dots.
    for (let i = 0; i < 5; i++) ctx.rect(s * (0.22 + i * 0.13), s * 0.2, s * 0.07, s * 0.07);
    for (let j = 1; j < 5; j++) ctx.rect(s * 0.48, s * (0.2 + j * 0.14), s * 0.07, s * 0.07);
    ctx.fill();
  },
};
