// Dragging a small block of the playback bar or the header into another slot
// (the title also into a band above or below the waveform, or over it).

import { type Rect, type Slot, SLOTS } from '../commun/disposition.ts';
import { $ } from '../etat.ts';
import { capturer, SG, suivreGeste } from '../geste.ts';
import { TR } from '../langues.ts';
import { closeGripMenu } from '../menu.ts';
import { visEl } from '../squelette.ts';
import { status } from '../statut.ts';
import { moveWidget, poserSur, rectDe, setTitlePos, slotEl, widgetMenu } from './rendu.ts';

/** Drop zones of a small-block drag: the slots, and for the title three strips over the waveform. */
interface ZoneBloc {
  slot?: Slot;
  tpos?: 'above' | 'below' | 'over';
  r: Rect;
  el: HTMLElement;
}

function distanceRect(x: number, y: number, r: Rect): number {
  const dx = Math.max(r.left - x, 0, x - (r.left + r.width));
  const dy = Math.max(r.top - y, 0, y - (r.top + r.height));
  return Math.hypot(dx, dy);
}

/** Index in slot `el` where a block dropped at (x, y) goes: by the line nearest vertically, then by centres left of the pointer. */
function indexDansSlot(el: HTMLElement, k: string, x: number, y: number): { idx: number; repere: Rect | null } {
  const enfants = [...el.children].filter(
    (c): c is HTMLElement => c instanceof HTMLElement && c.dataset['b'] !== k && !c.hidden && c.dataset['b'] !== undefined,
  );
  if (enfants.length === 0) return { idx: 0, repere: null };
  const lignes: { els: HTMLElement[]; r: Rect[]; debut: number }[] = [];
  enfants.forEach((c, i) => {
    const r = rectDe(c);
    const l = lignes.find((li) => Math.min(li.r[0]!.top + li.r[0]!.height, r.top + r.height) - Math.max(li.r[0]!.top, r.top) > 2);
    if (l) {
      l.els.push(c);
      l.r.push(r);
    } else lignes.push({ els: [c], r: [r], debut: i });
  });
  let best = lignes[0]!;
  let dBest = Infinity;
  for (const l of lignes) {
    const r = l.r[0]!;
    const d = y < r.top ? r.top - y : y > r.top + r.height ? y - r.top - r.height : 0;
    if (d < dBest) {
      dBest = d;
      best = l;
    }
  }
  const avant = best.r.filter((r) => r.left + r.width / 2 < x).length;
  const cible = best.r[avant];
  const h = Math.max(16, (cible ?? best.r[best.r.length - 1]!).height - 4);
  const ref = cible ?? best.r[best.r.length - 1]!;
  const left = cible ? cible.left - 6 : ref.left + ref.width + 4;
  return { idx: best.debut + avant, repere: { left, top: ref.top + 2, width: 3, height: h } };
}

/** A drag of small block k from its grip; a click opens its menu. */
export function widgetDragStart(e: PointerEvent, k: string, poignee: HTMLElement): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  capturer(poignee, e.pointerId);
  SG.gest = true;
  let parti = false;
  let zones: ZoneBloc[] = [];
  let choix: { z: ZoneBloc; idx: number } | null = null;
  let voile: HTMLElement | null = null;
  let repere: HTMLElement | null = null;
  const bloc = document.querySelector<HTMLElement>(`[data-b="${k}"]`);
  const demarrer = () => {
    parti = true;
    closeGripMenu();
    for (const s of SLOTS) {
      const el = slotEl(s);
      if (el) el.classList.toggle('slot-vide', ![...el.children].some((c) => c instanceof HTMLElement && !c.hidden));
    }
    bloc?.classList.add('leve');
    if (!SG.stage) {
      for (const s of SLOTS) {
        const el = slotEl(s);
        if (!el || !visEl(el)) continue;
        const r = rectDe(el);
        if (r.width > 0 && r.height > 0) zones.push({ slot: s, r, el });
      }
    }
    const onde = $('#wave');
    if (k === 'trk' && onde && visEl(onde)) {
      const r = rectDe(onde);
      const hh = Math.min(110, Math.max(36, r.height * 0.28));
      zones.push({ tpos: 'above', r: { ...r, height: hh }, el: onde });
      zones.push({ tpos: 'below', r: { ...r, top: r.top + r.height - hh, height: hh }, el: onde });
      zones.push({ tpos: 'over', r: { ...r, top: r.top + hh + 6, height: Math.max(30, r.height - 2 * hh - 12) }, el: onde });
    }
    voile = document.createElement('div');
    voile.className = 'lay-voile';
    for (const z of zones) {
      const c = document.createElement('div');
      c.className = 'lay-cible bloc-cible';
      poserSur(c, z.r);
      if (z.tpos) c.textContent = TR(`tpos.${z.tpos}`);
      voile.append(c);
    }
    repere = document.createElement('div');
    repere.className = 'bloc-repere';
    repere.hidden = true;
    voile.append(repere);
    document.body.append(voile);
    status(TR('lay.wdrag'));
  };
  const fin = () => {
    SG.gest = false;
    bloc?.classList.remove('leve');
    for (const s of SLOTS) slotEl(s)?.classList.remove('slot-vide');
    voile?.remove();
    retirer();
  };
  const annuler = () => {
    fin();
    if (parti) status(TR('lay.cancel'), true);
  };
  const bouger = (ev: PointerEvent) => {
    if (!parti) {
      if (Math.hypot(ev.clientX - x0, ev.clientY - y0) < 6) return;
      demarrer();
    }
    let best: ZoneBloc | null = null;
    let d = Infinity;
    for (const z of zones) {
      const dz = distanceRect(ev.clientX, ev.clientY, z.r);
      if (dz < d) {
        d = dz;
        best = z;
      }
    }
    choix = null;
    voile?.querySelectorAll('.bloc-cible').forEach((c, i) => c.classList.toggle('allume', zones[i] === best && d <= 70));
    if (repere) repere.hidden = true;
    if (!best || d > 70) return;
    if (best.slot) {
      const r = indexDansSlot(best.el, k, ev.clientX, ev.clientY);
      choix = { z: best, idx: r.idx };
      if (repere && r.repere) {
        Object.assign(repere.style, { left: `${r.repere.left}px`, top: `${r.repere.top}px`, width: '3px', height: `${r.repere.height}px` });
        repere.hidden = false;
      }
    } else choix = { z: best, idx: 0 };
  };
  const lacher = () => {
    fin();
    if (!parti) {
      widgetMenu(k, poignee);
      return;
    }
    if (!choix) status(TR('lay.wnothing'), true);
    else if (choix.z.slot) moveWidget(k, choix.z.slot, choix.idx);
    else if (choix.z.tpos) setTitlePos(choix.z.tpos);
  };
  const retirer = suivreGeste(poignee, bouger, lacher, annuler, () => parti);
}
