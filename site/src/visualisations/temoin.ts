// The clip indicator of the stereo level meter: drawn by the meter above its bars, with a
// transparent button laid over it that tells the count and resets it on a click.

import { $, status, TR } from '../cadre/index.ts';
import { temoinClips } from './commun/index.ts';
import { A, COL, policeMono, W } from './etat.ts';

const T = { bouton: null as HTMLButtonElement | null, titre: '', place: '' };

/** Makes the button, hidden until the meter draws the indicator; a click resets the count and redraws through `redessiner`. */
export function installerTemoin(redessiner: () => void): void {
  const zone = $('#wave');
  if (!zone || T.bouton) return;
  const b = document.createElement('button');
  b.type = 'button';
  b.id = 'clipBtn';
  b.className = 'clip-btn';
  b.hidden = true;
  // The press is the button's own: the waveform under it neither seeks nor selects.
  for (const ev of ['pointerdown', 'mousedown', 'dblclick', 'contextmenu']) b.addEventListener(ev, (e) => e.stopPropagation());
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    A.clips = 0;
    status(TR('lo.clip.raz'), true);
    titrer();
    redessiner();
  });
  zone.append(b);
  T.bouton = b;
}

function titrer(): void {
  const b = T.bouton;
  if (!b) return;
  const t = temoinClips(A.clips);
  const titre = t.allume ? TR(t.cle, { n: A.clips }) : TR(t.cle);
  if (titre !== T.titre) {
    T.titre = titre;
    b.title = titre;
    b.setAttribute('aria-label', titre);
  }
}

/** The language changed: the title is written again. */
export function retitrerTemoin(): void {
  T.titre = '';
  titrer();
}

/** Draws the indicator in the device rectangle (x, y, l, h): off in the line colour, lit in the danger colour with the count; the button follows it. */
export function loClipDessin(c: CanvasRenderingContext2D, x: number, y: number, l: number, h: number): void {
  const t = temoinClips(A.clips);
  const d = W.dpr;
  c.fillStyle = t.allume ? COL.danger : COL.line;
  c.fillRect(x, y, l, h);
  if (t.allume) {
    c.save();
    c.font = policeMono(7, true);
    c.fillStyle = COL.bg;
    c.textAlign = 'center';
    c.textBaseline = 'middle';
    c.fillText(t.texte, x + l / 2, y + h / 2 + Math.round(0.5 * d));
    c.restore();
  }
  loClipBouton({ x: x / d, y: y / d, l: l / d, h: h / d });
}

/** Lays the button over the rectangle `r` (layout px, in the drawing area) and updates its title. */
export function loClipBouton(r: { x: number; y: number; l: number; h: number } | null): void {
  const b = T.bouton;
  if (!b) return;
  if (!r) {
    if (!b.hidden) b.hidden = true;
    return;
  }
  // A few pixels of margin at the sides and below make the small target easier to hit
  // (none above: the corner buttons end there).
  const place = `${r.x - 2}px,${r.y}px,${r.l + 4}px,${r.h + 3}px`;
  if (place !== T.place) {
    T.place = place;
    const [gauche, haut, larg, haute] = place.split(',');
    Object.assign(b.style, { left: gauche, top: haut, width: larg, height: haute });
  }
  titrer();
  if (b.hidden) b.hidden = false;
}
